// What the printing area gives the bill, the reports and the templates: the letterhead, the PDF
// export, the printed report's page style, the bill logo, the signing doctors' images and
// signature display, and image data URLs.
export { deleteBillLogo, readBillLogo, saveBillLogo } from './bill-logo'
export { dataUrl } from './data-url'
export {
  checkAndLoadExistingImages, deleteFromAppDataDir, isImagePreview, PLACEHOLDER_PICTURE, saveToAppDataDir, type Side,
} from './doctor-images'
export { createLetterheadReader, errorMessage, initialLetterheadState } from './letterhead'
export { exportPdf, exportTemplatePdf } from './pdf-export'
export { PRINT_PAGE_STYLE } from './report-print-style'
export { defaultSignatureDisplay, loadDisplaySettings, saveDisplaySettings, SIGNATURE_DISPLAY_KEYS } from './signature-display'
