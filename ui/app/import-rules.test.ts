// The house rules over the page's imports: the checker against small planted graphs, then the
// real tree.
import { describe, expect, it } from 'vitest'
import { resolve } from 'node:path'
import {
  checkImports, importPaths, readImportGraph, resolveImport, summary, type Breaches, type ImportGraph,
} from './testing/import-graph'

// Imports from one area into another's private files, still to be routed through the target's
// index.ts. The list only shrinks: a new breach fails, and so does a listed one that is gone.
const KNOWN_AREA_BREACHES = [
  'business/BusinessAnalysis.vue -> cases/business-queries.ts',
  'business/CaseByDateComp.vue -> cases/business-queries.ts',
  'business/CaseWiseShow.vue -> patients/referrer-business.ts',
  'business/DailyBusiness.vue -> cases/queries.ts',
  'business/DailyBusiness.vue -> cases/business-queries.ts',
  'business/PaymentAllList.vue -> patients/referrersMixin.ts',
  'business/PaymentAllList.vue -> cases/business-queries.ts',
  'business/PaymentAllList.vue -> cases/money.ts',
  'business/PaymentDateComp.vue -> cases/payment-listing.ts',
  'business/ReferrerBusinessDateWise.vue -> patients/referrer-business.ts',
  'business/ReferrerBusinessPrintPreview.vue -> patients/referrersMixin.ts',
  'business/ReferrerBusinessPrintPreview.vue -> patients/referrer-business.ts',
  'business/activities/RecentActivities.vue -> cases/case-routes.ts',
  'business/activities/activity-db.test.ts -> catalogue/rates/testing.ts',
  'business/activities/activity-db.test.ts -> cases/queries.ts',
  'business/activities/activity-log.ts -> cases/queries.ts',
  'business/business-db.test.ts -> catalogue/rates/testing.ts',
  'business/business-db.test.ts -> cases/casesMixin.ts',
  'business/business-db.test.ts -> cases/queries.ts',
  'business/business-db.test.ts -> patients/referrer-business.ts',
  'business/business.benchmark.test.ts -> cases/queries.ts',
  'business/business.ts -> cases/money.ts',
  'business/dashboard/Dashboard.vue -> cases/case-routes.ts',
  'business/dashboard/PaymentDueWidget.vue -> cases/case-routes.ts',
  'business/dashboard/PaymentDueWidget.vue -> cases/queries.ts',
  'business/dashboard/RecentTransactionsWidget.vue -> cases/case-routes.ts',
  'business/dashboard/RecentTransactionsWidget.vue -> cases/payment-listing.ts',
  'business/dashboard/dashboard-db.test.ts -> catalogue/rates/testing.ts',
  'business/dashboard/dashboard-db.test.ts -> cases/payment-listing.ts',
  'business/dashboard/dashboard.ts -> cases/queries.ts',
  'business/dashboard/dashboard.ts -> cases/money.ts',
  'business/dues/DuePaymentComp.vue -> cases/case-routes.ts',
  'business/dues/DuePaymentComp.vue -> cases/lists/case-lists.ts',
  'business/dues/accept-due.ts -> cases/cancellation.ts',
  'business/dues/dues-db.test.ts -> catalogue/rates/testing.ts',
  'business/dues/dues-db.test.ts -> cases/cancellation.ts',
  'business/dues/dues-db.test.ts -> cases/queries.ts',
  'business/dues/dues-db.test.ts -> cases/writers.ts',
  'business/dues/dues.ts -> cases/queries.ts',
  'business/reconciliation.test.ts -> catalogue/rates/testing.ts',
  'business/reconciliation.test.ts -> cases/business-queries.ts',
  'business/reconciliation.test.ts -> cases/payment-listing.ts',
  'business/reconciliation.test.ts -> cases/queries.ts',
  'business/reconciliation.test.ts -> cases/money.ts',
  'business/reconciliation.test.ts -> patients/referrer-business.ts',
  'business/reports.benchmark.test.ts -> cases/business-queries.ts',
  'business/reports.benchmark.test.ts -> patients/referrer-business.ts',
  'cases/AddNewCaseComp.vue -> patients/patientsMixin.ts',
  'cases/AddNewCaseComp.vue -> patients/referrersMixin.ts',
  'cases/AddNewCaseComp.vue -> patients/PatientComp.vue',
  'cases/AddNewCaseComp.vue -> patients/ReferrerAddNew.vue',
  'cases/PatientOldShow.vue -> patients/patientsMixin.ts',
  'cases/PatientOldShow.vue -> patients/records.ts',
  'cases/TestComp.vue -> catalogue/rates/price-lists.ts',
  'cases/TestComp.vue -> catalogue/rates/test-rates.ts',
  'cases/bill/BillComponent.vue -> patients/deletion-dialogs.ts',
  'cases/bill/CaseActivity.vue -> catalogue/rates/price-lists.ts',
  'cases/bill/CaseActivity.vue -> patients/referrersMixin.ts',
  'cases/bill/bill-logo.ts -> templates/data-url.ts',
  'cases/bill/bill.ts -> patients/patientsMixin.ts',
  'cases/bill/bill.ts -> patients/records.ts',
  'cases/cancellation-db.test.ts -> catalogue/rates/testing.ts',
  'cases/case-list-sums.test.ts -> catalogue/rates/testing.ts',
  'cases/case-saving.ts -> patients/patientsMixin.ts',
  'cases/cases-db.test.ts -> catalogue/rates/testing.ts',
  'cases/cases-db.test.ts -> patients/patientsMixin.ts',
  'cases/lists/CasesComponent.vue -> patients/referrersMixin.ts',
  'cases/new-case-db.test.ts -> catalogue/rates/testing.ts',
  'cases/new-case-db.test.ts -> catalogue/rates/price-lists.ts',
  'cases/new-case.ts -> catalogue/rates/price-lists.ts',
  'cases/reconciliation.test.ts -> catalogue/rates/testing.ts',
  'cases/search/PatientSearchFilter.vue -> patients/deletion-dialogs.ts',
  'cases/search/search-results.ts -> patients/records.ts',
  'cases/writes-under-kills-db.test.ts -> reports/resultsMixin.ts',
  'patients/PatientCaseComponent.vue -> cases/queries.ts',
  'patients/PatientComp.vue -> cases/queries.ts',
  'patients/PatientDetail.vue -> cases/queries.ts',
  'patients/deletion-dialogs.ts -> cases/deletion.ts',
  'patients/patient-directory.ts -> cases/search/search-results.ts',
  'patients/patients-db.test.ts -> catalogue/rates/testing.ts',
  'patients/patients-db.test.ts -> cases/casesMixin.ts',
  'patients/patientsMixin.ts -> cases/deletion.ts',
  'reports/LabReport.vue -> catalogue/ranges/LabTestFields.vue',
  'reports/LabReport.vue -> catalogue/panels/panelsMixin.ts',
  'reports/LabReport.vue -> catalogue/categoriesMixin.ts',
  'reports/LabReport.vue -> cases/queries.ts',
  'reports/PatientView.vue -> cases/writers.ts',
  'reports/ReportPrint.vue -> templates/letterhead.ts',
  'reports/ReportPrint.vue -> templates/signature-display.ts',
  'reports/ReportPrint.vue -> templates/doctor-images.ts',
  'reports/ReportPrint.vue -> templates/signDoctorMixin.ts',
  'reports/ReportPrint.vue -> templates/ImageUploadForm.vue',
  'reports/SearchLabReport.vue -> cases/queries.ts',
  'reports/SearchLabReport.vue -> patients/referrersMixin.ts',
  'reports/TodaysReports.vue -> cases/casesMixin.ts',
  'reports/report-lists.benchmark.test.ts -> cases/queries.ts',
  'reports/report-lists.test.ts -> catalogue/rates/testing.ts',
  'reports/report-lists.test.ts -> cases/casesMixin.ts',
  'reports/report-lists.test.ts -> cases/writers.ts',
  'reports/results-db.test.ts -> catalogue/rates/testing.ts',
  'reports/resultsMixin.ts -> cases/writers.ts',
  'templates/SearchCasesTemplates.vue -> cases/queries.ts',
  'templates/SearchCasesTemplates.vue -> patients/referrersMixin.ts',
  'templates/SearchCasesTemplates.vue -> catalogue/rates/price-lists.ts',
  'templates/TemplateReport.vue -> cases/queries.ts',
  'templates/TemplateReport.vue -> reports/PatientView.vue',
  'templates/TemplateReport.vue -> cases/writers.ts',
  'templates/sign-doctor-db.test.ts -> catalogue/rates/testing.ts',
  'templates/signatures-db.test.ts -> catalogue/rates/testing.ts',
  'templates/template-cases.ts -> cases/queries.ts',
  'templates/template-report.ts -> reports/report-pdf.ts',
  'templates/template-report.ts -> reports/report-date.ts',
  'templates/template-search-db.test.ts -> catalogue/rates/testing.ts',
  'templates/template-search-db.test.ts -> cases/queries.ts',
  'templates/template-search.benchmark.test.ts -> cases/queries.ts',
  'templates/templates-db.test.ts -> catalogue/rates/testing.ts',
]

