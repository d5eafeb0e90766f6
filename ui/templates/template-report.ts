// The template report's work on the case copy: the editable fields, the Technique textarea,
// sizing, capture, the final rendering with the department's signature block, and the
// request of the PDF (body, header, file name). Pure DOM work, no database.
import { escapeHtml } from '../core/common/escape-html'
import { convertTimeStampToDate } from '../core/common/common'
import type { Row } from '../core/db'
import { PRINT_FLOW_RULES } from '../core/print-directive'
import { sanitizeHtml } from '../core/sanitize'
import { ageSexText, cleanPdfContent, effectiveReportDate, generateBarcodeHTML } from '@/reports'

export const TEXT_INPUTS = 'input[type="text" i]'

// ---- Entry mode ------------------------------------------------------------------------------

const isTextInput = (node: Node | null): node is HTMLInputElement =>
  node instanceof HTMLElement && node.tagName === 'INPUT' && (node.getAttribute('type') ?? '').toLowerCase() === 'text'

// A bold "Technique" label (any letter case, one colon, blanks around) turns the first one-line
// field among its own following siblings, before the next bold label, into a two-row textarea.
export function convertTechniqueInputsToTextareas(root: ParentNode): void {
  for (const label of [...root.querySelectorAll('strong')]) {
    if ((label.textContent ?? '').replace(':', '').trim().toLowerCase() !== 'technique') continue
    for (let node = label.nextSibling; node; node = node.nextSibling) {
      if (node instanceof HTMLElement && node.tagName === 'STRONG') break
      if (!isTextInput(node)) continue
      const textarea = node.ownerDocument.createElement('textarea')
      for (const attribute of [...node.attributes]) {
        if (!['type', 'value', 'size'].includes(attribute.name)) textarea.setAttribute(attribute.name, attribute.value)
      }
      textarea.rows = 2
      const value = node.value || node.getAttribute('value') || ''
      textarea.textContent = value
      textarea.value = value
      textarea.classList.add('technique-textarea')
      node.replaceWith(textarea)
      break
    }
  }
}

export function resizeTextarea(textarea: HTMLTextAreaElement): void {
  textarea.style.height = 'auto'
  textarea.style.overflowY = 'hidden'
  textarea.style.height = `${Math.max(textarea.scrollHeight, 60)}px`
}

let measuring: CanvasRenderingContext2D | null | undefined

function textWidth(text: string, font: string): number {
  if (measuring === undefined) {
    try {
      measuring = document.createElement('canvas').getContext('2d')
    } catch {
      measuring = null
    }
  }
  if (!measuring) return 0
  measuring.font = font
  return measuring.measureText(text).width
}

export function resizeTextInput(input: HTMLInputElement): void {
  const style = getComputedStyle(input)
  const px = (value: string) => parseFloat(value) || 0
  const font = style.font || `${style.fontSize} ${style.fontFamily}`
  const width =
    textWidth(input.value || input.placeholder || '', font) +
    px(style.paddingLeft) + px(style.paddingRight) + px(style.borderLeftWidth) + px(style.borderRightWidth) + 12
  input.style.boxSizing = 'border-box'
  input.style.minWidth = '80px'
  input.style.maxWidth = '100%'
  input.style.width = `${Math.max(Math.ceil(width), 80)}px`
}

export function resizeField(field: Element): void {
  if (field instanceof HTMLTextAreaElement) resizeTextarea(field)
  else if (isTextInput(field)) resizeTextInput(field)
}

// ---- The template's own fields ------------------------------------------------------------------
// A case copy starts as the library's template of its item; a field in it that the library's
// template does not hold was added to the copy from elsewhere, and might ask for what does not
// belong in a report (a password, say). A field is the template's own when the library's
// template holds the same field (tag and attributes, less what entry itself changes) after the
// same text (back to the field before it), met in the same order.

const FIELDS = `${TEXT_INPUTS}, textarea`
// Set by entry mode and typing: the value, the size, the state, the Technique field's form.
const SET_BY_ENTRY = new Set(['value', 'style', 'readonly', 'disabled', 'size', 'rows', 'type'])

function textBefore(field: Element): string {
  let text = ''
  for (let node = field.previousSibling; node && !(node instanceof Element && node.matches(FIELDS)); node = node.previousSibling) {
    text = (node.textContent ?? '') + text
  }
  return text.replace(/\s+/g, ' ').trim()
}

