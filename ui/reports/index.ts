// What the laboratory reports give the template reports: the patient box, the report date
// rule and the PDF header pieces; and the results writer the test kit books through.
export { default as PatientView } from './PatientView.vue'
export { effectiveReportDate } from './report-date'
export { ageSexText, cleanPdfContent, generateBarcodeHTML } from './report-pdf'
export { finalResults, type ResultEntry } from './resultsMixin'
