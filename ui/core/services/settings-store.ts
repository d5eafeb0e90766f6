import { store, type StoreFile } from '../bridge'

export const SETTINGS_FILE = 'user-settings.json'
// The sign-in state file has no wrapper: its users open it by name through the store service.
export const SESSION_FILE = 'my-store.bin'

// Opened once, when the page's code loads; a failed opening fails every later operation.
let opening: Promise<StoreFile> | null = null

function settingsFile(): Promise<StoreFile> {
  opening ??= store.load(SETTINGS_FILE, { autoSave: true })
  return opening
}

export const settingsStore = {
  set: async (key: string, value: unknown) => (await settingsFile()).set(key, value),
  get: async <T = unknown>(key: string): Promise<T | undefined> => (await settingsFile()).get<T>(key),
  save: async () => (await settingsFile()).save(),
  delete: async (key: string) => (await settingsFile()).delete(key),
  clear: async () => (await settingsFile()).clear(),
  has: async (key: string) => (await settingsFile()).has(key),
  keys: async () => (await settingsFile()).keys(),
  values: async () => (await settingsFile()).values(),
  entries: async () => (await settingsFile()).entries(),
  length: async () => (await settingsFile()).length(),
}

settingsFile().catch(() => {
  // Reported to each caller of settingsStore instead.
})
