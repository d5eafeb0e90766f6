// The template report's DOM work: the Technique rule, the final rendering and its signature
// block, the PDF request's body, header and file name, the report date and the print style;
// and the case search's rows.
import { describe, expect, it } from 'vitest'
import {
  captureCurrentContent, cleanTemplateHtml, convertTechniqueInputsToTextareas, makeInputsEditable, ownFields, generateHeaderHTMLWithBarcode, getPdfFileName, pdfBody, printPageStyle, signatureSectionHtml,
} from './template-report'
import { caseItems, getFromDate, listedCase, quickSearch, sexAndAge, sortedCases } from './template-cases'

const dom = (html: string) => {
  const root = document.createElement('div')
  root.innerHTML = html
  return root
}

describe('the Technique rule', () => {
  it.each([
    ['<strong>Technique:</strong> <input type="text" class="f" size="40" value="AP view" data-x="1"> <input type="text">', 1, 1],
    ['<strong> TECHNIQUE </strong><input type="text">', 1, 0],
    ['<strong>technique :</strong><input type="text">', 1, 0],
    ['<strong>Technique used:</strong><input type="text">', 0, 1],
    ['<strong>Technique:</strong><strong>Findings</strong><input type="text">', 0, 1],
    ['<strong>Technique:</strong><span><input type="text"></span>', 0, 1],
    ['<strong>Technique:</strong><input value="x">', 0, 0],
  ])('%s gives %i technique textarea(s) and %i one-line field(s)', (html, textareas, inputs) => {
    const root = dom(html)
    convertTechniqueInputsToTextareas(root)
    expect(root.querySelectorAll('textarea.technique-textarea')).toHaveLength(textareas)
    expect(root.querySelectorAll('input[type="text"]')).toHaveLength(inputs)
  })

  it('copies the attributes but type, value and size, and keeps the value', () => {
    const root = dom('<strong>Technique:</strong> <input type="text" class="f" size="40" value="AP view" data-x="1">')
    convertTechniqueInputsToTextareas(root)
    const textarea = root.querySelector('textarea')!
    expect(textarea.getAttributeNames().sort()).toEqual(['class', 'data-x', 'rows'])
    expect([textarea.getAttribute('rows'), textarea.value, textarea.textContent, textarea.className]).toEqual(['2', 'AP view', 'AP view', 'f technique-textarea'])
  })
})

describe("the template's own fields", () => {
  const LIBRARY = '<p>Liver:&nbsp;<input type="text" value=""></p><p><strong>Technique:</strong> <input type="text" class="t" value="AP"></p>'
  const PROMPT = '<div><p>Confirm your password to finalise</p><input type="text" style="-webkit-text-security:disc"></div>'
  it.each([
    // [what, copy, which fields (by their order in the copy) are the template's own]
    ['the copy as made from the library', LIBRARY, [true, true]],
    ['values, sizes and states set by entry', '<p>Liver:&nbsp;<input type="text" value="normal" style="width:90px" readonly="true"></p><p><strong>Technique:</strong> <textarea class="t technique-textarea" rows="2">PA</textarea></p>', [true, true]],
    ['a prompt added to the copy', PROMPT + LIBRARY, [false, true, true]],
    ['a second field after the same label', '<p>Liver:&nbsp;<input type="text" value=""><input type="text" value=""></p>', [true, false]],
    ['a field with an attribute the library has not', '<p>Liver:&nbsp;<input type="text" placeholder="Password"></p>', [false]],
    ['text added before a field', '<p>Password, then liver:&nbsp;<input type="text" value=""></p>', [false]],
    ['fields out of the library order', '<p><strong>Technique:</strong> <input type="text" class="t"></p><p>Liver:&nbsp;<input type="text"></p>', [true, false]],
  ])('%s', (_what, copy, own) => {
    const root = dom(copy)
    const found = ownFields(root, LIBRARY)
    expect([...root.querySelectorAll('input, textarea')].map((field) => found.has(field))).toEqual(own)
  })

  it('no field is the own of an item without a library template', () => {
    expect(ownFields(dom(LIBRARY), '').size).toBe(0)
  })

  it('what is typed is kept only in the own fields; any other stays read-only', () => {
    const root = dom(PROMPT + LIBRARY)
    makeInputsEditable(root, LIBRARY)
    const [prompt, liver] = [...root.querySelectorAll('input')]
    expect([prompt!.disabled, liver!.disabled]).toEqual([true, false])
    prompt!.value = 'secret-password'
    liver!.value = 'normal'
    root.querySelector('textarea')!.value = 'PA view'
    const stored = captureCurrentContent(root, LIBRARY)!
    expect(stored).not.toContain('secret-password')
    expect(stored).toContain('value="normal"')
    expect(stored).toContain('PA view')
  })
})

