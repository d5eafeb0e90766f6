// The signature editor's steps on the stored row and its image file, in their order: the
// image file is written before the row names it, the old one removed only after.
import { fs } from '../core/bridge'
import {
  clearSignatureImage, generateSignatureImageId, getUsgXraySignature, readSignatureImage, saveUsgXraySignature,
  signatureFolder, signatureImagePath, validImageId,
} from './usgXraySignatureMixin'

export interface StoredSignature {
  signedby: string
  signaturetext: string
  storedId: number | null
  preview: string | null
}

export async function loadSignature(labType: string): Promise<StoredSignature> {
  const row = await getUsgXraySignature(labType)
  if (!row) return { signedby: '', signaturetext: '', storedId: null, preview: null }
  const storedId = validImageId(row.signatureimageid)
  return {
    signedby: String(row.signedby ?? ''),
    signaturetext: String(row.signaturetext ?? ''),
    storedId,
    preview: await readSignatureImage(storedId),
  }
}

export class NoSignatureImage extends Error {
  constructor() {
    super('Please upload signature image')
  }
}

// A fresh id whose file does not exist yet.
async function newImageFile(): Promise<{ id: number; file: string }> {
  for (;;) {
    const id = generateSignatureImageId()
    const file = (await signatureImagePath(id)) as string
    if (!(await fs.exists(file))) return { id, file }
  }
}

// Saves the row with the pending image's bytes, unchanged, or with the stored image; gives
// the image id now stored. Fails with NoSignatureImage when there is neither.
export async function saveSignature(
  labType: string,
  text: { signedby: string; signaturetext: string },
  pending: Uint8Array | null,
  storedId: number | null,
): Promise<number> {
  if (!pending && storedId === null) throw new NoSignatureImage()
  const folder = await signatureFolder()
  if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true })
  let id = storedId as number
  if (pending) {
    const fresh = await newImageFile()
    await fs.writeFile(fresh.file, pending)
    id = fresh.id
  }
  await saveUsgXraySignature(labType, { signedby: text.signedby, signaturetext: text.signaturetext, signatureimageid: id })
  if (pending && storedId !== null && storedId !== id) {
    const old = await signatureImagePath(storedId)
    if (old && (await fs.exists(old))) await fs.remove(old)
  }
  return id
}

// Removes the stored image's file and empties the row's image id; name and text stay.
export async function removeSignatureImage(labType: string, storedId: number | null): Promise<void> {
  const file = await signatureImagePath(storedId)
  if (!file) return
  if (await fs.exists(file)) await fs.remove(file)
  await clearSignatureImage(labType)
}
