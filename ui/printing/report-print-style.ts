// The page style of the printed laboratory report (A4, no margin, the letterhead reserves),
// added to the page's own style sheets in the print copy.
export const PRINT_PAGE_STYLE = `<style>
@page { size: A4 portrait; margin: 0; }
html, body { -webkit-print-color-adjust: exact; print-color-adjust: exact; margin: 0; background: transparent; }
#printMe { max-width: 210mm; padding: 0 10mm; background: transparent; font-family: Arial, Helvetica, sans-serif; color: #0f172a; box-sizing: border-box; }
.hide-on-print, .no-print { display: none !important; }
#printMe table { width: 100%; border-collapse: collapse; table-layout: fixed; }
#printMe #content td, #printMe #content th { border: 1px solid #cbd5e1; padding: 1.5px 6px; font-size: 11px; line-height: 1.25; word-break: break-word; overflow-wrap: anywhere; }
#printMe .column-header th { background: #f1f5f9; border-bottom: 1.5px solid #94a3b8; font-weight: bold; text-align: center; }
#printMe .column-header th:first-child { text-align: left; }
#printMe tr { page-break-inside: avoid; break-inside: avoid; }
#printMe .category-section, #printMe .test-block { page-break-inside: auto; break-inside: auto; }
#printMe .column-header th, #printMe .test-cell.strong, #printMe .abnormal .flag-cell, #printMe .abnormal .value-text { font-weight: bold; color: #000; }
#printMe .flag-cell, #printMe .value-cell, #printMe .unit-cell, #printMe .reference-cell { text-align: center; }
#printMe .interpretation-box { border: 1px solid #d9d9d9; padding: 5px 8px; font-size: 10.5px; }
#printMe .page-break-after { page-break-after: always; break-after: page; }
.print-letterhead-layer { display: block !important; position: fixed; top: 0; left: 0; width: 100%; height: 100%; object-fit: cover; z-index: -1; }
.page-header-space { padding-top: var(--header-height); padding-bottom: 2mm; }
.page-footer-space { height: var(--footer-height); }
.patientHeader { page-break-inside: avoid; break-inside: avoid; }
#printMe .report-page-table > thead > tr > td, #printMe .report-page-table > tbody > tr > td, #printMe .report-page-table > tfoot > tr > td { border: none; padding: 0; }
#printMe table.signature-table, #printMe table.signature-table td { border: none !important; }
thead { display: table-header-group; }
tfoot { display: table-footer-group; }
</style>`