function fieldSignature(field: Element): string {
  // A Technique textarea is the one-line field it was made from.
  const technique = field.tagName === 'TEXTAREA' && field.classList.contains('technique-textarea')
  const tag = technique ? 'input' : field.tagName.toLowerCase()
  const classes = [...field.classList].filter((name) => name !== 'technique-textarea').sort().join(' ')
  const attributes = [...field.attributes]
    .filter((attribute) => !SET_BY_ENTRY.has(attribute.name) && attribute.name !== 'class')
    .map((attribute) => `${attribute.name}=${attribute.value}`)
    .sort()
  return JSON.stringify([tag, classes, attributes, textBefore(field)])
}

export function ownFields(copy: ParentNode, libraryTemplate: string): Set<Element> {
  const library = document.createElement('div')
  library.innerHTML = sanitizeHtml(libraryTemplate)
  const wanted = [...library.querySelectorAll(FIELDS)].map(fieldSignature)
  const own = new Set<Element>()
  let next = 0
  for (const field of copy.querySelectorAll(FIELDS)) {
    const at = wanted.indexOf(fieldSignature(field), next)
    if (at < 0) continue
    own.add(field)
    next = at + 1
  }
  return own
}

// The fields ready for typing; a field that is not the template's own stays read-only.
export function makeInputsEditable(container: HTMLElement | null, libraryTemplate: string): void {
  if (!container) return
  convertTechniqueInputsToTextareas(container)
  const own = ownFields(container, libraryTemplate)
  for (const field of container.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>(FIELDS)) {
    if (!own.has(field)) {
      field.setAttribute('readonly', 'true')
      field.setAttribute('disabled', 'true')
      continue
    }
    field.removeAttribute('readonly')
    field.removeAttribute('disabled')
    field.addEventListener('input', () => resizeField(field))
    field.addEventListener('change', () => resizeField(field))
    resizeField(field)
  }
}

// Typed values go into the markup, only those of the template's own fields: a one-line
// field's value attribute, a textarea's text. Any other field keeps what the copy held.
export function captureCurrentContent(container: HTMLElement | null, libraryTemplate: string): string | null {
  if (!container) {
    console.warn('captureCurrentContent: the entry view is not shown')
    return null
  }
  const own = ownFields(container, libraryTemplate)
  for (const input of container.querySelectorAll<HTMLInputElement>(TEXT_INPUTS)) {
    if (own.has(input)) input.setAttribute('value', input.value)
  }
  for (const textarea of container.querySelectorAll('textarea')) {
    if (own.has(textarea)) textarea.textContent = textarea.value
  }
  return container.innerHTML
}

// ---- Final rendering -------------------------------------------------------------------------

export interface SignatureDisplay {
  showManualSignatureLine: boolean
  manualSignatureHeight: number
}

// The department's signature block; none without a signature row.
export function signatureSectionHtml(row: Row | null, image: string | null, display: SignatureDisplay): string {
  if (!row) return ''
  const signedBy = escapeHtml(row.signedby || 'Dr. [Name]')
  const text = escapeHtml(row.signaturetext || 'Signature')
  const height = Number(display.manualSignatureHeight) || 70
  const mark = image
    ? `<img src="${escapeHtml(image)}" alt="Signature" style="max-width:150px;max-height:70px;display:block;margin-left:auto;margin-bottom:10px;">`
    : `<div class="manual-signature-space" style="height:${height}px;margin-bottom:8px;display:flex;align-items:flex-end;justify-content:flex-end;">${
        display.showManualSignatureLine ? '<div class="manual-signature-line" style="width:160px;border-top:1.5px solid #2c3e50;margin-bottom:6px;"></div>' : ''
      }</div>`
  return (
    '<div class="signature-section avoid-break" style="margin-top:40px;page-break-inside:avoid;break-inside:avoid;">' +
    '<table class="signature-table" style="width:100%;border:none;border-collapse:collapse;"><tbody><tr>' +
    '<td style="width:50%;border:none;"></td>' +
    '<td style="width:50%;border:none;text-align:right;padding:20px 0;">' +
    `<div style="display:inline-block;text-align:right;min-width:200px;">${mark}` +
    `<div style="text-align:right;padding-top:5px;margin-top:5px;"><div style="font-weight:bold;font-size:11pt;margin-bottom:3px;">${signedBy}</div>` +
    `<div style="font-size:10pt;color:#666;white-space:pre-line;">${text}</div></div>` +
    '</div></td></tr></tbody></table></div>'
  )
}