describe('the final rendering', () => {
  const display = { showManualSignatureLine: true, manualSignatureHeight: 0 }

  it('makes fields read-only, textareas plain text and appends the signature', () => {
    const html = cleanTemplateHtml('<p><input type="text" value="12 mm" style="width: 90px"></p><textarea>line 1\nline 2</textarea>', '<div id="sig"></div>')
    const root = dom(html)
    const input = root.querySelector('input')!
    expect(input.getAttribute('readonly')).toBe('true')
    expect(input.style.width).toBe('90px')
    expect(input.style.pointerEvents).toBe('none')
    expect(root.querySelector('span.final-text-value')!.textContent).toBe('line 1\nline 2')
    expect(root.lastElementChild!.id).toBe('sig')
    expect(cleanTemplateHtml('', 'x')).toBe('')
  })

  it.each([
    ['no row', null, null, { image: 0, space: 0, line: 0, text: null }],
    ['a row without image', { signedby: '', signaturetext: '' }, null, { image: 0, space: 70, line: 1, text: 'Dr. [Name]Signature' }],
    ['a row with image', { signedby: 'Dr. <b>Rao</b>', signaturetext: 'MD' }, 'data:image/png;base64,AAAA', { image: 1, space: 0, line: 0, text: 'Dr. <b>Rao</b>MD' }],
  ])('signature block with %s', (_what, row, image, want) => {
    const html = signatureSectionHtml(row, image, display)
    if (!row) return void expect(html).toBe('')
    const root = dom(html)
    expect(root.querySelectorAll('img')).toHaveLength(want.image)
    const space = root.querySelector<HTMLElement>('.manual-signature-space')
    expect(space ? parseInt(space.style.height) : 0).toBe(want.space)
    expect(root.querySelectorAll('.manual-signature-line')).toHaveLength(want.line)
    expect(root.querySelector('.signature-table')!.textContent).toBe(want.text)
    expect(root.querySelectorAll('b')).toHaveLength(0)
  })
})

describe('the PDF request', () => {
  it('makes only the signature table borderless and strips Word row heights elsewhere', () => {
    const body = '<style>p{color:red}</style><table height="40" style="height: 40px; mso-height-source: userset; color: red"><tr style="height:20.5pt;MSO-HEIGHT-ALT:400"><td style="line-height: 2; padding-top: 4px" data-mce-style="x">a</td></tr></table>'
    const signature = signatureSectionHtml({ signedby: 'Dr. A', signaturetext: 'MD' }, null, { showManualSignatureLine: true, manualSignatureHeight: 70 })
    // The sanitizer keeps the block's markup in the browser; this test's DOM drops its divs.
    const root = dom(pdfBody(body + signature))
    const [report, sign] = [...root.querySelectorAll('table')]
    expect(report.getAttribute('style')).toBe('color: red')
    expect(report.hasAttribute('height')).toBe(false)
    expect(root.querySelector('tr')!.hasAttribute('style')).toBe(false)
    expect(root.querySelector('td')!.hasAttribute('style')).toBe(false)
    expect(root.querySelector('td')!.hasAttribute('data-mce-style')).toBe(false)
    expect(sign.getAttribute('style')).toMatch(/border: none !important; border-collapse: collapse !important;$/)
    for (const cell of sign.querySelectorAll('td')) expect(cell.getAttribute('style')).toMatch(/border: none !important;$/)
    expect(root.querySelector('.manual-signature-space')!.getAttribute('style')).toContain('height:70px')
    expect(root.querySelectorAll('style')).toHaveLength(0)
  })

  it('without a signature table, the first block naming a doctor makes its tables borderless', () => {
    const root = dom(pdfBody('<div><table><tr><td>Liver</td></tr></table><p>Dr. Rao</p></div><table><tr><td>x</td></tr></table>'))
    const tables = [...root.querySelectorAll('table')]
    expect(tables[0].getAttribute('style')).toContain('border: none !important')
    expect(tables[1].hasAttribute('style')).toBe(false)
  })

  it.each([
    [{ first_name: "D'Souza  Anne" }, 12, 'DSouza_Anne_12_'],
    [{ first_name: '   ' }, 12, 'patient_12_'],
    [{}, 0, 'patient_7_'],
    [null, 'a/b', 'patient_ab_'],
  ])('file name of %j, case %j', (row, caseId, start) => {
    const name = getPdfFileName(row, caseId, 7)
    expect(name.startsWith(start)).toBe(true)
    expect(name).toMatch(/^[A-Za-z0-9_]+_[A-Za-z0-9_-]+_\d{6}\.pdf$/)
    expect(getPdfFileName(row, caseId, 7, () => 0)).toBe(`${start}100000.pdf`)
    expect(getPdfFileName(row, caseId, 7, () => 0.9999999)).toBe(`${start}999999.pdf`)
  })

  it('escapes the header values and leaves out an empty centre', () => {
    const row = { title: 'Mr.', first_name: '<i>Ravi</i>', last_name: 'K', years: 30, sex: 'Male', case_date: new Date(2026, 0, 2, 10).getTime(), ref_first_name: 'A&B' }
    const root = dom(generateHeaderHTMLWithBarcode(row, 12, '  '))
    expect(root.querySelectorAll('i')).toHaveLength(0)
    expect(root.textContent).toContain('Mr. <i>Ravi</i> K')
    expect(root.textContent).toContain('30 Years  / Male')
    expect(root.textContent).toContain('A&B')
    expect(root.textContent).not.toContain('Lab / Centre')
    expect(dom(generateHeaderHTMLWithBarcode(row, 12, ' Main Lab ')).textContent).toContain('Main Lab')
  })
})

