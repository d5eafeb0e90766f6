// Helpers of the letterhead and signature roads: a signed-in administrator on a host whose
// home has a Downloads folder, images drawn by the browser, files of the data folder, and
// PDF pages read back as pixels.
import { execFileSync } from 'node:child_process'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { ADMIN, dataDir, newHome, preparedHost, signInAs, TIMEOUT } from '../support.mjs'

export async function signedInAdmin(browser) {
  const home = newHome()
  mkdirSync(path.join(home, 'Downloads'))
  writeFileSync(path.join(home, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${path.join(home, 'Downloads')}"\n`)
  const { host, page, db } = await preparedHost(browser, { home, viewport: { width: 1400, height: 900 } })
  // Sign-in ends on the dashboard; a page opened before that would be replaced by it.
  await signInAs(page, ADMIN.username, ADMIN.password())
  return { host, page, db, data: dataDir(home), downloads: path.join(home, 'Downloads') }
}

export async function open(page, hashPath, ready) {
  await page.evaluate((p) => (window.location.hash = `#${p}`), hashPath)
  await page.getByText(ready).first().waitFor({ timeout: TIMEOUT.step })
}

// An image of the given size and type, drawn by the page: red above, blue below.
export async function drawnImage(page, { width, height, type }) {
  const base64 = await page.evaluate(
    ({ width, height, type }) => {
      const canvas = document.createElement('canvas')
      canvas.width = width
      canvas.height = height
      const context = canvas.getContext('2d')
      context.fillStyle = '#ff0000'
      context.fillRect(0, 0, width, height / 2)
      context.fillStyle = '#0000ff'
      context.fillRect(0, height / 2, width, height / 2)
      return canvas.toDataURL(type, 0.95).split(',')[1]
    },
    { width, height, type },
  )
  return Buffer.from(base64, 'base64')
}

// Width and height from a PNG's header.
export function pngSize(bytes) {
  if (!bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return null
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) }
}

// RGB of the pixel at (x_mm, y_mm) of a PDF's first page.
export function pdfPixel(pdf, xMm, yMm) {
  const dpi = 36
  const out = `${pdf}-page`
  execFileSync('/usr/bin/pdftoppm', ['-r', String(dpi), '-f', '1', '-l', '1', '-singlefile', pdf, out])
  const ppm = readFileSync(`${out}.ppm`)
  const [, width] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString('latin1', 0, 40))
  const headerLength = ppm.toString('latin1', 0, 40).match(/^P6\s+\d+\s+\d+\s+255\s/)[0].length
  const x = Math.round((xMm / 25.4) * dpi)
  const y = Math.round((yMm / 25.4) * dpi)
  const at = headerLength + (y * Number(width) + x) * 3
  return [ppm[at], ppm[at + 1], ppm[at + 2]]
}
