// What the laboratory reports give the template reports: the patient box, the report date
// rule and the PDF header pieces.
export { default as PatientView } from './PatientView.vue'
export { effectiveReportDate } from './report-date'
export { ageSexText, cleanPdfContent, generateBarcodeHTML } from './report-pdf'