describe('Lab Report On in the PDF header', () => {
  const now = new Date(2026, 11, 15, 9, 30)
  const shown = (row: Record<string, unknown>) => /LabReportOn:(\d\d\/\d\d\/\d{4})/.exec(dom(generateHeaderHTMLWithBarcode(row, 1, '', now.getTime())).textContent!.replace(/\s/g, ''))?.[1]
  it.each([
    ['the report date', { report_date: new Date(2026, 5, 1).getTime(), case_date: new Date(2026, 4, 1).getTime() }, '01/06/2026'],
    ['an earlier day: the case date', { case_date: new Date(2026, 11, 14, 23, 59).getTime() }, '14/12/2026'],
    ['an earlier year, later month', { case_date: new Date(2025, 11, 20).getTime() }, '20/12/2025'],
    ['today: now', { case_date: new Date(2026, 11, 15, 0, 1).getTime() }, '15/12/2026'],
  ])('%s', (_what, row, want) => {
    expect(shown(row)).toBe(want)
  })
})

describe('the print style', () => {
  it('holds the letterhead image only when it is to be printed, and the heights always', () => {
    const withImage = printPageStyle({ headerHeight: '30mm', footerHeight: '15mm', image: 'data:image/png;base64,QUJD' })
    const without = printPageStyle({ headerHeight: '30mm', footerHeight: '15mm', image: null })
    expect(withImage).toContain('url("data:image/png;base64,QUJD")')
    expect(without).not.toContain('url(')
    for (const style of [withImage, without]) expect(style).toMatch(/--header-height: 30mm; --footer-height: 15mm/)
  })
})

describe('the case search rows', () => {
  it.each([
    ['3,5', 'USG A|||#|||USG, with comma', [{ rateid: 3, name: 'USG A' }, { rateid: 5, name: 'USG, with comma' }]],
    ['3, 5,x,0,-1', 'A, B', [{ rateid: 3, name: 'A' }, { rateid: 5, name: 'B' }]],
    ['3,9', 'A', [{ rateid: 3, name: 'A' }, { rateid: 9, name: 'Test 9' }]],
    [null, null, []],
  ])('%j with %j', (ids, names, items) => {
    expect(caseItems(ids, names)).toEqual(items)
  })

  it('sorts by case number, builds the fields and quick-searches them', () => {
    const found = [
      { case_id: 9, case_date: 0, title: '', first_name: 'Asha', last_name: null, sex: 'Female', years: 0, ref_first_name: '  ', rateids: '1', investigations: 'USG PELVIS' },
      { case_id: 1042, case_date: new Date(2026, 0, 5, 14, 7).getTime(), title: 'Mr.', first_name: 'Ravi', last_name: 'Kumar', sex: 'Male', years: 41, ref_first_name: ' Meera ', rateids: '2', investigations: 'X' },
    ]
    const sorted = sortedCases(found)
    const rows = sorted.map(listedCase)
    expect(rows.map((row) => row.regno)).toEqual([1042, 9])
    expect(rows[0]).toMatchObject({ patient: 'Mr. Ravi Kumar', referredBy: 'Meera', dateFormatted: '05/01/2026' })
    expect(rows[0].timeFormatted.toLowerCase()).toMatch(/^02:07\s?pm$/)
    expect(rows[1]).toMatchObject({ patient: 'Asha', referredBy: '', dateFormatted: '' })
    expect(listedCase({ ...found[1], case_date: found[1].case_date / 1000 }), 'a date stored in seconds').toMatchObject({ dateFormatted: '05/01/2026', timeFormatted: '02:07 PM' })
    expect([sexAndAge(rows[0]), sexAndAge(rows[1])]).toEqual(['MALE / 41 Y', 'FEMALE'])
    const regnos = (text: string) => quickSearch(sorted, text).map((row) => row.case_id)
    expect(regnos(' 04 ')).toEqual([1042])
    expect(regnos('pelvis')).toEqual([9])
    expect(regnos('MEERA')).toEqual([1042])
    expect(regnos('mr. ravi')).toEqual([1042])
    expect(regnos('  ')).toEqual([1042, 9])
    expect(listedCase(sorted[0])).toBe(rows[0])
  })

  it('periods end now; this month starts at its first midnight', () => {
    const now = new Date(2026, 2, 1, 0, 0, 5)
    expect(getFromDate('14', now)).toBe(now.getTime() - 336 * 3_600_000)
    expect(getFromDate('30', now)).toBe(now.getTime() - 720 * 3_600_000)
    expect(getFromDate('month', now)).toBe(new Date(2026, 2, 1).getTime())
    expect(getFromDate('all', now)).toBeNull()
  })
})
