// The letterhead configuration file, letterhead_config.json in the bgimage folder: read,
// merged and written whole by its two writers (the settings page and the signing doctors).
import { fs } from '../core/bridge'

export const LETTERHEAD_FOLDER = 'bgimage'
export const CONFIG_FILE = 'letterhead_config.json'

// The configuration as text on disk: missing, blank (counts as missing), not valid JSON, or a
// parsed value. A parsed value that is not an object has no members.
export type ConfigText =
  | { kind: 'missing' }
  | { kind: 'invalid'; error: unknown }
  | { kind: 'object'; members: Record<string, unknown> }

export async function readConfigFile(configPath: string): Promise<ConfigText> {
  if (!(await fs.exists(configPath))) return { kind: 'missing' }
  const text = await fs.readTextFile(configPath)
  if (text.trim() === '') return { kind: 'missing' }
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch (error) {
    return { kind: 'invalid', error }
  }
  const isObject = value !== null && typeof value === 'object' && !Array.isArray(value)
  return { kind: 'object', members: isObject ? (value as Record<string, unknown>) : {} }
}

// Two-space indentation, one member per line, no line break at the end. The file service
// writes the whole file atomically (temporary file, then rename), so a reader never sees half.
export async function writeConfigFile(configPath: string, members: Record<string, unknown>): Promise<void> {
  await fs.writeTextFile(configPath, JSON.stringify(members, null, 2))
}

// Existing members keep their place; new ones are appended in the order given.
export function mergeMembers(existing: Record<string, unknown>, own: Record<string, unknown>): Record<string, unknown> {
  const merged: Record<string, unknown> = { ...existing }
  for (const [key, value] of Object.entries(own)) merged[key] = value
  return merged
}
