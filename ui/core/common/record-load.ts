// A form that fills itself from the database after it opens takes no typing until the fill is
// done: whatever was typed in the meantime would be overwritten by the loaded record. The form
// binds `disabled` to its `el-form` (every field inside, the rich-text editor too) and to its
// save button, and `ready` to `data-ready`, which roads wait on.
import { computed, onMounted, ref, type ComputedRef, type Ref } from 'vue'

export interface RecordLoad {
  ready: Ref<boolean>
  disabled: ComputedRef<boolean>
  reload: () => Promise<void>
}

// `load` reports its own failures; the form opens to typing once it has settled either way.
export function useRecordLoad(load: () => Promise<unknown>): RecordLoad {
  const ready = ref(false)
  async function reload() {
    ready.value = false
    try {
      await load()
    } finally {
      ready.value = true
    }
  }
  onMounted(reload)
  return { ready, disabled: computed(() => !ready.value), reload }
}
