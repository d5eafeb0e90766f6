// The laboratory report as a PDF: the printed content cleaned for the shell's page template,
// the patient box with the case's barcode for the page header, and the file name.
import JsBarcode from 'jsbarcode'
import type { Row } from '../core/db'
import { escapeHtml } from '../core/common/escape-html'
import { convertTimeStampToDate } from '../core/common/common'
import { effectiveReportDate } from './report-date'
import { PRINT_FLOW_RULES } from '../core/print-directive'

// Rich-text tables carry fixed heights and vertical spacing that the PDF page would keep.
const STRIPPED = [
  'height', 'min-height', 'max-height', 'line-height', 'margin-top', 'margin-bottom', 'padding-top', 'padding-bottom',
  'mso-line-height-rule', 'mso-line-height-alt', 'mso-margin-top-alt', 'mso-margin-bottom-alt', 'mso-padding-top-alt',
  'mso-padding-bottom-alt', 'mso-height-source', 'mso-height-alt',
]
const TABLE_PARTS = 'table, thead, tbody, tfoot, tr, td, th, table *'
const SPARED = '.signature-table, .signature-table *, .manual-signature-space, .manual-signature-line'
// What print leaves out (unticked panels and tests, empty rows, the ticks themselves).
const NOT_PRINTED = '.no-print, .hide-on-print'

function withoutDeclarations(style: string): string {
  return style
    .split(';')
    .map((declaration) => declaration.trim())
    .filter((declaration) => {
      const name = declaration.split(':')[0]?.trim().toLowerCase()
      return declaration !== '' && !STRIPPED.includes(name)
    })
    .join('; ')
}

// A copy of the report content without style elements, without what print leaves out, and
// without the vertical sizes inside its tables; the signature block keeps its own.
export function cleanPdfContent(html: string): string {
  const holder = document.createElement('div')
  holder.innerHTML = html
  holder.querySelectorAll(`style, ${NOT_PRINTED}`).forEach((node) => node.remove())
  for (const element of holder.querySelectorAll<HTMLElement>(TABLE_PARTS)) {
    if (element.matches(SPARED)) continue
    const style = element.getAttribute('style')
    if (style !== null) {
      const kept = withoutDeclarations(style)
      if (kept) element.setAttribute('style', kept)
      else element.removeAttribute('style')
    }
    element.removeAttribute('data-mce-style')
    element.removeAttribute('height')
  }
  return holder.innerHTML
}

// Drawn with the grid's own classes: the shell's page template carries none of the page's
// style sheets. The shell places the content in `.page-content`; the header keeps its own look.
export const PDF_STYLE = `<style>
.page-content table, .page-content td, .page-content th, .page-content div, .page-content p, .page-content span { font-size: 11px; }
.page-content table { width: 100%; border-collapse: collapse; border: none; table-layout: fixed; }
.page-content table, .page-content thead, .page-content tbody, .page-content tfoot, .page-content tr, .page-content td, .page-content th { height: auto !important; min-height: 0 !important; max-height: none !important; }
.page-content tr { page-break-inside: avoid; break-inside: avoid; }
.page-content td, .page-content th { border: 1px solid #d9d9d9; padding: 2px 6px; white-space: normal; word-break: break-word; overflow-wrap: anywhere; vertical-align: middle; line-height: 1.25; }
.page-content .grid-table { border: 1px solid #cbd5e1; color: #0f172a; }
.page-content .grid-table td, .page-content .grid-table th { border: 1px solid #cbd5e1; }
.page-content .grid-table .no-left-border { border-left: none; }
.page-content .grid-table .no-right-border { border-right: none; }
.page-content .package-title { font-size: 13.5px; font-weight: bold; text-transform: uppercase; text-align: center; border-bottom: 1.5px solid #64748b; margin: 6px 0 3px; }
.page-content .category-title, .page-content .panel-title { font-size: 12.5px; font-weight: bold; text-align: left; border-bottom: 1px solid #94a3b8; margin: 6px 0 3px; }
.page-content .panel-title .panel-name { font-size: 12.5px; }
.page-content .test-title td { font-size: 11px; font-weight: bold; padding-left: 6px; }
.page-content .group-heading td { font-weight: bold; padding-left: 12px; color: #1e293b; }
.page-content .category-section, .page-content .test-block { page-break-inside: auto; break-inside: auto; }
.page-content .hide-on-print { display: none !important; }
.page-content .document-value, .page-content .interpretation-box { font-size: 10.5px; line-height: 1.25; }
.page-content .document-value *, .page-content .interpretation-box * { font-size: 10.5px; }
.page-content .document-value p, .page-content .interpretation-box p { margin: 0 0 2px; }
.page-content .interpretation-box { border: 1px solid #cbd5e1; border-radius: 3px; background: #f8fafc; padding: 3px 6px; }
.page-content .interpretation-label { font-weight: bold; margin: 4px 0 2px; }
.page-content .column-header th { background: #f1f5f9; border-bottom: 1.5px solid #94a3b8; font-weight: bold; text-align: center; }
.page-content .column-header th:first-child { text-align: left; }
.page-content .test-cell.strong { font-weight: bold; }
.page-content .test-cell.indented { padding-left: 20px; }
.page-content .flag-cell, .page-content .value-cell, .page-content .unit-cell, .page-content .reference-cell { text-align: center; }
.page-content .abnormal .flag-cell, .page-content .abnormal .value-text { font-weight: bold; color: #000; }
.page-content .calc-row td { font-style: italic; }
.page-content .signature-table { width: 100%; border: none; margin-top: 8px; page-break-inside: avoid; break-inside: avoid; }
.page-content .signature-table td { border: none; vertical-align: bottom; width: 50%; }
.page-content .signature-left { text-align: left; }
.page-content .signature-right { text-align: right; }
.page-content .signature-image-box { min-height: 55px; margin-bottom: 3px; }
.page-content .signature-image { width: 110px; height: 55px; object-fit: contain; }
.page-content .manual-signature-space { display: flex; flex-direction: column; justify-content: flex-end; margin-bottom: 3px; }
.page-content .signature-right .manual-signature-space { align-items: flex-end; }
.page-content .manual-signature-line { width: 150px; border-bottom: 1.5px solid #2c3e50; margin-bottom: 4px; }
.page-content .signature-name { font-weight: bold; font-size: 12px; color: #2c3e50; }
.page-content .signature-degree { font-size: 10.5px; color: #606266; }
${PRINT_FLOW_RULES}
</style>`

