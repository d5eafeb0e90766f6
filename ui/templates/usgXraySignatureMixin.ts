// The department report signatures: one `usgxraysignature` row per template department
// (`usg`, `xray`) and its image file signatures/<image id>.png in the application data.
import { fs, path } from '../core/bridge'
import { dbExecute, dbSelect } from '../core/db'
import type { SignatureTableRow } from '../core/db/tables'
import { dataUrl } from '@/printing'

export const SIGNATURE_FOLDER = 'signatures'
const MIN_IMAGE_ID = 1_000_000_000
const MAX_IMAGE_ID = 9_999_999_999

export function generateSignatureImageId(): number {
  return Math.floor(MIN_IMAGE_ID + Math.random() * 9_000_000_000)
}

// Only a 10-digit id ever becomes part of a path; any other stored value counts as no image.
export function validImageId(value: unknown): number | null {
  const id = typeof value === 'string' && /^\d{10}$/.test(value) ? Number(value) : value
  return typeof id === 'number' && Number.isInteger(id) && id >= MIN_IMAGE_ID && id <= MAX_IMAGE_ID ? id : null
}

export async function signatureFolder(): Promise<string> {
  return path.join(await path.appDataDir(), SIGNATURE_FOLDER)
}

export async function signatureImagePath(imageId: unknown): Promise<string | null> {
  const id = validImageId(imageId)
  return id === null ? null : path.join(await signatureFolder(), `${id}.png`)
}

// The stored image as a PNG data URL whatever its bytes (the web view draws it by content),
// or null when there is no id, no file or it cannot be read.
export async function readSignatureImage(imageId: unknown): Promise<string | null> {
  try {
    const file = await signatureImagePath(imageId)
    if (!file || !(await fs.exists(file))) return null
    return dataUrl('image/png', await fs.readFile(file))
  } catch (error) {
    console.error('Error reading signature image:', error)
    return null
  }
}

export async function getUsgXraySignature(labType: string): Promise<SignatureTableRow | null> {
  try {
    const rows = await dbSelect<SignatureTableRow>('SELECT * FROM usgxraysignature WHERE labtype = ?', [labType.toLowerCase()])
    return rows[0] ?? null
  } catch (error) {
    console.error('Error getting signature:', error)
    return null
  }
}

export interface SignatureRecord {
  signedby: string
  signaturetext: string
  signatureimageid: number | null
}

export async function saveUsgXraySignature(labType: string, record: SignatureRecord): Promise<true> {
  const type = labType.toLowerCase()
  const values = [record.signedby, record.signaturetext, validImageId(record.signatureimageid)]
  try {
    const found = await dbSelect<Pick<SignatureTableRow, 'signno'>>('SELECT signno FROM usgxraysignature WHERE labtype = ?', [type])
    if (found.length > 0) {
      await dbExecute('UPDATE usgxraysignature SET signedby = ?, signaturetext = ?, signatureimageid = ? WHERE labtype = ?', [...values, type])
    } else {
      await dbExecute('INSERT INTO usgxraysignature (signedby, signaturetext, signatureimageid, labtype) VALUES (?, ?, ?, ?)', [...values, type])
    }
    return true
  } catch (error) {
    console.error('Error saving signature:', error)
    throw error
  }
}

export async function clearSignatureImage(labType: string): Promise<void> {
  try {
    await dbExecute('UPDATE usgxraysignature SET signatureimageid = NULL WHERE labtype = ?', [labType.toLowerCase()])
  } catch (error) {
    console.error('Error clearing signature image:', error)
  }
}

export const usgXraySignatureMixin = { generateSignatureImageId, getUsgXraySignature, saveUsgXraySignature, clearSignatureImage }
