// Department report signatures on a real seed database and real files through the page host:
// one row per department, image ids, the image files, and stored ids that must not become paths.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { fs, path } from '../core/bridge'
import { dbSelect } from '../core/db'
import { run, useSeedDatabase } from '../testing/seed-copy'
import { NoSignatureImage, loadSignature, removeSignatureImage, saveSignature } from './signature-editor'
import { getUsgXraySignature, readSignatureImage } from './usgXraySignatureMixin'

useSeedDatabase()

let appData: string
const signatures = () => join(appData, 'signatures')
const imageFile = (id: unknown) => join(signatures(), `${id}.png`)
const rowsOf = (type: string) => dbSelect('SELECT * FROM usgxraysignature WHERE labtype = ?', [type])
const JPEG = Buffer.from('/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBY=', 'base64')
const text = { signedby: 'Dr. Meera Rao', signaturetext: 'MD Radiology\nReg. 4411' }

beforeAll(async () => {
  appData = await path.appDataDir()
})
beforeEach(async () => {
  await run('DELETE FROM usgxraysignature')
  rmSync(signatures(), { recursive: true, force: true })
})

describe('saving a signature', () => {
  it('keeps one row per department, a new image gets a new 10-digit id and file and the old file goes', async () => {
    const first = await saveSignature('usg', text, new Uint8Array(JPEG), null)
    expect(String(first)).toMatch(/^[1-9]\d{9}$/)
    expect(readFileSync(imageFile(first)).equals(JPEG)).toBe(true)

    const writes = vi.spyOn(fs, 'writeFile')
    const unchanged = await saveSignature('usg', { ...text, signedby: 'Dr. M. Rao' }, null, first)
    expect(unchanged).toBe(first)
    expect(writes).not.toHaveBeenCalled()
    writes.mockRestore()

    const second = await saveSignature('usg', text, new Uint8Array(Buffer.from('GIF89a other bytes')), first)
    expect(second).not.toBe(first)
    expect(existsSync(imageFile(first))).toBe(false)
    expect(readFileSync(imageFile(second), 'utf8')).toBe('GIF89a other bytes')

    const rows = await rowsOf('usg')
    expect(rows).toHaveLength(1)
    expect(rows[0]).toMatchObject({ signedby: text.signedby, signaturetext: text.signaturetext, signatureimageid: second })
    // Read back whole as a PNG data URL, whatever the bytes.
    expect(await readSignatureImage(second)).toBe(`data:image/png;base64,${Buffer.from('GIF89a other bytes').toString('base64')}`)
  })

  it('keeps the two departments apart', async () => {
    const usg = await saveSignature('usg', text, new Uint8Array(JPEG), null)
    const xray = await saveSignature('xray', { signedby: 'Dr. Ian Cole', signaturetext: 'DMRD' }, new Uint8Array(JPEG), null)
    await saveSignature('xray', { signedby: 'Dr. Ian Cole', signaturetext: 'DMRD' }, new Uint8Array(Buffer.from('new')), xray)
    await removeSignatureImage('xray', (await loadSignature('xray')).storedId)
    expect(await rowsOf('usg')).toEqual([expect.objectContaining({ signedby: text.signedby, signatureimageid: usg })])
    expect(readFileSync(imageFile(usg)).equals(JPEG)).toBe(true)
    expect(await rowsOf('xray')).toEqual([expect.objectContaining({ signedby: 'Dr. Ian Cole', signatureimageid: null })])
  })

  it('refuses a save without any image and writes nothing', async () => {
    await expect(saveSignature('usg', text, null, null)).rejects.toBeInstanceOf(NoSignatureImage)
    expect(await rowsOf('usg')).toEqual([])
    expect(existsSync(signatures())).toBe(false)
  })

  it('draws the id again when a file of that id exists', async () => {
    mkdirSync(signatures(), { recursive: true })
    writeFileSync(imageFile(1_000_000_000), 'someone else')
    vi.spyOn(Math, 'random').mockReturnValueOnce(0).mockReturnValueOnce(0.5)
    const id = await saveSignature('usg', text, new Uint8Array(JPEG), null)
    vi.restoreAllMocks()
    expect(id).toBe(5_500_000_000)
    expect(readFileSync(imageFile(1_000_000_000), 'utf8')).toBe('someone else')
  })

  it('after Remove the row keeps name and text without an image', async () => {
    const id = await saveSignature('usg', text, new Uint8Array(JPEG), null)
    await removeSignatureImage('usg', id)
    expect(existsSync(imageFile(id))).toBe(false)
    expect(await loadSignature('usg')).toEqual({ ...text, storedId: null, preview: null })
  })
})

describe('stored image ids that are not 10-digit ids', () => {
  it.each([['../x', join('..', 'x')], ['123', '123'], [12345678901, '12345678901']])(
    'id %j shows no image, and neither Remove nor a save touches a file',
    async (stored, fileName) => {
      mkdirSync(signatures(), { recursive: true })
      const decoy = join(signatures(), `${fileName}.png`)
      writeFileSync(decoy, 'not ours')
      await run(['INSERT INTO usgxraysignature (signedby, signaturetext, signatureimageid, labtype) VALUES (?, ?, ?, ?)', ['A', 'B', stored, 'usg']])

      const row = await getUsgXraySignature('usg')
      expect(await readSignatureImage(row?.signatureimageid)).toBeNull()
      const loaded = await loadSignature('usg')
      expect(loaded).toMatchObject({ storedId: null, preview: null })
      await removeSignatureImage('usg', loaded.storedId)
      await expect(saveSignature('usg', text, null, loaded.storedId)).rejects.toBeInstanceOf(NoSignatureImage)
      const id = await saveSignature('usg', text, new Uint8Array(JPEG), loaded.storedId)
      expect(readFileSync(decoy, 'utf8')).toBe('not ours')
      expect(existsSync(imageFile(id))).toBe(true)
    },
  )
})