// The shell's clean-up strips inline heights from everything inside a table, the signature
// block's blank space too, so its height travels as a rule of the style block.
export function pdfStyle(signatureSpacePx: number): string {
  const space = `.page-content .manual-signature-space { height: ${Math.max(0, Number(signatureSpacePx) || 0)}px !important; }\n`
  return PDF_STYLE.replace('</style>', `${space}</style>`)
}

// A CODE128 image of the value (a PNG data URL), or empty text for an empty value.
export function generateBarcodeHTML(value: unknown): string {
  const text = String(value ?? '').trim()
  if (!text) return ''
  try {
    const canvas = document.createElement('canvas')
    JsBarcode(canvas, text, { format: 'CODE128', lineColor: '#000000', width: 2, height: 30, margin: 2, displayValue: false })
    return `<img src="${canvas.toDataURL('image/png')}" alt="barcode" style="display:block;margin:0 auto;max-width:100%;height:32px;object-fit:contain;">`
  } catch (error) {
    console.error('Barcode could not be drawn:', error)
    return ''
  }
}

const join = (...parts: unknown[]) => parts.map((part) => String(part ?? '')).join(' ')

export function ageSexText(row: Row): string {
  const years = Number(row.years) > 0 ? `${row.years} Years ` : ''
  const months = Number(row.months) > 0 ? `${row.months} Months ` : ''
  const days = Number(row.days) > 0 ? `${row.days} Days` : ''
  return `${years}${months}${days} / ${row.sex ?? ''}`
}

function line(label: string, value: string, labelWidth: number, bold = false): string {
  const shown = bold ? `<b>${value}</b>` : value
  const cell = 'border:none;padding:0;vertical-align:top;line-height:1.35;'
  return (
    `<tr><td style="${cell}width:${labelWidth}px;font-weight:bold;color:#334155;white-space:nowrap;">${label}</td>` +
    `<td style="${cell}width:12px;font-weight:bold;text-align:center;">:</td>` +
    `<td style="${cell}overflow-wrap:anywhere;">${shown}</td></tr>`
  )
}

const lines = (rows: string[]) =>
  `<table style="width:100%;border-collapse:collapse;table-layout:fixed;border:none;">${rows.join('')}</table>`

// The patient box of the PDF's page header; every value is escaped.
export function generateHeaderHTMLWithBarcode(row: Row, caseId: unknown, labName: string, now = Date.now()): string {
  const cell = 'padding:5px 8px;vertical-align:top;border:none;'
  const left = lines([
    line('Patient Name', escapeHtml(join(row.title, row.first_name, row.last_name)), 88, true),
    line('Age / Sex', escapeHtml(ageSexText(row)), 88),
    line('Reg. No', escapeHtml(caseId), 88),
  ])
  const middle = lines([
    line('Registered On', escapeHtml(convertTimeStampToDate(row.case_date as number)), 92),
    line('Lab Report On', escapeHtml(convertTimeStampToDate(effectiveReportDate(row, now))), 92),
    line('Referred By', escapeHtml(join(row.ref_title, row.ref_first_name, row.ref_last_name)), 92),
    labName.trim() ? line('Lab / Centre', escapeHtml(labName.trim()), 92) : '',
  ])
  const barcode = generateBarcodeHTML(caseId) || '<div style="height:36px;"></div>'
  return (
    `<div style="border:1px solid #94a3b8;border-radius:3px;background:#f8fafc;color:#0f172a;font-size:11.5px;margin:2px 0 4px;">` +
    `<table style="width:100%;border-collapse:collapse;table-layout:fixed;border:none;"><tr>` +
    `<td style="width:40%;border-right:1px solid #cbd5e1;${cell}">${left}</td>` +
    `<td style="width:38%;border-right:1px solid #cbd5e1;${cell}">${middle}</td>` +
    `<td style="width:22%;background:#fff;padding:5px 8px;border:none;text-align:center;vertical-align:middle;">${barcode}</td>` +
    `</tr></table></div>`
  )
}

export function generateRandomNumbers(random: () => number = Math.random): string {
  return String(Math.floor(random() * 1_000_000)).padStart(6, '0')
}

export function generatePDFFilename(row: Row | null | undefined, caseId: unknown, random: () => number = Math.random): string {
  const first = String(row?.first_name ?? '') || 'Document'
  const id = caseId === null || caseId === undefined || caseId === '' || caseId === 0 ? 'case' : String(caseId)
  return `${first}_${id}_${generateRandomNumbers(random)}.pdf`
}
