// The six signature display keys of the laboratory report: stored in the settings file,
// mirrored into the letterhead configuration when that file exists.
import { path } from '../core/bridge'
import { settingsStore } from '../core/services/settings-store'
import { CONFIG_FILE, LETTERHEAD_FOLDER, mergeMembers, readConfigFile, writeConfigFile } from './letterhead-config'

export const SIGNATURE_DISPLAY_KEYS = [
  'showDoctorSignatures', 'showSignatureImages', 'showLeftDoctor', 'showRightDoctor', 'showManualSignatureLine',
  'manualSignatureHeight',
] as const

export interface SignatureDisplay {
  showDoctorSignatures: boolean
  showSignatureImages: boolean
  showLeftDoctor: boolean
  showRightDoctor: boolean
  showManualSignatureLine: boolean
  manualSignatureHeight: number
}

export function defaultSignatureDisplay(): SignatureDisplay {
  return {
    showDoctorSignatures: true, showSignatureImages: true, showLeftDoctor: true, showRightDoctor: true,
    showManualSignatureLine: true, manualSignatureHeight: 70,
  }
}

// A number, or a text holding one.
function heightFrom(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) return Number(value)
  return undefined
}

// The keys the settings file holds: booleans by their truth value, the height when it
// converts to a number. No value or null counts as absent.
export async function readDisplaySettings(): Promise<Partial<SignatureDisplay>> {
  const found: Partial<SignatureDisplay> = {}
  for (const key of SIGNATURE_DISPLAY_KEYS) {
    const value = await settingsStore.get(key)
    if (value === undefined || value === null) continue
    if (key === 'manualSignatureHeight') {
      const height = heightFrom(value)
      if (height !== undefined) found.manualSignatureHeight = height
    } else {
      found[key] = Boolean(value)
    }
  }
  return found
}

// The signing-doctors form's reading: absent keys take their defaults.
export async function loadDisplaySettings(): Promise<SignatureDisplay> {
  return { ...defaultSignatureDisplay(), ...(await readDisplaySettings()) }
}

function inTableOrder(display: SignatureDisplay): Record<string, unknown> {
  return Object.fromEntries(SIGNATURE_DISPLAY_KEYS.map((key) => [key, display[key]]))
}

// Writes the six keys into an existing, non-empty letterhead configuration; `lastUpdated`
// belongs to the settings page and stays. Anything wrong is only logged: the file stays.
export async function updateLetterheadConfig(display: SignatureDisplay): Promise<void> {
  try {
    const configPath = await path.join(await path.appDataDir(), LETTERHEAD_FOLDER, CONFIG_FILE)
    const config = await readConfigFile(configPath)
    if (config.kind === 'missing') return
    if (config.kind === 'invalid') throw config.error
    await writeConfigFile(configPath, mergeMembers(config.members, inTableOrder(display)))
  } catch (error) {
    console.warn('Could not update letterhead_config.json from signDoctor:', error)
  }
}

// Settings file first (its failure is the caller's), then the mirror.
export async function saveDisplaySettings(display: SignatureDisplay): Promise<void> {
  for (const [key, value] of Object.entries(inTableOrder(display))) await settingsStore.set(key, value)
  await settingsStore.save()
  await updateLetterheadConfig(display)
}
