// The letterhead files as the pages read them: the image (bg_letterpad.png, or one of the two
// older names) and letterhead_config.json in the bgimage folder. The settings page, the
// laboratory report and the template report each read them with their own policy; every
// difference between them is decided here, by policy, and nowhere else.
import { ElMessage } from 'element-plus'
import { bytesToBase64, fs, path } from '../core/bridge'
import { dataUrl } from './data-url'
import { CONFIG_FILE, LETTERHEAD_FOLDER, readConfigFile } from './letterhead-config'
import { defaultSignatureDisplay, readDisplaySettings, SIGNATURE_DISPLAY_KEYS, type SignatureDisplay } from './signature-display'

export type ReaderPolicy = 'settings' | 'labReport' | 'templateReport'
export type MessageKind = 'success' | 'warning' | 'error'
export type Notify = (kind: MessageKind, text: string) => void

export const DEFAULT_HEADER_HEIGHT = 28
export const DEFAULT_FOOTER_HEIGHT = 20
// In the order the readers look for them; the settings page writes only the first.
export const IMAGE_FILES = ['bg_letterpad.png', 'bg_letterpad.jpg', 'bg_letterpad.jpeg'] as const

export interface LetterheadValues {
  headerImage: string | null // a data URL
  headerHeight: number
  footerHeight: number
  applyLetterheadToPrint: boolean
  applyLetterheadToPdf: boolean
}

export interface LetterheadState extends LetterheadValues {
  // The laboratory report's six signature display values (its other readers leave them).
  signatures: SignatureDisplay
  folderPath: string
  imagePath: string
  configPath: string
}

export const toastNotify: Notify = (kind, text) => void ElMessage({ type: kind, message: text })

export function initialLetterheadState(): LetterheadState {
  return {
    headerImage: null,
    headerHeight: DEFAULT_HEADER_HEIGHT,
    footerHeight: DEFAULT_FOOTER_HEIGHT,
    applyLetterheadToPrint: true,
    applyLetterheadToPdf: true,
    signatures: defaultSignatureDisplay(),
    folderPath: '',
    imagePath: '',
    configPath: '',
  }
}

// A number clamped to 0..100, or the default when the value is not a finite number.
export function normalizeHeight(value: unknown, fallback: number): number {
  const number = typeof value === 'number' ? value : Number(value)
  if (value === null || value === undefined || value === '' || !Number.isFinite(number)) return fallback
  return Math.min(100, Math.max(0, number))
}

// The reports' reading of a present height: a JSON number as it is, a text holding only a
// number (white space around it allowed; empty as 0), null and false as 0, true as 1.
function reportHeight(value: unknown, fallback: number): number {
  const convertible = value === null || ['number', 'string', 'boolean'].includes(typeof value)
  const number = convertible ? Number(value) : Number.NaN
  return Number.isFinite(number) ? Math.min(100, Math.max(0, number)) : fallback
}

const MAGIC: Array<[offset: number, bytes: number[], type: string]> = [
  [0, [0x89, 0x50, 0x4e, 0x47], 'image/png'],
  [0, [0xff, 0xd8, 0xff], 'image/jpeg'],
  [0, [0x47, 0x49, 0x46], 'image/gif'],
  [8, [0x57, 0x45, 0x42, 0x50], 'image/webp'],
]

export function detectMimeType(bytes: Uint8Array, policy: ReaderPolicy): string {
  for (const [offset, magic, type] of MAGIC) {
    if (magic.every((byte, i) => bytes[offset + i] === byte)) return type
  }
  return policy === 'settings' ? 'image/png' : 'image/jpeg'
}

export const uint8ArrayToBase64 = bytesToBase64

const MESSAGES = {
  initialize: { settings: 'Failed to initialize file paths', report: 'Failed to initialize file path' },
  load: { settings: 'Failed to load letterhead: ', report: 'Failed to load letterhead' },
}

export interface LetterheadReader {
  state: LetterheadState
  initializePath(): Promise<string | undefined>
  getLetterheadCandidatePaths(): Promise<string[]>
  resolveLetterheadPath(): Promise<string | undefined>
  loadSavedSettings(): Promise<void>
  loadConfigSettings(): Promise<void>
  detectMimeType(bytes: Uint8Array): string
  uint8ArrayToBase64(bytes: Uint8Array): string
  // Why the last initializePath gave nothing.
  pathError(): unknown
}

