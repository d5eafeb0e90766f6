// The two signing doctors' signature images, images/left_doc_sign.jpg and right_doc_sign.jpg:
// the chosen file's bytes unchanged, read back as image/jpeg whatever they hold.
import { fs, path } from '../core/bridge'
import { dataUrl } from './data-url'

export type Side = 'left' | 'right'
// Shown where a side has no image; served from the page's root.
export const PLACEHOLDER_PICTURE = 'uploadsignature.jpg'

export const isImagePreview = (preview: string | null | undefined): boolean =>
  Boolean(preview) && preview !== PLACEHOLDER_PICTURE && !preview!.includes(PLACEHOLDER_PICTURE)

async function imagesFolder(): Promise<string> {
  return path.join(await path.appDataDir(), 'images')
}

export async function getImagePath(side: Side): Promise<string> {
  return path.join(await imagesFolder(), `${side}_doc_sign.jpg`)
}

export async function loadImageAsDataUrl(file: string): Promise<string> {
  return dataUrl('image/jpeg', await fs.readFile(file))
}

async function previewOf(side: Side): Promise<string> {
  const file = await getImagePath(side)
  return (await fs.exists(file)) ? loadImageAsDataUrl(file) : PLACEHOLDER_PICTURE
}

// Any failure shows the placeholder on both sides.
export async function checkAndLoadExistingImages(): Promise<Record<Side, string>> {
  try {
    return { left: await previewOf('left'), right: await previewOf('right') }
  } catch (error) {
    console.error('Error loading signature images:', error)
    return { left: PLACEHOLDER_PICTURE, right: PLACEHOLDER_PICTURE }
  }
}

// Writes the bytes and gives the side's new preview, read back from the file.
export async function saveToAppDataDir(side: Side, bytes: Uint8Array): Promise<string> {
  const folder = await imagesFolder()
  if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true })
  const file = await getImagePath(side)
  await fs.writeFile(file, bytes)
  return loadImageAsDataUrl(file)
}

// False when there was no file to delete.
export async function deleteFromAppDataDir(side: Side): Promise<boolean> {
  const file = await getImagePath(side)
  if (!(await fs.exists(file))) return false
  await fs.remove(file)
  return true
}