// Read-only fields, textareas as text, then the signature block.
export function cleanTemplateHtml(html: string, signature: string): string {
  if (!html) return ''
  const root = document.createElement('div')
  root.innerHTML = sanitizeHtml(html)
  for (const input of root.querySelectorAll<HTMLInputElement>(TEXT_INPUTS)) {
    const width = input.style.width || 'auto'
    input.setAttribute('readonly', 'true')
    input.style.cssText +=
      ';padding:4px 8px;border:1px solid #ddd;border-radius:3px;background-color:#f5f5f5;font-family:inherit;font-size:inherit;' +
      `pointer-events:none;cursor:default;width:${width};display:inline-block;`
  }
  for (const textarea of [...root.querySelectorAll('textarea')]) {
    const span = document.createElement('span')
    span.className = 'final-text-value'
    // Inline too: the PDF's page has none of this page's styles, and line breaks must stay.
    span.style.whiteSpace = 'pre-wrap'
    span.textContent = textarea.value || textarea.textContent || ''
    textarea.replaceWith(span)
  }
  return root.innerHTML + signature
}

// ---- The PDF -----------------------------------------------------------------------

const joined = (...parts: unknown[]) => parts.map((part) => String(part ?? '')).join(' ').replace(/\s+/g, ' ').trim()

function headerLine(label: string, value: string): string {
  return (
    '<div style="display:flex;align-items:baseline;margin:3px 0;line-height:1.35;">' +
    `<span style="width:92px;flex:0 0 92px;font-weight:bold;white-space:nowrap;">${label}</span>` +
    '<span style="width:12px;flex:0 0 12px;font-weight:bold;text-align:center;">:</span>' +
    `<span style="flex:1;">${value}</span></div>`
  )
}

// The patient box of the PDF, with its barcode (an <img alt="barcode">, or empty).
export function generateHeaderHTMLWithBarcode(row: Row | null | undefined, caseId: unknown, centreName: string, now = Date.now()): string {
  const r = row ?? {}
  const centre = String(centreName ?? '').trim()
  const cell = 'padding:8px 10px;vertical-align:top;'
  const left = [
    headerLine('Patient Name', `<b>${escapeHtml([r.title, r.first_name, r.last_name].map((p) => String(p ?? '')).join(' '))}</b>`),
    headerLine('Age / Sex', escapeHtml(ageSexText(r))),
    headerLine('Reg. No', escapeHtml(caseId)),
  ]
  const middle = [
    headerLine('Registered On', escapeHtml(convertTimeStampToDate(r.case_date as number))),
    headerLine('Lab Report On', escapeHtml(convertTimeStampToDate(effectiveReportDate(r, now)))),
    headerLine('Referred By', escapeHtml(joined(r.ref_title, r.ref_first_name, r.ref_last_name))),
    ...(centre ? [headerLine('Lab / Centre', escapeHtml(centre))] : []),
  ]
  return (
    '<table style="width:100%;border:1px solid #000;border-collapse:collapse;background:#fff;font-size:10pt;"><tr>' +
    `<td style="width:40%;border-right:1px solid #000;${cell}">${left.join('')}</td>` +
    `<td style="width:38%;border-right:1px solid #000;${cell}text-align:left;">${middle.join('')}</td>` +
    `<td style="width:22%;padding:8px 10px;vertical-align:middle;text-align:center;">${generateBarcodeHTML(caseId)}</td>` +
    '</tr></table>'
  )
}

export function getPdfFileName(row: Row | null | undefined, caseId: unknown, storeCaseId: unknown, random: () => number = Math.random): string {
  const name = String(row?.first_name || 'patient').trim().replace(/\s+/g, '_').replace(/[^A-Za-z0-9_]/g, '') || 'patient'
  const casePart = String(caseId || storeCaseId || 'case').replace(/[^A-Za-z0-9_-]/g, '')
  const draw = 100000 + Math.floor(random() * 900000)
  return `${name}_${casePart}_${draw}.pdf`
}

// Added after the sanitizer (which drops style elements) by the PDF export.
export const PDF_OVERRIDE_STYLE = `<style data-pdf-override="1">
table { width: 100% !important; border-collapse: collapse !important; table-layout: auto !important; }
table, thead, tbody, tfoot, tr, th, td { height: auto !important; min-height: 0 !important; max-height: none !important; }
tr { page-break-inside: avoid !important; break-inside: avoid !important; }
td, th { white-space: normal !important; word-break: break-word !important; overflow-wrap: anywhere !important; vertical-align: top !important; line-height: 1.35 !important; font-size: 12px !important; }
p, table, table *, textarea, input[type="text"] { font-size: 12px !important; }
td *, th * { max-height: none !important; }
table.signature-table, table.signature-table * { border: none !important; outline: none !important; box-shadow: none !important; }
table.signature-table { border-collapse: collapse !important; }
${PRINT_FLOW_RULES}
</style>`