const graphOf = (edges: Array<[from: string, to: string]>): ImportGraph => {
  const graph: ImportGraph = new Map()
  for (const [from, to] of edges) {
    graph.set(from, [...(graph.get(from) ?? []), to])
    if (!graph.has(to)) graph.set(to, [])
  }
  return graph
}

const clean: Breaches = { coreToArea: [], areaToArea: [], intoTests: [], fileCycles: [], areaCycles: [] }

describe('the import checker', () => {
  // A small program that keeps every rule; each case below plants one import into it.
  const lawful: Array<[string, string]> = [
    ['app/main.ts', 'app/router/routes.ts'],
    ['app/router/routes.ts', 'cases/NewCase.vue'],
    ['app/main.ts', 'core/store/index.ts'],
    ['cases/NewCase.vue', 'cases/money.ts'],
    ['cases/money.ts', 'core/amount.ts'],
    ['cases/NewCase.vue', 'patients/index.ts'],
    ['patients/index.ts', 'patients/records.ts'],
    ['patients/records.ts', 'core/amount.ts'],
    ['core/store/index.ts', 'assets/styles/fonts.css'],
    ['cases/money.test.ts', 'cases/money.ts'],
    ['patients/records.test.ts', 'patients/index.ts'],
    ['cases/writers.test.ts', 'core/db/testing/laboratory.ts'],
    ['core/db/testing/laboratory.ts', 'cases/case-saving.ts'],
  ]

  it.each<[string, Array<[string, string]>, Partial<Breaches>]>([
    ['a lawful program', [], {}],
    ['core importing an area', [['core/layout/TheHeader.vue', 'cases/search/Search.vue']], { coreToArea: ['core/layout/TheHeader.vue -> cases/search/Search.vue'], areaCycles: [['cases', 'core', 'patients']] }],
    ['core importing the app root', [['core/layout/breadcrumbs.ts', 'app/router/routes.ts']], { coreToArea: ['core/layout/breadcrumbs.ts -> app/router/routes.ts'], areaCycles: [['app', 'cases', 'core', 'patients']] }],
    ['a core test importing an area', [['core/store/store.test.ts', 'cases/money.ts']], { coreToArea: ['core/store/store.test.ts -> cases/money.ts'] }],
    ['an area importing another area\'s private file', [['cases/NewCase.vue', 'patients/records.ts']], { areaToArea: ['cases/NewCase.vue -> patients/records.ts'] }],
    ['a test importing another area\'s private file', [['reports/report.test.ts', 'cases/money.ts']], { areaToArea: ['reports/report.test.ts -> cases/money.ts'] }],
    ['an area importing the app root', [['patients/records.ts', 'app/areas.ts']], { areaToArea: ['patients/records.ts -> app/areas.ts'], areaCycles: [['app', 'cases', 'patients']] }],
    ['the program importing the test generator', [['cases/money.ts', 'core/db/testing/laboratory.ts']], { intoTests: ['cases/money.ts -> core/db/testing/laboratory.ts'] }],
    [
      'a cycle among files of one area',
      [['cases/money.ts', 'cases/NewCase.vue']],
      { fileCycles: [['cases/NewCase.vue', 'cases/money.ts']] },
    ],
    [
      'a cycle among areas through their published surfaces',
      [['patients/records.ts', 'cases/index.ts'], ['cases/index.ts', 'cases/NewCase.vue']],
      { fileCycles: [['cases/NewCase.vue', 'cases/index.ts', 'patients/index.ts', 'patients/records.ts']], areaCycles: [['cases', 'patients']] },
    ],
    [
      'a cycle among areas through a test is none: nothing imports a test',
      [['patients/records.test.ts', 'cases/index.ts'], ['cases/index.ts', 'cases/money.ts']],
      {},
    ],
  ])('%s', (_, planted, expected) => {
    expect(checkImports(graphOf([...lawful, ...planted]))).toEqual({ ...clean, ...expected })
  })

  it('leaves tolerated breaches out of the area graph, so one listed breach is not also a cycle', () => {
    const graph = graphOf([...lawful, ['patients/records.ts', 'cases/money.ts']])
    expect(checkImports(graph).areaCycles).toEqual([['cases', 'patients']])
    expect(checkImports(graph, new Set(['patients/records.ts -> cases/money.ts'])).areaCycles).toEqual([])
  })

  it('reads every form of import and no commented one', () => {
    const source = `<script setup lang="ts">
import { a,
  b } from './multi'
import type { T } from "../types"
import Plain from '@/core/plain.vue'
const accept = 'image/*'
import Later from './after-a-glob'
import './side-effect.css'
export { c } from './re-export'
export * from './everything'
const Page = () => import('../lazy/Page.vue')
// Add a page as \`name: () => import('./not-this')\`
/* import { gone } from './not-this-either' */
import { ref } from 'vue'
</script>
<!-- import('./nor-this') -->`
    expect(importPaths(source).sort()).toEqual(
      ['../lazy/Page.vue', '../types', './after-a-glob', './everything', './multi', './re-export', './side-effect.css', '@/core/plain.vue', 'vue'].sort(),
    )
  })

  const files = new Set(['cases/money.ts', 'cases/Bill.vue', 'cases/lists/index.ts', 'core/amount.ts', 'assets/logo.svg'])
  it.each([
    ['cases/Bill.vue', './money', 'cases/money.ts'],
    ['cases/lists/List.vue', '../Bill.vue', 'cases/Bill.vue'],
    ['cases/Bill.vue', './Bill', 'cases/Bill.vue'],
    ['cases/Bill.vue', './lists', 'cases/lists/index.ts'],
    ['business/x.ts', '@/core/amount', 'core/amount.ts'],
    ['cases/Bill.vue', '../assets/logo.svg?url', 'assets/logo.svg'],
    ['cases/Bill.vue', 'element-plus', null],
    ['cases/Bill.vue', './missing', null],
    ['vite.config.ts', '../outside', null],
  ])('from %s, %s names %s', (from, named, path) => {
    expect(resolveImport(from, named, (p) => files.has(p))).toBe(path)
  })
})

