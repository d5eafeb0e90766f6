// The anchor of a later PDF: a warm headless Chromium printing the same page. The browser starts
// and prints once before the first request; then, for each line read, a new tab of its own (as
// createpdf opens a browser context per print) loads the page whole, prints it to a file with
// createpdf's print settings and closes; the seconds of each go out as "TOOK <s>".
//   node bench/pdf/warm-print.mjs <page.html> <pdf file>
import { createInterface } from 'node:readline'
import { writeFileSync } from 'node:fs'
import { pathToFileURL } from 'node:url'
import { launchBrowser } from '../../e2e/tests/support.mjs'

const [pagePath, pdfPath] = process.argv.slice(2)
const address = pathToFileURL(pagePath).href
const browser = await launchBrowser()
const print = async () => {
  const page = await browser.newPage()
  await page.goto(address, { waitUntil: 'load' })
  const pdf = await page.pdf({ printBackground: true, preferCSSPageSize: true, margin: { top: 0, bottom: 0, left: 0, right: 0 } })
  writeFileSync(pdfPath, pdf)
  await page.close()
}
try {
  await print()
  for await (const _ of createInterface({ input: process.stdin })) {
    const started = performance.now()
    await print()
    console.log(`TOOK ${((performance.now() - started) / 1000).toFixed(3)}`)
  }
} finally {
  await browser.close()
}
