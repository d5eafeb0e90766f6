// The bill logo: one file for the laboratory, images/billLogo.jpg in the application-data
// folder, holding the chosen file's bytes unchanged and shown as image/jpeg.
import { fs, path } from '../core/bridge'
import { dataUrl } from './data-url'

async function logoFile(): Promise<{ folder: string; file: string }> {
  const folder = await path.join(await path.appDataDir(), 'images')
  return { folder, file: await path.join(folder, 'billLogo.jpg') }
}

export async function readBillLogo(): Promise<string | null> {
  const { file } = await logoFile()
  return (await fs.exists(file)) ? dataUrl('image/jpeg', await fs.readFile(file)) : null
}

export async function saveBillLogo(bytes: Uint8Array): Promise<void> {
  const { folder, file } = await logoFile()
  if (!(await fs.exists(folder))) await fs.mkdir(folder, { recursive: true })
  await fs.writeFile(file, bytes)
}

// False when there was no logo to delete.
export async function deleteBillLogo(): Promise<boolean> {
  const { file } = await logoFile()
  if (!(await fs.exists(file))) return false
  await fs.remove(file)
  return true
}
