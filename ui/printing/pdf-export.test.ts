// The PDF road through the real shell and Debian's Chromium, on a page host whose home has a
// Downloads folder: what reaches the file, the sanitizer on the way, and a host without a browser.
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, describe, expect, it, vi } from 'vitest'
import { exportPdf, pdfHeight, pdfSuccessText, type PdfNotify } from './pdf-export'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'

const request = {
  content: '<p>Haemoglobin 9.1 L</p><img src=x onerror="window.hit=1"><script>window.hit=2</script><p>after</p>',
  header: '<b>Ravi</b><script>x()</script>',
  footer: '',
  fileName: 'Ravi_12_000001.pdf',
  bgImage: '',
  headerHeight: 28,
  footerHeight: 20,
}

function homeWithDownloads(): { root: string; downloads: string } {
  const root = mkdtempSync(join(tmpdir(), 'ostrel-pdf-'))
  const downloads = join(root, 'Downloads')
  mkdirSync(join(root, 'config'), { recursive: true })
  mkdirSync(downloads)
  writeFileSync(join(root, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`)
  return { root, downloads }
}

const hosts: PageHost[] = []
afterAll(async () => {
  for (const host of hosts) {
    await host.stop()
    removeHostFolder(host)
  }
})

function recorder() {
  const seen: Array<[string, string]> = []
  const notify: PdfNotify = (kind, text) => void seen.push([kind, text])
  return { seen, notify }
}

describe('the PDF heights', () => {
  // The sanitizer itself is checked in the browser roads: DOMPurify under happy-dom keeps scripts.
  it.each([
    ['28mm', 28, 28], [150, 28, 100], [-3, 20, 0], ['abc', 28, 28], ['', 20, 20], [null, 28, 28], ['12.5 mm', 28, 12.5],
  ])('height %j (default %d) is sent as %d', (value, fallback, expected) => {
    expect(pdfHeight(value, fallback)).toBe(expected)
  })
})

describe('the success toast', () => {
  it.each([
    ['\u2705 PDF created: /home/ann/Downloads/Case Report.pdf', 'PDF generated successfully! Saved to /home/ann/Downloads/Case Report.pdf'],
    ['PDF created: ', 'PDF generated successfully!'],
    ['', 'PDF generated successfully!'],
    [undefined, 'PDF generated successfully!'],
  ])('answer %j gives %j', (answer, toast) => {
    expect(pdfSuccessText(answer)).toBe(toast)
  })
})

describe('createpdf through the shell', () => {
  it('writes the file in Downloads and tells of it, with the page text in it', async () => {
    const { root, downloads } = homeWithDownloads()
    hosts.push(await startPageHost({ root }))
    const { seen, notify } = recorder()
    expect(await exportPdf(request, { notify })).toBe(true)
    expect(seen).toEqual([['success', `PDF generated successfully! Saved to ${join(downloads, 'Ravi_12_000001.pdf')}`]])
    expect(readdirSync(downloads)).toEqual(['Ravi_12_000001.pdf'])
    const text = execFileSync('/usr/bin/pdftotext', ['-layout', join(downloads, 'Ravi_12_000001.pdf'), '-'], { encoding: 'utf8' })
    expect(text).toContain('Haemoglobin 9.1 L')
    expect(text).toContain('after')
    expect(text).toContain('Ravi')
  })

  it('shows the success toast offering "Open folder" for 10 s; then it goes by itself', async () => {
    const { root } = homeWithDownloads()
    hosts.push(await startPageHost({ root }))
    const offered = () => document.querySelector('.el-message [data-test=open-folder]')
    // The page's timers and frames only: the calls to the host run on Node's own.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame'] })
    try {
      expect(await exportPdf(request)).toBe(true)
      expect(offered()?.textContent).toBe('Open folder')
      await vi.advanceTimersByTimeAsync(9_999)
      expect(offered()).not.toBeNull()
      await vi.advanceTimersByTimeAsync(1_000)
      expect(offered()).toBeNull()
    } finally {
      vi.useRealTimers()
    }
  })

  it('reports the shell\'s failure text when no browser can be started', async () => {
    const { root, downloads } = homeWithDownloads()
    const empty = join(root, 'no-browsers')
    mkdirSync(empty)
    hosts.push(await startPageHost({ root, env: { PATH: empty, CHROME: '' } }))
    const { seen, notify } = recorder()
    expect(await exportPdf(request, { notify })).toBe(false)
    expect(seen).toHaveLength(1)
    expect(seen[0][0]).toBe('error')
    expect(seen[0][1]).toMatch(/^PDF creation failed: Failed to /)
    expect(readdirSync(downloads)).toEqual([])
    rmSync(empty, { recursive: true, force: true })
  })
})
