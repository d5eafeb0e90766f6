// Every page of the program: path, name, page, properties, access rule and breadcrumb trail.
import type { Component } from 'vue'
import type { RouteLocationNormalized, RouteRecordRaw } from 'vue-router'
import type { PermissionFlag } from '../../core/users/users'
import type { BreadcrumbItem } from '../../core/router/meta'

// Pages by route name, loaded when first opened; every route has one.
// Add a page as `name: () => import('...')`, never as a static import: that would put it in the
// sign-in page's bundle.
const builtPages: Record<string, () => Promise<{ default: Component }>> = {
  testDatabase: () => import('../../catalogue/tests/TestDatabase.vue'),
  AllTestsPage: () => import('../../catalogue/tests/AllTestsPage.vue'),
  viewTest: () => import('../../catalogue/tests/ViewTest.vue'),
  CategoryView: () => import('../../catalogue/categories/CategoryManager.vue'),
  LabPage: () => import('../../catalogue/legacy/LabPage.vue'),
  LabTestFields: () => import('../../catalogue/legacy/LabTestFieldsPage.vue'),
  ShowAllPanel: () => import('../../catalogue/panels/ShowAllPanel.vue'),
  AddPanel: () => import('../../catalogue/panels/AddPanel.vue'),
  RateList: () => import('../../catalogue/rates/RateList.vue'),
  Packages: () => import('../../catalogue/packages/ShowAllPackages.vue'),
  DatabaseBackup: () => import('../../admin/backup/DatabaseBackup.vue'),
  Updater: () => import('../../admin/updater/UpdaterPage.vue'),
  Centre: () => import('../../admin/centre/CentreForm.vue'),
  UsersManager: () => import('../../admin/users/UsersManager.vue'),
  AboutPage: () => import('../../admin/about/AboutPage.vue'),
  About: () => import('../../admin/about/AboutPage.vue'),
  Help: () => import('../../admin/help/HelpPage.vue'),
  Letterhead: () => import('../../printing/LetterheadSettings.vue'),
  SignDoctor: () => import('../../reports/SignDoctorPage.vue'),
  usgXraySignatureList: () => import('../../templates/UsgXraySignatureList.vue'),
  NewCase: () => import('../../cases/NewCase.vue'),
  PatientEdit: () => import('../../patients/PatientEdit.vue'),
  PatientPage: () => import('../../patients/PatientPage.vue'),
  patientDetail: () => import('../../cases/patient/PatientDetail.vue'),
  Referrer: () => import('../../patients/ReferrerView.vue'),
  Cases: () => import('../../cases/lists/CasesView.vue'),
  OutSourceCases: () => import('../../cases/lists/OutSourceCases.vue'),
  LabReport: () => import('../../reports/TodaysReports.vue'),
  templates: () => import('../../templates/TemplatesPage.vue'),
  SearchCasesTemplates: () => import('../../templates/SearchCasesTemplates.vue'),
  TemplateReport: () => import('../../templates/TemplateReport.vue'),
  USGView: () => import('../../templates/USGView.vue'),
  SearchLabReport: () => import('../../reports/SearchLabReport.vue'),
  SetupPage: () => import('../../reports/LabReport.vue'),
  CaseBill: () => import('../../cases/bill/CaseBill.vue'),
  Payments: () => import('../../business/PaymentsView.vue'),
  BusinessPage: () => import('../../business/BusinessPage.vue'),
  DailyBusiness: () => import('../../business/DailyBusiness.vue'),
  BusinessAnalysis: () => import('../../business/BusinessAnalysis.vue'),
  ReferrerBusiness: () => import('../../business/ReferrerBusiness.vue'),
  CaseWiseReport: () => import('../../business/CaseWiseReport.vue'),
  Dashboard: () => import('../../business/dashboard/Dashboard.vue'),
  DuePaymentComp: () => import('../../business/dues/DuePaymentComp.vue'),
  recentActivities: () => import('../../business/activities/RecentActivities.vue'),
}

export const breadcrumbPresets = {
  home: { label: 'Dashboard', to: '/' },
  business: { label: 'Business', to: null },
  cases: { label: 'Cases', to: '/Cases' },
  lab: { label: 'Lab', to: '/LabReport' },
  usg: { label: 'USG', to: '/searchcasestemplates/usg' },
  xray: { label: 'X-Ray', to: '/searchcasestemplates/xray' },
  patients: { label: 'Patients', to: '/PatientPage' },
} satisfies Record<string, BreadcrumbItem>

const { home, business, cases, lab, usg, xray, patients } = breadcrumbPresets
const own = (label: string): BreadcrumbItem => ({ label, to: null })

// The three routes with a department in their path follow it: usg, else X-ray.
const byType = (label: string) => (route: RouteLocationNormalized) => [
  home,
  route.params.type === 'usg' ? usg : xray,
  own(label),
]

const admin = (permission: PermissionFlag) => ({ roles: ['admin'], permission })
const adminOnly = { roles: ['admin'] }
const flagOnly = (permission: PermissionFlag) => ({ permission })

