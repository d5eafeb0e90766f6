// Runs a page's first load once the database is ready (at once when it already is).
import { watch } from 'vue'
import { useStore } from '../store'

export function whenDatabaseReady(load: () => void): void {
  const store = useStore()
  if (store.dbReady) {
    load()
    return
  }
  const stop = watch(
    () => store.dbReady,
    (ready) => {
      if (!ready) return
      stop()
      load()
    },
  )
}
