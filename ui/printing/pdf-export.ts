// A printed report becomes a PDF file in Downloads through the shell's headless browser. The
// shell renders what it is given as a web page, so stored HTML passes the sanitizer on its
// way out; the page's own fixed style block is added after it (the sanitizer drops styles).
import { h } from 'vue'
import { ElButton, ElMessage } from 'element-plus'
import { errorText, opener, shell, type CreatePdfRequest, type CreateTemplatePdfRequest } from '../core/bridge'
import { sanitizeHtml } from '../core/sanitize'

// `file` is the written PDF's path, on success.
export type PdfNotify = (kind: 'success' | 'error', text: string, file?: string) => void

export const PDF_SUCCESS = 'PDF generated successfully!'
export const PDF_FAILURE = 'PDF creation failed: '

// The success toast stays until closed (or 10 s), long enough to read the path and open its folder.
const toast: PdfNotify = (kind, text, file) => {
  if (kind !== 'success' || !file) return void ElMessage({ type: kind, message: text })
  const openFolder = () => opener.revealItemInDir(file).catch((error) => console.error('Could not open the folder:', error))
  ElMessage({
    type: 'success',
    duration: 10_000,
    showClose: true,
    message: h('span', { class: 'pdf-saved' }, [
      text,
      ' ',
      h(ElButton, { link: true, type: 'primary', 'data-test': 'open-folder', onClick: openFolder }, () => 'Open folder'),
    ]),
  })
}

export interface PdfOptions {
  // A style element of the page's own, added after sanitizing. The shell's page removes every
  // style element inside the content once loaded, so it travels at the end of the header.
  style?: string
  notify?: PdfNotify
}

// The leading number of a height ("28mm", 28, " 12.5 "), limited to 0..100 mm; the default
// when there is none.
export function pdfHeight(value: unknown, fallback: number): number {
  const number = typeof value === 'number' ? value : Number.parseFloat(String(value ?? ''))
  return Number.isFinite(number) ? Math.min(100, Math.max(0, number)) : fallback
}

export function sanitizedPdfRequest(request: CreatePdfRequest, style = ''): CreatePdfRequest {
  return {
    ...request,
    content: sanitizeHtml(request.content),
    header: sanitizeHtml(request.header) + style,
    footer: sanitizeHtml(request.footer),
    headerHeight: pdfHeight(request.headerHeight, 28),
    footerHeight: pdfHeight(request.footerHeight, 20),
  }
}

// The file the shell wrote: it answers "✅ PDF created: <path>".
export function pdfFileOf(answer: unknown): string {
  const marker = 'PDF created: '
  const text = String(answer ?? '')
  const at = text.indexOf(marker)
  return at < 0 ? '' : text.slice(at + marker.length).trim()
}

// The success toast names the file.
export function pdfSuccessText(answer: unknown): string {
  const file = pdfFileOf(answer)
  return file ? `${PDF_SUCCESS} Saved to ${file}` : PDF_SUCCESS
}

async function run(call: () => Promise<string>, notify: PdfNotify): Promise<boolean> {
  try {
    const answer = await call()
    console.info('createpdf:', answer)
    notify('success', pdfSuccessText(answer), pdfFileOf(answer) || undefined)
    return true
  } catch (error) {
    console.error('PDF creation failed:', error)
    notify('error', PDF_FAILURE + errorText(error))
    return false
  }
}

// The laboratory report's PDF (letterhead image and heights); true when the file was written.
export function exportPdf(request: CreatePdfRequest, options: PdfOptions = {}): Promise<boolean> {
  const clean = sanitizedPdfRequest(request, options.style)
  return run(() => shell.createPdf(clean), options.notify ?? toast)
}

// The template reports' PDF (no letterhead of the shell's own).
export function exportTemplatePdf(request: CreateTemplatePdfRequest, options: PdfOptions = {}): Promise<boolean> {
  const clean = {
    ...request,
    content: sanitizeHtml(request.content),
    header: sanitizeHtml(request.header) + (options.style ?? ''),
    footer: sanitizeHtml(request.footer),
  }
  return run(() => shell.createPdfTemplate(clean), options.notify ?? toast)
}