function page(
  path: string,
  name: string,
  breadcrumbs: BreadcrumbItem[] | ((route: RouteLocationNormalized) => BreadcrumbItem[]),
  access: { roles?: string[]; permission?: PermissionFlag } = {},
  props?: RouteRecordRaw['props'],
): RouteRecordRaw {
  const trail = typeof breadcrumbs === 'function' ? { breadcrumbsFn: breadcrumbs } : { breadcrumbs }
  const component = builtPages[name]
  if (!component) throw new Error(`route ${path} has no page`)
  return { path, name, component, meta: { ...trail, ...access }, ...(props ? { props } : {}) }
}

const drawsOwnLoading = (route: RouteRecordRaw): RouteRecordRaw => ({ ...route, meta: { ...route.meta, ownLoading: true } })

// The catalogue editors and the report signatures take the rule of the pages that lead to them.
export const routes: RouteRecordRaw[] = [
  page('/Users', 'UsersManager', [home, own('User Management')], adminOnly),
  page('/AboutPage', 'AboutPage', [home, own('About')]),
  page('/Help', 'Help', [home, own('Help & Support')]),
  page('/ReferrerBusiness', 'ReferrerBusiness', [home, business, own('Referral Business')], admin('can_view_business')),
  page('/SearchLabReport', 'SearchLabReport', [home, lab, own('Search Reports')]),
  page('/ShowAllPanel', 'ShowAllPanel', [home, lab, own('Test Panels')], admin('can_edit_rates')),
  page('/LabReport', 'LabReport', [home, lab, own('Today Reports')]),
  page('/OutSourceCases', 'OutSourceCases', [home, cases, own('Outsource Cases')]),
  page('/Packages', 'Packages', [home, lab, own('Test Packages')], admin('can_edit_rates')),
  page('/BusinessAnalysis', 'BusinessAnalysis', [home, business, own('Business Analysis')], admin('can_view_business')),
  page('/CaseWiseReport', 'CaseWiseReport', [home, business, own('Case Wise Report')], admin('can_view_business')),
  page('/NewCase', 'NewCase', [home, cases, own('New Case')]),
  page('/LabTestFields', 'LabTestFields', [home, lab, own('Lab Test Fields')], admin('can_edit_rates')),
  page('/PatientPage', 'PatientPage', [home, patients, own('Patients')]),
  page('/patientDetail', 'patientDetail', [home, patients, own('Patient Detail')]),
  page('/viewTest', 'viewTest', [home, lab, own('View Test')], admin('can_edit_rates')),
  page('/testDatabase', 'testDatabase', [home, lab, own('Test Database')], admin('can_edit_rates')),
  page('/recentActivities', 'recentActivities', [home, business, own('Activities')], admin('can_view_business')),
  page('/LabPage', 'LabPage', [home, lab], admin('can_edit_rates')),
  page('/PatientEdit', 'PatientEdit', [home, patients, own('Edit Patient')], flagOnly('can_edit_patient')),
  page('/Cases', 'Cases', [home, cases, own('All Cases')]),
  page('/CaseBill', 'CaseBill', [home, cases, own('Case Bill')]),
  page('/BusinessPage', 'BusinessPage', [home, business], admin('can_view_business')),
  page('/DailyBusiness', 'DailyBusiness', [home, business, own('Daily Business')], admin('can_view_business')),
  page('/SetupPage', 'SetupPage', [home, own('Setup')]),
  drawsOwnLoading(page('/', 'Dashboard', [home])),
  page('/referrer', 'Referrer', [home, cases, own('Referral Doctors')], flagOnly('can_manage_referrers')),
  page('/addpanel', 'AddPanel', [home, lab, own('Add Panel')], admin('can_edit_rates'), true),
  page('/DuePaymentComp', 'DuePaymentComp', [home, business, own('Due Reports')], admin('can_view_business')),
  page('/AllTestsPage/:record?', 'AllTestsPage', [home, lab, own('All Tests')], admin('can_edit_rates')),
  page('/About', 'About', [home, own('About')]),
  page('/Payments', 'Payments', [home, cases, own('Payments')]),
  page('/CategoryView', 'CategoryView', [home, lab, own('Test Categories')], admin('can_edit_rates')),
  page('/USGView', 'USGView', [home, usg]),
  page('/Centre', 'Centre', [home, own('Centre Info')], admin('can_manage_centre')),
  page('/Letterhead', 'Letterhead', [home, own('Letterhead & E-Sign')], admin('can_manage_centre')),
  page('/RateList', 'RateList', [home, own('Rate List')], admin('can_edit_rates')),
  page('/SignDoctor', 'SignDoctor', [home, own('Doctor Signatures')], admin('can_manage_centre')),
  page('/DatabaseBackup', 'DatabaseBackup', [home, own('Backup & Restore')], flagOnly('can_backup_database')),
  page('/Updater', 'Updater', [home, own('Update')]),
  page('/templatereport/:caseid/:rateid/:labtype', 'TemplateReport', [home, own('Template Report')], {}, (route) => ({
    caseid: Number(route.params.caseid),
    rateid: Number(route.params.rateid),
    labtype: String(route.params.labtype),
  })),
  page('/templates/:type', 'templates', byType('Report Templates'), flagOnly('can_edit_templates'), true),
  page('/signatures/:type', 'usgXraySignatureList', byType('Signatures'), admin('can_manage_centre'), true),
  page('/searchcasestemplates/:type', 'SearchCasesTemplates', byType('Search Cases'), {}, true),
]
