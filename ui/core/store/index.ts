import { defineStore } from 'pinia'
import { eventBus } from '../services/event-bus'
import { DEPARTMENTS, type Department } from '../departments'

export { DEPARTMENTS, type Department }

export interface CurrentUser {
  userid: number | null
  username: string
  full_name: string
  phone: string
  role: string
  permissions: Record<string, boolean>
  is_active: number
}

export interface TestParameterRow {
  parm_name: string
  group_by: string
  unitid: number
  default_result: string
  input_type: string
  optional: boolean
  removed: boolean
}

export interface MoreDetail {
  method: string
  instrument: string
  notes: string
  comments: string
  boldChecked: boolean
  interpretation: string
}

// Show the overlay only after 200 ms of pending work; hide it 300 ms after the work ends.
const SPINNER_SHOW_DELAY_MS = 200
const SPINNER_HIDE_DELAY_MS = 300

export function emptyCurrentUser(): CurrentUser {
  return { userid: null, username: '', full_name: '', phone: '', role: '', permissions: {}, is_active: 1 }
}

function freshTestParameters(): TestParameterRow[] {
  return [{ parm_name: '', group_by: '', unitid: 1, default_result: '', input_type: '', optional: false, removed: false }]
}

function freshMoreDetail(): MoreDetail {
  return { method: '', instrument: '', notes: '', comments: '', boldChecked: false, interpretation: '' }
}

function parsePermissions(value: unknown): Record<string, boolean> {
  if (typeof value === 'string' && value !== '') {
    try {
      const parsed = JSON.parse(value)
      return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {}
    } catch {
      return {}
    }
  }
  if (value && typeof value === 'object' && !Array.isArray(value)) return value as Record<string, boolean>
  return {}
}

function isAdminRole(user: CurrentUser): boolean {
  return String(user.role ?? '').toLowerCase() === 'admin'
}

