// What the letterhead settings page does, apart from drawing it: loading, the delayed save
// after a change, the image upload as PNG and clearing it.
import { fs } from '../core/bridge'
import { dataUrl } from './data-url'
import { mergeMembers, readConfigFile, writeConfigFile } from './letterhead-config'
import {
  DEFAULT_FOOTER_HEIGHT, DEFAULT_HEADER_HEIGHT, createLetterheadReader, errorMessage, initialLetterheadState,
  normalizeHeight, toastNotify, type LetterheadState, type Notify,
} from './letterhead'

export const SAVE_DELAY_MS = 250
export const MAX_IMAGE_BYTES = 2 * 1024 * 1024

export interface SettingsPageState extends LetterheadState {
  isLoading: boolean
  chosenFileName: string | null
}

export function initialSettingsPageState(): SettingsPageState {
  return { ...initialLetterheadState(), isLoading: false, chosenFileName: null }
}

// Decodes the image and draws it unscaled on a surface of its natural size, as PNG.
export async function convertImageToPng(file: Blob): Promise<Uint8Array> {
  const address = URL.createObjectURL(file)
  try {
    const image = new Image()
    image.src = address
    await image.decode()
    const canvas = document.createElement('canvas')
    canvas.width = image.naturalWidth
    canvas.height = image.naturalHeight
    const context = canvas.getContext('2d')
    if (!context) throw new Error('no drawing surface')
    context.drawImage(image, 0, 0)
    const png = await new Promise<Blob | null>((done) => canvas.toBlob(done, 'image/png'))
    if (!png || png.size === 0) throw new Error('the PNG encoder gave no data')
    return new Uint8Array(await png.arrayBuffer())
  } finally {
    URL.revokeObjectURL(address)
  }
}

export function createLetterheadSettings(
  state: SettingsPageState = initialSettingsPageState(),
  notify: Notify = toastNotify,
  convert: (file: Blob) => Promise<Uint8Array> = convertImageToPng,
) {
  const reader = createLetterheadReader('settings', state, notify)
  let settingsSaveTimer: ReturnType<typeof setTimeout> | null = null

  async function requirePaths(): Promise<void> {
    if (!(await reader.initializePath())) throw reader.pathError() ?? new Error('letterhead folder is not available')
  }

  async function load(): Promise<void> {
    state.isLoading = true
    try {
      await reader.loadSavedSettings()
    } finally {
      state.isLoading = false
    }
  }

  function cancelPendingSave(): boolean {
    if (settingsSaveTimer === null) return false
    clearTimeout(settingsSaveTimer)
    settingsSaveTimer = null
    return true
  }

  function scheduleSettingsSave(): void {
    cancelPendingSave()
    settingsSaveTimer = setTimeout(() => {
      settingsSaveTimer = null
      void saveSettings()
    }, SAVE_DELAY_MS)
  }

  // A height or a check box changed by the user.
  function changed(): void {
    if (!state.isLoading) scheduleSettingsSave()
  }

  // True when the file was written.
  async function saveSettings(): Promise<boolean> {
    try {
      await requirePaths()
      const heights = [state.headerHeight, state.footerHeight]
      if (heights.some((height) => typeof height !== 'number' || Number.isNaN(height))) {
        console.warn('Letterhead heights are not numbers; nothing saved:', heights)
        return false
      }
      let existing: Record<string, unknown> = {}
      try {
        const config = await readConfigFile(state.configPath)
        if (config.kind === 'object') existing = config.members
      } catch (error) {
        console.warn('Letterhead configuration unreadable; writing a new one:', error)
      }
      await writeConfigFile(state.configPath, mergeMembers(existing, {
        headerHeight: normalizeHeight(state.headerHeight, DEFAULT_HEADER_HEIGHT),
        footerHeight: normalizeHeight(state.footerHeight, DEFAULT_FOOTER_HEIGHT),
        applyLetterheadToPrint: state.applyLetterheadToPrint,
        applyLetterheadToPdf: state.applyLetterheadToPdf,
        lastUpdated: new Date().toISOString(),
      }))
      return true
    } catch (error) {
      console.error('Error saving letterhead settings:', error)
      notify('error', `Failed to save settings: ${errorMessage(error)}`)
      return false
    }
  }

  // Leaving the page: a pending change is written now; leaving does not wait for it.
  function leave(): void {
    if (cancelPendingSave()) void saveSettings()
  }

  // Every image name but `keep`, the one just written.
  async function removeLegacyLetterheadFiles(keep?: string): Promise<void> {
    for (const candidate of await reader.getLetterheadCandidatePaths()) {
      if (candidate !== keep && (await fs.exists(candidate))) await fs.remove(candidate)
    }
  }

  // The new image replaces the current one in one step (the write is atomic); only then do the
  // other names go, so a crash at any point leaves a letterhead.
  async function saveLetterheadImage(png: Uint8Array): Promise<void> {
    try {
      await requirePaths()
      await fs.writeFile(state.imagePath, png)
      await removeLegacyLetterheadFiles(state.imagePath)
      notify('success', 'Letterhead image saved successfully')
    } catch (error) {
      console.error('Error saving letterhead image:', error)
      notify('error', `Failed to save letterhead image: ${errorMessage(error)}`)
    }
  }

  function beforeUpload(file: File): boolean {
    if (!file.type.startsWith('image/')) {
      notify('error', 'Please upload an image file!')
      return false
    }
    if (file.size >= MAX_IMAGE_BYTES) {
      notify('error', 'Image size must be less than 2MB!')
      return false
    }
    return true
  }

  async function handleImageChange(file: File): Promise<void> {
    if (!beforeUpload(file)) return
    state.chosenFileName = file.name
    try {
      const png = await convert(file)
      await saveLetterheadImage(png)
      state.headerImage = dataUrl('image/png', png)
      await saveSettings()
    } catch (error) {
      console.error('Error processing letterhead image:', error)
      notify('error', 'Failed to process image')
    }
  }

  async function removeImage(): Promise<void> {
    try {
      await requirePaths()
      await removeLegacyLetterheadFiles()
      state.headerImage = null
      state.chosenFileName = null
      notify('success', 'Letterhead image removed')
    } catch (error) {
      console.error('Error removing letterhead image:', error)
      notify('error', 'Failed to remove image')
    }
  }

  async function updateLetterhead(): Promise<void> {
    cancelPendingSave()
    if (await saveSettings()) notify('success', 'Letterhead settings updated and saved!')
  }

  return {
    state,
    reader,
    load,
    changed,
    scheduleSettingsSave,
    saveSettings,
    leave,
    beforeUpload,
    handleImageChange,
    saveLetterheadImage,
    removeLegacyLetterheadFiles,
    removeImage,
    updateLetterhead,
  }
}
