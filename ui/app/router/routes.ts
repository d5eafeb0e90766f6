// Every page of the program: path, name, page, properties, access rule and breadcrumb trail.
// Pages of areas that are not built yet are placeholders that say so.
import { defineComponent, h, type Component } from 'vue'
import type { RouteLocationNormalized, RouteRecordRaw } from 'vue-router'
import type { PermissionFlag } from '../../core/users/users'
import type { BreadcrumbItem } from '../../core/router/meta'
import NotBuiltYet from './NotBuiltYet.vue'

// Built pages by route name, loaded when first opened; every other route shows its placeholder.
// Add a page as `name: () => import('...')`, never as a static import: that would put it in the
// sign-in page's bundle.
const builtPages: Record<string, () => Promise<{ default: Component }>> = {
  testDatabase: () => import('../../catalogue/tests/TestDatabase.vue'),
  AllTestsPage: () => import('../../catalogue/tests/AllTestsPage.vue'),
  viewTest: () => import('../../catalogue/tests/ViewTest.vue'),
  CategoryView: () => import('../../catalogue/categories/CategoryView.vue'),
  LabPage: () => import('../../catalogue/legacy/LabPage.vue'),
  LabTestFields: () => import('../../catalogue/legacy/LabTestFieldsPage.vue'),
  ShowAllPanel: () => import('../../catalogue/panels/ShowAllPanel.vue'),
  AddPanel: () => import('../../catalogue/panels/AddPanel.vue'),
  RateList: () => import('../../catalogue/rates/RateList.vue'),
  Packages: () => import('../../catalogue/packages/PackagesView.vue'),
  DatabaseBackup: () => import('../../admin/backup/DatabaseBackup.vue'),
  Updater: () => import('../../admin/updater/UpdaterPage.vue'),
  Centre: () => import('../../admin/centre/CentreForm.vue'),
  UsersManager: () => import('../../admin/users/UsersManager.vue'),
  AboutPage: () => import('../../admin/about/AboutPage.vue'),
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
  SearchLabReport: () => import('../../reports/SearchLabReport.vue'),
  SetupPage: () => import('../../reports/LabReport.vue'),
  CaseBill: () => import('../../cases/bill/CaseBill.vue'),
  Payments: () => import('../../business/PaymentsView.vue'),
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

function placeholder(title: string): Component {
  return defineComponent({
    name: `${title.replace(/[^A-Za-z0-9]/g, '')}Placeholder`,
    inheritAttrs: false,
    setup(_, { attrs }) {
      return () => h(NotBuiltYet, { title, pageProps: attrs })
    },
  })
}

const admin = (permission: PermissionFlag) => ({ roles: ['admin'], permission })
const adminOnly = { roles: ['admin'] }
const flagOnly = (permission: PermissionFlag) => ({ permission })

function page(
  path: string,
  name: string,
  title: string,
  breadcrumbs: BreadcrumbItem[] | ((route: RouteLocationNormalized) => BreadcrumbItem[]),
  access: { roles?: string[]; permission?: PermissionFlag } = {},
  props?: RouteRecordRaw['props'],
): RouteRecordRaw {
  const trail = typeof breadcrumbs === 'function' ? { breadcrumbsFn: breadcrumbs } : { breadcrumbs }
  return { path, name, component: builtPages[name] ?? placeholder(title), meta: { ...trail, ...access }, ...(props ? { props } : {}) }
}

// The catalogue editors and the report signatures take the rule of the pages that lead to them.
export const routes: RouteRecordRaw[] = [
  page('/Users', 'UsersManager', 'User Management', [home, own('User Management')], adminOnly),
  page('/AboutPage', 'AboutPage', 'About', [home, own('About')]),
  page('/Help', 'Help', 'Help & Support', [home, own('Help & Support')]),
  page('/ReferrerBusiness', 'ReferrerBusiness', 'Referral Business', [home, business, own('Referral Business')], admin('can_view_business')),
  page('/SearchLabReport', 'SearchLabReport', 'Search Reports', [home, lab, own('Search Reports')]),
  page('/ShowAllPanel', 'ShowAllPanel', 'Test Panels', [home, lab, own('Test Panels')], admin('can_edit_rates')),
  page('/LabReport', 'LabReport', 'Today Reports', [home, lab, own('Today Reports')]),
  page('/OutSourceCases', 'OutSourceCases', 'Outsource Cases', [home, cases, own('Outsource Cases')]),
  page('/Packages', 'Packages', 'Test Packages', [home, lab, own('Test Packages')], admin('can_edit_rates')),
  page('/BusinessAnalysis', 'BusinessAnalysis', 'Business Analysis', [home, business, own('Business Analysis')], admin('can_view_business')),
  page('/CaseWiseReport', 'CaseWiseReport', 'Case Wise Report', [home, business, own('Case Wise Report')], admin('can_view_business')),
  page('/NewCase', 'NewCase', 'New Case', [home, cases, own('New Case')]),
  page('/LabTestFields', 'LabTestFields', 'Lab Test Fields', [home, lab, own('Lab Test Fields')], admin('can_edit_rates')),
  page('/PatientPage', 'PatientPage', 'Patients', [home, patients, own('Patients')]),
  page('/patientDetail', 'patientDetail', 'Patient Detail', [home, patients, own('Patient Detail')]),
  page('/viewTest', 'viewTest', 'View Test', [home, lab, own('View Test')], admin('can_edit_rates')),
  page('/testDatabase', 'testDatabase', 'Test Database', [home, lab, own('Test Database')], admin('can_edit_rates')),
  page('/recentActivities', 'recentActivities', 'Activities', [home, business, own('Activities')], admin('can_view_business')),
  page('/LabPage', 'LabPage', 'Lab', [home, lab], admin('can_edit_rates')),
  page('/PatientEdit', 'PatientEdit', 'Edit Patient', [home, patients, own('Edit Patient')], flagOnly('can_edit_patient')),
  page('/Cases', 'Cases', 'All Cases', [home, cases, own('All Cases')]),
  page('/CaseBill', 'CaseBill', 'Case Bill', [home, cases, own('Case Bill')]),
  page('/BusinessPage', 'BusinessPage', 'Business', [home, business], admin('can_view_business')),
  page('/DailyBusiness', 'DailyBusiness', 'Daily Business', [home, business, own('Daily Business')], admin('can_view_business')),
  page('/SetupPage', 'SetupPage', 'Setup', [home, own('Setup')]),
  page('/', 'Dashboard', 'Dashboard', [home]),
  page('/referrer', 'Referrer', 'Referral Doctors', [home, cases, own('Referral Doctors')], flagOnly('can_manage_referrers')),
  page('/addpanel', 'AddPanel', 'Add Panel', [home, lab, own('Add Panel')], admin('can_edit_rates'), true),
  page('/DuePaymentComp', 'DuePaymentComp', 'Due Reports', [home, business, own('Due Reports')], admin('can_view_business')),
  page('/AllTestsPage/:record?', 'AllTestsPage', 'All Tests', [home, lab, own('All Tests')], admin('can_edit_rates')),
  page('/About', 'About', 'About', [home, own('About')]),
  page('/Payments', 'Payments', 'Payments', [home, cases, own('Payments')]),
  page('/CategoryView', 'CategoryView', 'Test Categories', [home, lab, own('Test Categories')], admin('can_edit_rates')),
  page('/USGView', 'USGView', 'USG', [home, usg]),
  page('/Centre', 'Centre', 'Centre Info', [home, own('Centre Info')], admin('can_manage_centre')),
  page('/Letterhead', 'Letterhead', 'Letterhead & E-Sign', [home, own('Letterhead & E-Sign')], admin('can_manage_centre')),
  page('/RateList', 'RateList', 'Rate List', [home, own('Rate List')], admin('can_edit_rates')),
  page('/SignDoctor', 'SignDoctor', 'Doctor Signatures', [home, own('Doctor Signatures')], admin('can_manage_centre')),
  page('/DatabaseBackup', 'DatabaseBackup', 'Backup & Restore', [home, own('Backup & Restore')], flagOnly('can_backup_database')),
  page('/Updater', 'Updater', 'Update', [home, own('Update')]),
  page('/templatereport/:caseid/:rateid/:labtype', 'TemplateReport', 'Template Report', [home, own('Template Report')], {}, (route) => ({
    caseid: Number(route.params.caseid),
    rateid: Number(route.params.rateid),
    labtype: String(route.params.labtype),
  })),
  page('/templates/:type', 'templates', 'Report Templates', byType('Report Templates'), flagOnly('can_edit_templates'), true),
  page('/signatures/:type', 'usgXraySignatureList', 'Signatures', byType('Signatures'), admin('can_manage_centre'), true),
  page('/searchcasestemplates/:type', 'SearchCasesTemplates', 'Search Cases', byType('Search Cases'), {}, true),
]