// The seven reading routines of one page. `state` may be the page's reactive object.
export function createLetterheadReader(
  policy: ReaderPolicy,
  state: LetterheadState = initialLetterheadState(),
  notify: Notify = toastNotify,
): LetterheadReader {
  const side = policy === 'settings' ? 'settings' : 'report'
  let initializeError: unknown = null

  async function initializePath(): Promise<string | undefined> {
    try {
      const appData = await path.appDataDir()
      state.folderPath = await path.join(appData, LETTERHEAD_FOLDER)
      state.imagePath = await path.join(state.folderPath, IMAGE_FILES[0])
      state.configPath = await path.join(state.folderPath, CONFIG_FILE)
      // Also fails, as it should, where a file holds the folder's name.
      await fs.mkdir(state.folderPath, { recursive: true })
      initializeError = null
      return state.imagePath
    } catch (error) {
      initializeError = error
      console.error('Error initializing letterhead paths:', error)
      notify('error', MESSAGES.initialize[side])
      return undefined
    }
  }

  async function getLetterheadCandidatePaths(): Promise<string[]> {
    return Promise.all(IMAGE_FILES.map((name) => path.join(state.folderPath, name)))
  }

  async function resolveLetterheadPath(): Promise<string | undefined> {
    const png = await initializePath()
    if (!png) return undefined
    for (const candidate of await getLetterheadCandidatePaths()) {
      if (await fs.exists(candidate)) return (state.imagePath = candidate)
    }
    return (state.imagePath = png)
  }

  async function loadConfigSettings(): Promise<void> {
    const config = await readConfigFile(state.configPath)
    if (config.kind === 'missing') return
    if (config.kind === 'invalid') {
      if (policy === 'templateReport') {
        console.warn('Letterhead configuration is not valid JSON:', config.error)
        return
      }
      // The settings page deletes such a file; the report only says so and leaves it.
      if (policy === 'settings') {
        try {
          await fs.remove(state.configPath)
        } catch (error) {
          console.error('Error deleting corrupted letterhead configuration:', error)
        }
      }
      notify('warning', 'Corrupted settings file was reset')
      return
    }
    const members = config.members
    const present = (key: string) => Object.hasOwn(members, key)
    if (policy === 'settings') {
      if (typeof members.headerHeight === 'number') state.headerHeight = members.headerHeight
      if (typeof members.footerHeight === 'number') state.footerHeight = members.footerHeight
    } else {
      const absent = policy === 'labReport' ? 'default' : 'unchanged'
      for (const [key, fallback] of [['headerHeight', DEFAULT_HEADER_HEIGHT], ['footerHeight', DEFAULT_FOOTER_HEIGHT]] as const) {
        if (present(key)) state[key] = reportHeight(members[key], fallback)
        else if (absent === 'default') state[key] = fallback
      }
    }
    if (typeof members.applyLetterheadToPrint === 'boolean') state.applyLetterheadToPrint = members.applyLetterheadToPrint
    if (typeof members.applyLetterheadToPdf === 'boolean') state.applyLetterheadToPdf = members.applyLetterheadToPdf
    if (policy === 'labReport') {
      for (const key of SIGNATURE_DISPLAY_KEYS) {
        const wanted = key === 'manualSignatureHeight' ? 'number' : 'boolean'
        if (typeof members[key] === wanted) (state.signatures as unknown as Record<string, unknown>)[key] = members[key]
      }
    }
  }

  async function loadSavedSettings(): Promise<void> {
    try {
      const imagePath = await resolveLetterheadPath()
      if (!imagePath) {
        // The settings page fails with its own message; the reports go on without a letterhead.
        if (policy === 'settings') throw initializeError
        return
      }
      if (await fs.exists(imagePath)) {
        const bytes = await fs.readFile(imagePath)
        state.headerImage = dataUrl(detectMimeType(bytes, policy), bytes)
        if (policy !== 'settings') notify('success', 'Letterhead loaded successfully')
      } else {
        state.headerImage = null
      }
      await loadConfigSettings()
      // The settings file's own display keys win over the configuration's copy.
      if (policy === 'labReport') Object.assign(state.signatures, await readDisplaySettings())
    } catch (error) {
      console.error('Error loading letterhead:', error)
      const text = side === 'settings' ? MESSAGES.load.settings + errorMessage(error) : MESSAGES.load.report
      notify('error', text)
    }
  }

  return {
    state,
    initializePath,
    getLetterheadCandidatePaths,
    resolveLetterheadPath,
    loadSavedSettings,
    loadConfigSettings,
    detectMimeType: (bytes) => detectMimeType(bytes, policy),
    uint8ArrayToBase64,
    pathError: () => initializeError,
  }
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message
  return typeof error === 'string' ? error : String(error)
}
