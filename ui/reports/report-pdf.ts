// The laboratory report as a PDF: the printed content cleaned for the shell's page template,
// the patient box with the case's barcode for the page header, and the file name.
import JsBarcode from 'jsbarcode'
import type { Row } from '../core/db'
import { escapeHtml } from '../core/common/escape-html'
import { convertTimeStampToDate } from '../core/common/common'
import { effectiveReportDate } from './report-date'

// Rich-text tables carry fixed heights and vertical spacing that the PDF page would keep.
const STRIPPED = [
  'height', 'min-height', 'max-height', 'line-height', 'margin-top', 'margin-bottom', 'padding-top', 'padding-bottom',
  'mso-line-height-rule', 'mso-line-height-alt', 'mso-margin-top-alt', 'mso-margin-bottom-alt', 'mso-padding-top-alt',
  'mso-padding-bottom-alt', 'mso-height-source', 'mso-height-alt',
]
const TABLE_PARTS = 'table, thead, tbody, tfoot, tr, td, th, table *'
const SPARED = '.signature-table, .signature-table *, .manual-signature-space, .manual-signature-line'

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

// A copy of the report content without style elements and without the vertical sizes inside
// its tables; the signature block keeps its own.
export function cleanPdfContent(html: string): string {
  const holder = document.createElement('div')
  holder.innerHTML = html
  holder.querySelectorAll('style').forEach((node) => node.remove())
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

export const PDF_STYLE = `<style>
body, table, td, th, div, p, span { font-size: 11px; }
table { width: 100%; border-collapse: collapse; border: none; table-layout: fixed; }
table, thead, tbody, tfoot, tr, td, th { height: auto !important; min-height: 0 !important; max-height: none !important; }
tr { page-break-inside: avoid; break-inside: avoid; }
td, th { border: 1px solid #d9d9d9; padding: 2px 6px; white-space: normal; word-break: break-word; overflow-wrap: anywhere; vertical-align: middle; line-height: 1.25; }
.final-result-table { border: 1px solid #cbd5e1; color: #0f172a; }
.final-result-table td, .final-result-table th { border: 1px solid #cbd5e1; }
.final-result-table .no-left-border { border-left: none; }
.final-result-table .no-right-border { border-right: none; }
.package-title { font-size: 13.5px; font-weight: bold; text-transform: uppercase; text-align: center; border-bottom: 1.5px solid #64748b; }
.category-title, .panel-title { font-size: 12.5px; font-weight: bold; text-align: left; border-bottom: 1px solid #94a3b8; }
.test-title { font-size: 11px; font-weight: bold; padding-left: 6px; }
.group-title { font-weight: bold; padding-left: 12px; color: #1e293b; }
.category-section, .test-block { page-break-inside: auto; break-inside: auto; }
.hide-on-print { display: none !important; }
.rich-text, .interpretation { font-size: 10.5px; line-height: 1.25; }
.rich-text p, .interpretation p { margin: 0 0 2px; }
.interpretation-box { border: 1px solid #cbd5e1; border-radius: 3px; background: #f8fafc; }
.grid-header-row th, .grid-header-row td { background: #f1f5f9; border-bottom: 1.5px solid #94a3b8; font-weight: bold; }
.bold-cell, .single-test-name, .flagged, .flag { font-weight: bold; }
.center-cell { text-align: center; }
.flagged, .flag { color: #000; }
.signature-table { width: 100%; border: none; margin-top: 8px; page-break-inside: avoid; break-inside: avoid; }
.signature-table td { border: none; vertical-align: bottom; }
.manual-signature-space { display: flex; align-items: flex-end; margin-bottom: 3px; }
.manual-signature-line { width: 150px; border-bottom: 1.5px solid #2c3e50; margin-bottom: 4px; }
</style>`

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
