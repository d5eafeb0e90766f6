// The catalogue's panel and package forms: the record loaded before any typing, Save offered
// once the required fields are filled, one save at a time, a warning and no write while a
// required field is empty, the page's toast after the write, and the form left open with its
// values when the write fails.
import { computed, ref } from 'vue'
import { ElMessage } from 'element-plus'
import { useRecordLoad } from '../core/common/record-load'

export interface CatalogueFormSteps {
  // Fills the choices and, when editing, the record; reports its own failures.
  load: () => Promise<unknown>
  // The required fields are filled: Save is offered.
  complete: () => boolean
  // The warning for an empty required field; null when the form may be saved.
  missing: () => string | null
  // Writes the record and answers the success toast.
  write: () => Promise<string>
  // The console line of a failed write, and the toast it shows.
  failed: string
  failureToast: (error: unknown) => string
}

export function useCatalogueForm(steps: CatalogueFormSteps, saved: () => void) {
  const { ready } = useRecordLoad(steps.load)
  const complete = computed(steps.complete)
  const saving = ref(false)
  async function onSave(): Promise<void> {
    if (saving.value) return
    const missing = steps.missing()
    if (missing) return void ElMessage.warning(missing)
    saving.value = true
    try {
      ElMessage.success(await steps.write())
      saved()
    } catch (error) {
      console.error(steps.failed, error)
      ElMessage.error(steps.failureToast(error))
    } finally {
      saving.value = false
    }
  }
  return { ready, complete, saving, onSave }
}

export type CatalogueForm = ReturnType<typeof useCatalogueForm>
