// The letterhead settings page's writes, on real files through a page host: the delayed
// save, the flush on leaving, member order, the image files, and readers during saves.
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { fs } from '../core/bridge'
import { failNextCall, removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import { LIMIT } from '../testing/limits.mjs'

let host: PageHost
let settingsPage: typeof import('./letterhead-settings')
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 })

beforeAll(async () => {
  host = await startPageHost()
  settingsPage = await import('./letterhead-settings')
})
afterAll(async () => {
  await host?.stop()
  if (host) removeHostFolder(host)
})

const folder = () => join(host.dataDir, 'bgimage')
const configFile = () => join(folder(), 'letterhead_config.json')
const config = () => JSON.parse(readFileSync(configFile(), 'utf8')) as Record<string, unknown>
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAgAAAAIAQMAAAD+wSzIAAAAA1BMVEX/AAAZ4gk3AAAAC0lEQVQI12NgQAUAABAAAaHFIcEAAAAASUVORK5CYII=', 'base64')

let messages: Array<[string, string]>
let writes: ReturnType<typeof vi.spyOn>

beforeEach(() => {
  rmSync(folder(), { recursive: true, force: true })
  messages = []
  writes = vi.spyOn(fs, 'writeTextFile')
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function loadedPage() {
  const page = settingsPage.createLetterheadSettings(settingsPage.initialSettingsPageState(), (kind, text) => void messages.push([kind, text]))
  await page.load()
  return page
}

// The write a timer or the leaving started, once it has finished.
async function writeNumber(n: number) {
  await vi.waitUntil(() => writes.mock.calls.length >= n, { timeout: LIMIT.step })
  await writes.mock.results[n - 1]!.value
}

describe('saving after a change', () => {
  it('writes once, 250 ms after the last of five changes, with the last value and a new time', async () => {
    mkdirSync(folder(), { recursive: true })
    writeFileSync(configFile(), JSON.stringify({ headerHeight: 28, lastUpdated: '2020-01-01T00:00:00.000Z' }))
    const page = await loadedPage()
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    for (const height of [30, 31, 32, 33, 34]) {
      page.state.headerHeight = height
      page.changed()
    }
    vi.advanceTimersByTime(249)
    expect(writes).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    await writeNumber(1)
    vi.advanceTimersByTime(1000)
    expect(writes).toHaveBeenCalledTimes(1)
    expect(config().headerHeight).toBe(34)
    expect(config().lastUpdated).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
    expect(config().lastUpdated).not.toBe('2020-01-01T00:00:00.000Z')
  })

  it('leaving with a save pending writes it at once, and the timer writes nothing after', async () => {
    const page = await loadedPage()
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    page.state.footerHeight = 44
    page.state.applyLetterheadToPrint = false
    page.changed()
    page.leave()
    await writeNumber(1)
    vi.advanceTimersByTime(1000)
    expect(writes).toHaveBeenCalledTimes(1)
    expect(config()).toMatchObject({ footerHeight: 44, applyLetterheadToPrint: false })
  })

  it('the update button takes over a pending save: one write, then its message', async () => {
    const page = await loadedPage()
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    page.state.headerHeight = 61
    page.changed()
    await page.updateLetterhead()
    vi.advanceTimersByTime(1000)
    expect(writes).toHaveBeenCalledTimes(1)
    expect(config().headerHeight).toBe(61)
    expect(messages).toEqual([['success', 'Letterhead settings updated and saved!']])
  })
})

describe('the saved file', () => {
  it('keeps every member in its place, appends its own in order, two-space JSON without a final line break', async () => {
    mkdirSync(folder(), { recursive: true })
    const before = { zeta: 1, footerHeight: 5, showDoctorSignatures: false, alpha: { nested: [1, 2] }, headerHeight: 150 }
    writeFileSync(configFile(), JSON.stringify(before))
    const page = await loadedPage()
    expect(await page.saveSettings()).toBe(true)
    const text = readFileSync(configFile(), 'utf8')
    expect(Object.keys(JSON.parse(text))).toEqual([
      'zeta', 'footerHeight', 'showDoctorSignatures', 'alpha', 'headerHeight', 'applyLetterheadToPrint', 'applyLetterheadToPdf', 'lastUpdated',
    ])
    expect(JSON.parse(text)).toMatchObject({ zeta: 1, footerHeight: 5, showDoctorSignatures: false, alpha: { nested: [1, 2] }, headerHeight: 100 })
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2))
    expect(text.endsWith('}')).toBe(true)
  })

  it('replaces a file that is not JSON with a sound one', async () => {
    mkdirSync(folder(), { recursive: true })
    writeFileSync(configFile(), '{"headerHeight": 40,')
    const page = await loadedPage()
    expect(messages).toEqual([['warning', 'Corrupted settings file was reset']])
    expect(existsSync(configFile())).toBe(false)
    await page.saveSettings()
    expect(config()).toMatchObject({ headerHeight: 28, footerHeight: 20, applyLetterheadToPrint: true, applyLetterheadToPdf: true })
  })

  it('refuses heights that are not numbers and writes nothing', async () => {
    const page = await loadedPage()
    page.state.headerHeight = null as unknown as number
    expect(await page.saveSettings()).toBe(false)
    expect(writes).not.toHaveBeenCalled()
  })
})