const appendStyle = (element: Element, declarations: string) => {
  const own = (element.getAttribute('style') ?? '').trim().replace(/;*$/, '')
  element.setAttribute('style', own ? `${own}; ${declarations}` : declarations)
}

function borderless(table: Element): void {
  appendStyle(table, 'border: none !important; border-collapse: collapse !important;')
  for (const cell of table.querySelectorAll('td, th')) appendStyle(cell, 'border: none !important;')
}

const SIGNATURE_WORDS = ['signature', 'signed by', 'dr.', 'doctor']

// The report body of the PDF request from the report container's inner HTML: the signature
// block borderless (else every table of the first block naming a doctor), no style elements,
// no vertical sizes inside tables. The export sanitizes it and adds PDF_OVERRIDE_STYLE.
export function pdfBody(html: string): string {
  const root = document.createElement('div')
  root.innerHTML = html
  const signatureTables = [...root.querySelectorAll('table.signature-table')]
  if (signatureTables.length > 0) {
    signatureTables.forEach(borderless)
  } else {
    const holder = [...root.querySelectorAll('div, section, article')].find((element) => {
      const text = (element.textContent ?? '').trim().toLowerCase()
      return SIGNATURE_WORDS.some((word) => text.includes(word))
    })
    holder?.querySelectorAll('table').forEach(borderless)
  }
  return cleanPdfContent(root.innerHTML)
}

// ---- Printing --------------------------------------------------------------------------------

export interface PrintLayout {
  headerHeight: string // "28mm"
  footerHeight: string
  // The letterhead's data URL, only when it is to be printed.
  image: string | null
}

export function printPageStyle(layout: PrintLayout): string {
  const background = layout.image ? `url("${layout.image.replace(/["\\\n]/g, '')}")` : 'none'
  return `@media print {
  @page { size: A4 portrait; margin: 0 !important; }
  html, body { margin: 0 !important; padding: 0 !important; -webkit-print-color-adjust: exact !important; print-color-adjust: exact !important; }
  *, *::before, *::after { box-sizing: border-box !important; }
  #print-root { position: relative !important; padding: 0 10mm !important; width: 100% !important; max-width: 210mm !important; margin: 0 auto !important; overflow: visible !important;
    --header-height: ${layout.headerHeight}; --footer-height: ${layout.footerHeight}; }
  .print-letterhead { display: block !important; position: fixed !important; inset: 0 !important; z-index: -1 !important; width: 100% !important; height: 100% !important;
    background-image: ${background} !important; background-position: top center !important; background-size: cover !important; background-repeat: no-repeat !important; }
  .print-table { width: 100% !important; border-collapse: collapse !important; }
  .print-table > thead { display: table-header-group !important; }
  .print-table > tfoot { display: table-footer-group !important; }
  .print-header-space { height: var(--header-height) !important; margin-top: var(--header-height) !important; vertical-align: bottom !important; padding: 0 10mm !important; }
  .print-footer-space { height: var(--footer-height) !important; }
  #content { padding: 0 !important; border: none !important; }
  #content table { border-collapse: collapse !important; width: 100% !important; table-layout: fixed !important; page-break-inside: auto !important; }
  #content tr { page-break-inside: avoid !important; break-inside: avoid !important; }
  #content td, #content th { padding: 4px 6px !important; font-size: 12px !important; word-wrap: break-word !important; white-space: normal !important; }
  #content img { max-width: 100% !important; height: auto !important; }
  body { font-size: 11pt !important; }
  h1 { font-size: 18pt !important; } h2 { font-size: 16pt !important; } h3 { font-size: 14pt !important; } h4 { font-size: 12pt !important; } h5, h6 { font-size: 11pt !important; }
  h2, h3, h4, h5, h6 { color: #000 !important; margin: 8px 0 4px !important; page-break-after: avoid !important; break-after: avoid !important; }
  p { font-size: 12px !important; margin: 4px 0 !important; page-break-inside: avoid !important; break-inside: avoid !important; }
  #content input[type="text" i] { display: inline-block !important; border: 1px solid #000 !important; background: transparent !important; font-size: 12px !important; font-family: inherit !important; padding: 2px 4px !important; }
  .final-text-value { white-space: pre-wrap !important; }
  .hide-on-print, .no-print { display: none !important; }
  .page-break { page-break-before: always !important; break-before: page !important; }
  .avoid-break { page-break-inside: avoid !important; break-inside: avoid !important; }
}`
}