export const useStore = defineStore('main', {
  state: () => ({
    currentUser: emptyCurrentUser(),
    isAuthenticated: false,
    caseID: 0,
    patientId: 0,
    modifyCase: false,
    addNewCaseOldPatient: false,
    caseStatus: '',
    reportFinal: false,
    showPrintFooter: false,
    printReport: false,
    printFromLab: false,
    templateFinalTrigger: 0,
    paramData: [] as Array<Record<string, any>>,
    paramid: 0,
    globalAnyId: '' as string | number,
    showAllTestsPage: true,
    currentLabPageMenuSelected: '',
    testParameters: freshTestParameters(),
    moreDetail: freshMoreDetail(),
    showRateList: false,
    rateLabType: '',
    showNewCaseComponent: true,
    dbReady: false,
    loadingCount: 0,
    showGlobalSpinner: false,
    loadingTimer: null as ReturnType<typeof setTimeout> | null,
  }),

  getters: {
    getCurrentUser: (state) => state.currentUser,
    getIsAuthenticated: (state) => state.isAuthenticated,
    isAdmin: (state) => isAdminRole(state.currentUser),
    hasPermission: (state) => (flag: string): boolean => {
      if (isAdminRole(state.currentUser)) return true
      const permissions: unknown = state.currentUser.permissions
      if (!permissions) return false
      let flags: Record<string, unknown>
      if (typeof permissions === 'string') {
        try {
          flags = JSON.parse(permissions)
        } catch {
          return false
        }
      } else {
        flags = permissions as Record<string, unknown>
      }
      return Boolean(flags?.[flag])
    },
    getCaseID: (state) => state.caseID,
    getPatientID: (state) => state.patientId,
    getModifyCase: (state) => state.modifyCase,
    getAddNewCaseOldPatient: (state) => state.addNewCaseOldPatient,
    getCaseStatus: (state) => state.caseStatus,
    getReportFinal: (state) => state.reportFinal,
    getShowPrintFooter: (state) => state.showPrintFooter,
    getPrintReport: (state) => state.printReport,
    getPrintFromLab: (state) => state.printFromLab,
    getTemplateFinalTrigger: (state) => state.templateFinalTrigger,
    getParamData: (state) => state.paramData,
    getGlobalParamId: (state) => state.paramid,
    getGlobalAnyId: (state) => state.globalAnyId,
    getShowAllTestsPage: (state) => state.showAllTestsPage,
    getCurrentLabPageMenuSelected: (state) => state.currentLabPageMenuSelected,
    getTestParameters: (state) => state.testParameters,
    getMoreDetail: (state) => state.moreDetail,
    getShowRateList: (state) => state.showRateList,
    getRateLabType: (state) => state.rateLabType,
    getShowNewCaseComponent: (state) => state.showNewCaseComponent,
    getIsLoadingData: (state) => state.showGlobalSpinner,
  },

  actions: {
    setIsAuthenticated(value: boolean) { this.isAuthenticated = value },
    setCaseID(value: number) { this.caseID = value },
    setPatientID(value: number) { this.patientId = value },
    setModifyCase(value: boolean) { this.modifyCase = value },
    setAddNewCaseOldPatient(value: boolean) { this.addNewCaseOldPatient = value },
    // Each way into the New Case form sets its whole mode: a flag an earlier way left behind
    // would otherwise decide the mode (the existing-patient flag wins over modify).
    openCaseForPatient(patientId?: number) {
      if (patientId !== undefined) this.patientId = patientId
      this.addNewCaseOldPatient = true
      this.modifyCase = false
    },
    // A fresh registration: no old patient, no modification, no case in hand, and an open form
    // told to clear.
    openNewCase() {
      this.addNewCaseOldPatient = false
      this.resetCaseData()
      eventBus.emit('reset-new-case')
    },
    openCaseModification(caseId?: number) {
      if (caseId !== undefined) this.caseID = caseId
      this.modifyCase = true
      this.addNewCaseOldPatient = false
    },
    setCaseStatus(value: string) { this.caseStatus = value },
    setReportFinal(value: boolean) { this.reportFinal = value },
    setShowPrintFooter(value: boolean) { this.showPrintFooter = value },
    setPrintReport(value: boolean) { this.printReport = value },
    setGlobalParamId(value: number) { this.paramid = value },
    setGlobalAnyId(value: string | number) { this.globalAnyId = value },
    setShowAllTestsPage(value: boolean) { this.showAllTestsPage = value },
    setCurrentLabPageMenuSelected(value: string) { this.currentLabPageMenuSelected = value },
    setTestParameters(value: TestParameterRow[]) { this.testParameters = value },
    setMoreDetail(value: MoreDetail) { this.moreDetail = value },
    setShowRateList(value: boolean) { this.showRateList = value },
    setRateLabType(value: string) { this.rateLabType = value },
    setDbReady(value: boolean) { this.dbReady = value },

    setCurrentUser(record: Record<string, any>) {
      this.currentUser = {
        userid: record.userid ?? null,
        username: record.username ?? '',
        full_name: record.full_name ?? '',
        phone: record.phone ?? '',
        role: record.role ?? 'employee',
        permissions: parsePermissions(record.permissions),
        is_active: record.is_active ?? 1,
      }
    },
    clearCurrentUser() {
      this.currentUser = emptyCurrentUser()
    },
    resetCaseData() {
      console.log('🔄 Resetting store case data')
      this.modifyCase = false
      this.caseID = 0
      this.patientId = 0
      this.addNewCaseOldPatient = false
      this.paramData = []
      this.globalAnyId = ''
      console.log('✅ Store reset complete')
    },
    triggerTemplateFinal() {
      this.templateFinalTrigger += 1
    },
    setParamID({ paramid, value }: { paramid: number | string; value: unknown }) {
      for (const cell of this.paramData) {
        if (String(cell.param_id) === String(paramid)) cell.result = value
      }
    },

    startLoading() {
      this.loadingCount += 1
      if (this.loadingTimer === null) {
        this.loadingTimer = setTimeout(() => { this.showGlobalSpinner = true }, SPINNER_SHOW_DELAY_MS)
      }
    },
    stopLoading() {
      if (this.loadingCount > 0) this.loadingCount -= 1
      if (this.loadingCount !== 0) return
      if (this.loadingTimer !== null) clearTimeout(this.loadingTimer)
      this.loadingTimer = null
      setTimeout(() => {
        if (this.loadingCount === 0) this.showGlobalSpinner = false
      }, SPINNER_HIDE_DELAY_MS)
    },
  },
})