describe('the image files', () => {
  const images = () => readdirSync(folder()).filter((name) => name.startsWith('bg_letterpad')).sort()

  it('a saved image replaces the older .jpg and .jpeg files; clearing removes all three and leaves the configuration', async () => {
    mkdirSync(folder(), { recursive: true })
    writeFileSync(join(folder(), 'bg_letterpad.jpg'), 'old jpg')
    writeFileSync(join(folder(), 'bg_letterpad.jpeg'), 'old jpeg')
    const page = await loadedPage()
    await page.saveLetterheadImage(new Uint8Array(PNG))
    expect(images()).toEqual(['bg_letterpad.png'])
    expect(readFileSync(join(folder(), 'bg_letterpad.png')).equals(PNG)).toBe(true)

    writeFileSync(join(folder(), 'bg_letterpad.jpeg'), 'came back')
    writeFileSync(configFile(), '{\n  "headerHeight": 12\n}')
    await page.removeImage()
    expect(images()).toEqual([])
    expect(readFileSync(configFile(), 'utf8')).toBe('{\n  "headerHeight": 12\n}')
    expect(page.state.headerImage).toBeNull()
    expect(messages).toEqual([['success', 'Letterhead image saved successfully'], ['success', 'Letterhead image removed']])
  })

  // The current image goes only once the new one is in place: a write that fails (a crash, a
  // full disk) leaves the letterhead there was.
  it.each([['bg_letterpad.png', 'current png'], ['bg_letterpad.jpg', 'older jpg']])(
    'a write that fails leaves %s as it was', async (name, content) => {
      mkdirSync(folder(), { recursive: true })
      writeFileSync(join(folder(), name), content)
      const page = await loadedPage()
      failNextCall((cmd) => cmd === 'plugin:fs|write_file', 'disk full')
      await page.saveLetterheadImage(new Uint8Array(PNG))
      expect(images()).toEqual([name])
      expect(readFileSync(join(folder(), name), 'utf8')).toBe(content)
      expect(messages).toEqual([['error', 'Failed to save letterhead image: disk full']])
    },
  )

  it('refuses a file that is not an image and one of 2 MiB, before anything is written', async () => {
    const page = await loadedPage()
    await page.handleImageChange(new File(['plain text'], 'notes.txt', { type: 'text/plain' }))
    await page.handleImageChange(new File([new Uint8Array(2 * 1024 * 1024)], 'big.png', { type: 'image/png' }))
    expect(messages).toEqual([['error', 'Please upload an image file!'], ['error', 'Image size must be less than 2MB!']])
    expect(images()).toEqual([])
    expect(existsSync(configFile())).toBe(false)
  })
})

it('a reader parsing the configuration in a loop during 200 saves never fails', async () => {
  const page = await loadedPage()
  await page.saveSettings()
  let saving = true
  let reads = 0
  const failures: string[] = []
  // One reader straight on the disk, one through the file service as the next page reads.
  const onDisk = (async () => {
    while (saving) {
      try {
        JSON.parse(readFileSync(configFile(), 'utf8'))
        reads++
      } catch (error) {
        failures.push(`disk: ${String(error)}`)
      }
      await new Promise((done) => setImmediate(done))
    }
  })()
  const throughService = (async () => {
    while (saving) {
      try {
        JSON.parse(await fs.readTextFile(configFile()))
        reads++
      } catch (error) {
        failures.push(`service: ${String(error)}`)
      }
    }
  })()
  for (let i = 0; i < 200; i++) {
    page.state.headerHeight = i % 101
    expect(await page.saveSettings()).toBe(true)
  }
  saving = false
  await Promise.all([onDisk, throughService])
  expect(failures).toEqual([])
  expect(reads).toBeGreaterThan(200)
  expect(config().headerHeight).toBe(199 % 101)
})
