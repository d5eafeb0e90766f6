// A table of one day's rows: loaded when it opens and whenever its day changes; a load that
// ends after a newer one is dropped, a failure shows no rows. "Bill" opens the row's case.
// A table out of sight (`background`) asks for its new day a turn later, behind what the
// shown page asked for in that turn. The page may hand the shown table its new day at once
// (`loadDay`), so the statement leaves before the page redraws; the same day reaching the
// table's prop afterwards is not asked again.
import { onMounted, shallowRef, watch } from 'vue'
import { useRouter } from 'vue-router'
import type { Row } from '../core/db'
import { useStore } from '../core/store'
import { dayRangeOf, latestOnly } from './business'

export function useDayTable<R extends Row>(
  day: () => Date | null,
  read: (date1: number, date2: number) => Promise<R[]>,
  failure: string,
  background: () => boolean = () => false,
) {
  const store = useStore()
  const router = useRouter()
  const rows = shallowRef<R[]>([])
  const loads = shallowRef(0)
  // The day the rows shown are of (its time), for whoever waits for a day's rows.
  const shownDay = shallowRef<number | null>(null)
  const latest = latestOnly()
  let asked: number | undefined

  async function load(chosen: Date | null = day()): Promise<void> {
    asked = chosen?.getTime()
    await latest(
      async () => {
        if (!(chosen instanceof Date) || Number.isNaN(chosen.getTime())) return []
        try {
          const { date1, date2 } = dayRangeOf(chosen)
          return await read(date1, date2)
        } catch (error) {
          console.error(failure, error)
          return []
        }
      },
      (found) => {
        rows.value = found
        shownDay.value = chosen?.getTime() ?? null
        loads.value += 1
      },
    )
  }

  function viewBill(_index: number, row: R): void {
    store.setCaseID(Number(row.case_id))
    void router.push('/CaseBill')
  }

  function loadDay(chosen: Date): void {
    void load(chosen)
  }

  watch(day, (chosen) => {
    if (chosen?.getTime() === asked) return
    if (background()) setTimeout(() => void load())
    else void load()
  })
  onMounted(() => void load())
  return { rows, loads, shownDay, viewBill, loadDay }
}