describe('the page tree', () => {
  const graph = readImportGraph(resolve(__dirname, '..'))
  const breaches = checkImports(graph, new Set(KNOWN_AREA_BREACHES))
  const counts = summary(breaches)

  it('is read whole: the start-up file reaches the router, the database and the app\'s hand-over', () => {
    expect(graph.get('app/main.ts')).toEqual(expect.arrayContaining(['app/router/index.ts', 'core/db/index.ts', 'app/areas.ts', 'app/App.vue']))
    expect(graph.get('app/router/routes.ts')).toContain('cases/NewCase.vue')
  })

  it('keeps core below every area and the program free of file cycles and test code', () => {
    expect(breaches.coreToArea, counts).toEqual([])
    expect(breaches.intoTests, counts).toEqual([])
    expect(breaches.fileCycles, counts).toEqual([])
  })

  it('has no area breach beyond the known list, and every listed one still occurs', () => {
    const found = new Set(breaches.areaToArea)
    expect(breaches.areaToArea.filter((edge) => !KNOWN_AREA_BREACHES.includes(edge)), `new area breaches (${counts})`).toEqual([])
    expect(KNOWN_AREA_BREACHES.filter((edge) => !found.has(edge)), `gone from the tree: remove from the list (${counts})`).toEqual([])
  })

  it('has no cycle among areas beside the known breaches', () => {
    expect(breaches.areaCycles, counts).toEqual([])
  })
})
