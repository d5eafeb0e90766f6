// The report's PDF parts: the content clean-up, the patient box, the file name, and the whole
// request through the real shell read back with pdftotext.
import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import { shell } from '../core/bridge'
import { cleanPdfContent, generateHeaderHTMLWithBarcode, generatePDFFilename, PDF_STYLE } from './report-pdf'

const row = {
  title: 'Mr.', first_name: '<b>Ravi</b>', last_name: 'Kumar', years: 30, months: 0, days: 4, sex: 'Male',
  case_date: new Date(2026, 0, 5, 10).getTime(), report_date: new Date(2026, 0, 6, 9).getTime(),
  ref_title: 'Dr.', ref_first_name: 'Meera', ref_last_name: 'Shah & Co',
}

describe('the PDF content', () => {
  it('loses vertical sizes inside tables but keeps them in the signature block and outside tables', () => {
    const html =
      '<style>p{color:red}</style><p style="margin-top: 9px">free</p>' +
      '<table height="40" style="HEIGHT: 40px; width: 50%"><tr data-mce-style="height: 3px"><td style="padding-top:4px;Line-Height:2;color:red;">v</td>' +
      '<td style="min-height: 5px;">w</td></tr></table>' +
      '<table class="signature-table" style="margin-top: 8px"><tr><td><div class="manual-signature-space" style="height: 70px"></div></td></tr></table>'
    const clean = cleanPdfContent(html)
    expect(clean).not.toContain('<style')
    expect(clean).toContain('<p style="margin-top: 9px">free</p>')
    expect(clean).toContain('<table style="width: 50%">')
    expect(clean).toContain('<tr><td style="color:red">v</td><td>w</td></tr>')
    expect(clean).toContain('<table class="signature-table" style="margin-top: 8px">')
    expect(clean).toContain('style="height: 70px"')
  })

  it('leaves out what print leaves out: unticked panels and tests, empty rows, the ticks', () => {
    const html =
      '<section class="category-section no-print"><div class="panel-title">Liver Panel</div></section>' +
      '<section class="category-section"><div class="panel-title"><span>Blood Picture</span><label class="print-tick no-print">Print Ready</label></div>' +
      '<table><tbody class="test-block"><tr class="tick-row no-print"><td>Print Ready</td></tr>' +
      '<tr class="param-row abnormal"><td>Haemoglobin</td><td>L</td></tr><tr class="param-row no-print"><td>Lymphocytes</td></tr>' +
      '<tr class="hide-on-print"><td>hidden</td></tr></tbody></table></section>'
    const clean = cleanPdfContent(html)
    expect(clean).toBe(
      '<section class="category-section"><div class="panel-title"><span>Blood Picture</span></div>' +
        '<table><tbody class="test-block"><tr class="param-row abnormal"><td>Haemoglobin</td><td>L</td></tr></tbody></table></section>',
    )
  })
})

describe('the file name', () => {
  it.each([
    [{ first_name: 'Ravi' }, 42, 0.1234567, 'Ravi_42_123456.pdf'],
    [{ first_name: '' }, 128, 0.004271, 'Document_128_004271.pdf'],
    [null, '', 0, 'Document_case_000000.pdf'],
  ])('%j with case %j is %s', (patient, caseId, random, name) => {
    expect(generatePDFFilename(patient, caseId, () => random)).toBe(name)
  })
})

const hosts: PageHost[] = []
afterAll(async () => {
  for (const host of hosts) {
    await host.stop()
    removeHostFolder(host)
  }
})

describe('the PDF through the shell', () => {
  it('shows the patient box with markup as text, the content and the heights', async () => {
    const root = mkdtempSync(join(tmpdir(), 'ostrel-report-pdf-'))
    const downloads = join(root, 'Downloads')
    mkdirSync(join(root, 'config'), { recursive: true })
    mkdirSync(downloads)
    writeFileSync(join(root, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`)
    hosts.push(await startPageHost({ root }))
    const header = generateHeaderHTMLWithBarcode(row, 77, 'City Lab')
    expect(header).toContain('&lt;b&gt;Ravi&lt;/b&gt;')
    // Straight to the shell: the sanitizer on the way is checked in the browser roads, since
    // DOMPurify under happy-dom mangles tables.
    await shell.createPdf({
      content: cleanPdfContent('<table><tr><td>Haemoglobin</td><td>9.1</td><td>L</td></tr></table>') + PDF_STYLE,
      header, footer: '', fileName: generatePDFFilename(row, 77), bgImage: '', headerHeight: 100, footerHeight: 20,
    })
    const [file] = readdirSync(downloads)
    expect(file).toMatch(/^_b_Ravi__b__77_\d{6}\.pdf$/)
    const text = execFileSync('/usr/bin/pdftotext', ['-layout', join(downloads, file!), '-'], { encoding: 'utf8' })
    expect(text).toContain('<b>Ravi</b> Kumar')
    expect(text).toMatch(/Age \/ Sex\s+:\s+30 Years 4 Days \/ Male/)
    expect(text).toMatch(/Registered On\s+:\s+05\/01\/2026/)
    expect(text).toMatch(/Lab Report On\s+:\s+06\/01\/2026/)
    expect(text).toContain('Dr. Meera Shah & Co')
    expect(text).toContain('City Lab')
    expect(text).toMatch(/Haemoglobin\s+9\.1\s+L/)
  })
})
