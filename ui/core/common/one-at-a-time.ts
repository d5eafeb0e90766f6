// Actions that run once at a time: a second start while one is under way does nothing, and
// `running` names the one under way (a case number, a name) for the buttons that started it,
// which show their spinner and take no click until it is done.
import { ref, type Ref } from 'vue'

export interface OneAtATime<K> {
  running: Ref<K | null>
  // Runs `work` unless another runs; answers its value, or undefined when it did not run.
  run<T>(key: K, work: () => Promise<T>): Promise<T | undefined>
}

export function oneAtATime<K>(): OneAtATime<K> {
  const running = ref(null) as Ref<K | null>
  async function run<T>(key: K, work: () => Promise<T>): Promise<T | undefined> {
    if (running.value !== null) return undefined
    running.value = key
    try {
      return await work()
    } finally {
      running.value = null
    }
  }
  return { running, run }
}

// The report's PDF: started from the report toolbar, made by whichever report page is open.
export const pdfMaking = oneAtATime<'pdf'>()
