// Calculated rows shown read-only under a parameter row of the result grid (never saved).
// Pure: the report page passes its data in as a plain tree; nothing here touches Vue, the store
// or the database.

import { readWholeNumber } from './flags'

type Id = number | string | null | undefined

/** One grid row: one parameter of one test as the case ordered it. */
export interface GridRow {
  paramid: Id
  testid: Id
  panel_id?: Id
  package_id?: Id
  panel_name?: string | null
  test_name?: string | null
  parm_name?: string | null
  unitname?: string | null
}

/** The value entry of a grid row (same paramid and testid, equal panel_id and package_id). */
export interface ValueEntry {
  paramid: Id
  testid: Id
  panel_id?: Id
  package_id?: Id
  result_value: string | null | undefined
  /** The value was loaded from a saved result row. */
  has_saved_result?: boolean
}

/** Rows by category id, then panel key (panel id, or "null" outside panels), then test id. */
export type TableData = Record<string, Record<string, Record<string, GridRow[]>>>

export interface PanelRef {
  panel_id: Id
  panel_name?: string | null
}

/** What the report page holds of a case: its grid, value entries, the panel list and the patient. */
export interface ReportData {
  tableData: TableData
  resultArray: ValueEntry[]
  panels: PanelRef[]
  patient: { years?: unknown; sex?: unknown }
}

export interface CalculationRule {
  source_testname: string
  source_parm_name: string
  calculated_label: string
  formula_key: string
  unit: string
  unit_mode: 'fixed'
  reference: string
  /** Further exact source names (normalised) the rule also starts from. */
  other_names?: readonly string[]
}

export interface CalculatedRow {
  label: string
  value: string
  unit: string
  reference: string
}

function rule(
  source: string,
  calculated_label: string,
  formula_key: string,
  unit: string,
  reference: string,
  source_testname = source,
  other_names?: readonly string[],
): CalculationRule {
  const found: CalculationRule = {
    source_testname, source_parm_name: source, calculated_label, formula_key, unit, unit_mode: 'fixed', reference,
  }
  return other_names ? { ...found, other_names } : found
}

export const calculatedRules: readonly CalculationRule[] = [
  rule('mcv', 'MCH', 'mch', 'pg', '27 - 33', 'mean corpuscular volume, mcv'),
  rule('mch', 'MCHC', 'mchc', '%', '31.5 - 36'),
  rule('patient value', 'INR Value', 'inr', '', '0.8 - 1.2'),
  // The catalogue's own HbA1c test names its parameter in full.
  rule('hba1c', 'Estimated Average Glucose', 'eag', 'mg/dL', '< 117', 'hba1c', ['glycated haemoglobin (hba1c)']),
  rule('triglycerides', 'VLDL Cholesterol', 'vldl', 'mg/dL', '< 30'),
  rule('vldl cholesterol', 'LDL Cholesterol', 'ldl', 'mg/dL', '< 100'),
  rule('ldl cholesterol', 'Non-HDL Cholesterol', 'non_hdl', 'mg/dL', '< 130'),
  rule('non-hdl cholesterol', 'Total Cholesterol / HDL Ratio', 'tc_hdl_ratio', 'ratio', '< 5'),
  rule('total cholesterol / hdl ratio', 'LDL/HDL Ratio', 'ldl_hdl_ratio', 'ratio', '< 3.5'),
  rule('ldl / hdl ratio', 'TG / HDL Ratio', 'tg_hdl_ratio', 'ratio', '< 2'),
  rule('serum urea', 'BUN', 'bun', 'mg/dL', '7 - 20'),
  rule('serum creatinine', 'eGFR (CKD Stage)', 'egfr', 'mL/min/1.73m²', '≥ 90'),
  rule('total iron binding capacity (tibc)', 'Transferrin Saturation', 'transferrin_sat', '%', '20 - 50'),
  rule('serum bilirubin (direct)', 'Serum Bilirubin (Indirect)', 'indirect_bili', 'mg/dL', '0.2 - 0.8'),
  rule('serum albumin', 'Globulin', 'globulin', 'g/dL', '2.0 - 3.5'),
  rule('serum protein (total)', 'Globulin', 'globulin', 'g/dL', '2.0 - 3.5'),
  rule('globulin', 'A/G Ratio', 'ag_ratio', '', '1.10 - 2.25'),
  rule('sgpt (alt)', 'SGOT/SGPT Ratio', 'de_ritis', '', '0.8 - 1.2'),
  rule('bicarbonate', 'Anion Gap', 'anion_gap', 'mEq/L', '8 - 12'),
  rule('serum calcium', 'Corrected Calcium', 'corrected_ca', 'mg/dL', '8.5 - 10.5'),
  rule('urine creatinine', 'UACR', 'uacr', 'mg/g', '< 30'),
  rule('bun', 'Serum Osmolality', 'osmolality', 'mOsm/kg', '275 - 295'),
  rule('free t4 (ft4)', 'FT3 / FT4 Ratio', 'ft3_ft4_ratio', '', '0.2 - 0.5'),
]

export type BuiltInPanelKind = 'bloodCount' | 'lipid' | 'kidney' | 'liver'

/** The four panels the catalogue installs; they fill their own derived parameters instead of chains. */
export const builtInPanels: readonly { kind: BuiltInPanelKind; panelId: number; names: readonly string[] }[] = [
  { kind: 'bloodCount', panelId: 23, names: ['cbc (new)', 'cbc (basic)'] },
  { kind: 'lipid', panelId: 24, names: ['lipid profile (new)', 'lipid profile (basic)'] },
  {
    kind: 'kidney',
    panelId: 25,
    names: ['kidney function test (new)', 'kft (new)', 'kidney function test (basic)', 'kft (basic)'],
  },
  {
    kind: 'liver',
    panelId: 26,
    names: ['liver function test (new)', 'lft (new)', 'liver function test (basic)', 'lft (basic)'],
  },
]

/** The built-in panel a panel id or a (normalised) panel name stands for, first in table order. */
export function builtInPanelKind(panelId: Id, panelName: string): BuiltInPanelKind | null {
  const id = readWholeNumber(panelId)
  const found = builtInPanels.find((p) => p.panelId === id || p.names.some((n) => panelName.includes(n)))
  return found ? found.kind : null
}

const builtInUrineTests = [
  'urine routine examination (new)', 'urine r/e (new)', 'urine routine examination (basic)', 'urine r/e (basic)',
]

export function normalizeName(text: unknown): string {
  if (text === null || text === undefined || text === '') return ''
  return String(text).trim().toLowerCase().replaceAll('leukocyte', 'leucocyte')
}

// Rules are found by name with the blanks around "/" ignored, so "LDL/HDL Ratio" leads on to
// the rule whose source is "ldl / hdl ratio".
function ruleKey(text: unknown): string {
  return normalizeName(text).replace(/\s*\/\s*/g, '/')
}

/** Panel or package id as a group key: absent and "null" are the same. */
export function groupKey(id: unknown): string {
  return id === null || id === undefined || id === '' ? 'null' : String(id)
}

/** The value entry of a grid row; absent and "null" panel or package ids count as equal. */
export function entryFor(resultArray: readonly ValueEntry[], row: GridRow): ValueEntry | undefined {
  return resultArray.find(
    (e) =>
      String(e.paramid) === String(row.paramid) &&
      String(e.testid) === String(row.testid) &&
      groupKey(e.panel_id) === groupKey(row.panel_id) &&
      groupKey(e.package_id) === groupKey(row.package_id),
  )
}

export function getResultValue(data: ReportData, row: GridRow): string {
  return entryFor(data.resultArray, row)?.result_value ?? ''
}

const byNumber = (a: string, b: string) => Number(a) - Number(b)
const panelOrder = (a: string, b: string) => (a === 'null' ? 1 : 0) - (b === 'null' ? 1 : 0) || byNumber(a, b)

export interface TestGroup {
  categoryId: string
  panelKey: string
  testId: string
  rows: GridRow[]
}

/** Test groups in the order every first match follows: category, panel key ("null" last), test. */
export function testGroups(tableData: TableData): TestGroup[] {
  const groups: TestGroup[] = []
  for (const categoryId of Object.keys(tableData).sort(byNumber)) {
    const panelsOf = tableData[categoryId]
    for (const panelKey of Object.keys(panelsOf).sort(panelOrder)) {
      for (const testId of Object.keys(panelsOf[panelKey]).sort(byNumber)) {
        groups.push({ categoryId, panelKey, testId, rows: panelsOf[panelKey][testId] })
      }
    }
  }
  return groups
}

function rowName(row: GridRow): string {
  return normalizeName(row.parm_name) || normalizeName(row.test_name)
}

function findRowByName(data: ReportData, name: string): GridRow | undefined {
  const wanted = normalizeName(name)
  for (const group of testGroups(data.tableData)) {
    const row = group.rows.find((r) => rowName(r) === wanted)
    if (row) return row
  }
  return undefined
}

export function findValueByName(data: ReportData, name: string): string {
  const row = findRowByName(data, name)
  return row ? getResultValue(data, row) : ''
}

export function getPatientAgeYears(patient: ReportData['patient']): number {
  const years = readWholeNumber(patient.years)
  return Number.isNaN(years) ? 0 : years
}

export function getPatientSex(patient: ReportData['patient']): 'F' | 'M' {
  const sex = String(patient.sex ?? '').trim().toUpperCase()
  return sex.startsWith('F') || sex === 'W' || sex === '2' ? 'F' : 'M'
}

export function getCalculatedRule(
  testName: unknown,
  parmName: unknown,
  rules: readonly CalculationRule[] = calculatedRules,
): CalculationRule | undefined {
  const named = (r: CalculationRule, own: string, wanted: string) =>
    ruleKey(own) === wanted || (r.other_names ?? []).some((n) => ruleKey(n) === wanted)
  const parm = ruleKey(parmName)
  if (parm) return rules.find((r) => named(r, r.source_parm_name, parm))
  const test = ruleKey(testName)
  return rules.find((r) => named(r, r.source_testname, test))
}

/** Chain values: the value text computed for each calculated label in the current chain. */
export type ChainValues = Map<string, string>

/** R(x): empty when missing or not finite, else at most 2 decimals without trailing zeros. */
export function formatCalculated(x: number): string {
  return Number.isFinite(x) ? String(Number(x.toFixed(2)) + 0) : ''
}

function unitKey(unit: unknown): string {
  return String(unit ?? '').trim().toLowerCase().replace(/[µμ]/g, 'u')
}

// Urine albumin in mg/L (standard) or mg/dL.
function albuminMgPerL(value: number, unit: unknown): number {
  return unitKey(unit) === 'mg/dl' ? value * 10 : value
}

const micromolesPerLitre = ['umol/l', 'micromol/l']

// Urine creatinine in mg/dL (standard), µmol/L or mmol/L.
function creatinineMgPerDl(value: number, unit: unknown): number {
  const key = unitKey(unit)
  if (micromolesPerLitre.includes(key)) return value * 0.01131
  if (key === 'mmol/l') return value * 11.31
  return value
}

// Serum creatinine in mg/dL; µmol/L is converted, any other unit read as mg/dL.
function serumCreatinineMgPerDl(value: number, unit: unknown): number {
  return micromolesPerLitre.includes(unitKey(unit)) ? value / 88.42 : value
}

export function ckdStage(egfr: number): string {
  if (egfr >= 90) return 'G1'
  if (egfr >= 60) return 'G2'
  if (egfr >= 45) return 'G3a'
  if (egfr >= 30) return 'G3b'
  if (egfr >= 15) return 'G4'
  return 'G5'
}

/** CKD-EPI 2021 creatinine equation with its stage, "64.5 (G2)"; empty when it cannot be computed. */
export function egfrText(creatinine: number, ageYears: number, sex: 'F' | 'M'): string {
  if (Number.isNaN(creatinine) || !(ageYears > 0)) return ''
  const female = sex === 'F'
  const r = Math.max(creatinine, 0.3) / (female ? 0.7 : 0.9)
  const alpha = female ? -0.241 : -0.302
  const egfr =
    142 * Math.min(r, 1) ** alpha * Math.max(r, 1) ** -1.2 * 0.9938 ** ageYears * (female ? 1.012 : 1)
  if (!Number.isFinite(egfr)) return ''
  const rounded = Number(egfr.toFixed(2))
  return `${formatCalculated(rounded)} (${ckdStage(rounded)})`
}

const astNames = [
  'sgot (ast)', 'ast', 'sgot', 'sgot/ast', 'aspartate aminotransferase (ast)', 'aspartate aminotransferase',
]

// AST only counts from a row whose value was saved; the source test's own groups are searched first.
function findAst(data: ReportData, source: GridRow): number {
  const groups = testGroups(data.tableData)
  const own = groups.filter((g) => g.testId === String(source.testid))
  const ordered = [...own, ...groups.filter((g) => !own.includes(g))]
  for (const name of astNames) {
    for (const group of ordered) {
      for (const row of group.rows) {
        if (rowName(row) !== name) continue
        const entry = data.resultArray.find(
          (e) => String(e.paramid) === String(row.paramid) && String(e.testid) === String(row.testid),
        )
        if (!entry || !entry.has_saved_result) break
        const ast = readWholeNumber(entry.result_value)
        if (!Number.isNaN(ast)) return ast
      }
    }
  }
  return NaN
}

/** The value of one calculated row; empty text when it cannot be computed. */
export function computeCalculatedValue(
  data: ReportData,
  calc: CalculationRule,
  source: GridRow,
  chain: ChainValues,
): string {
  // A lookup by name: chain values first, then the first grid row of that name (with its unit).
  const lookup = (name: string): { value: number; unit: unknown } => {
    const key = ruleKey(name)
    if (chain.has(key)) return { value: readWholeNumber(chain.get(key)), unit: '' }
    const row = findRowByName(data, name)
    return { value: readWholeNumber(row ? getResultValue(data, row) : ''), unit: row?.unitname }
  }
  // L(a | b | c): the first non-zero number, else whatever the last alternative gave.
  const lookupAny = (...names: string[]) => {
    let found = { value: NaN, unit: '' as unknown }
    for (const name of names) {
      found = lookup(name)
      if (!Number.isNaN(found.value) && found.value !== 0) return found
    }
    return found
  }
  const L = (...names: string[]) => lookupAny(...names).value

  const sourceKey = ruleKey(calc.source_parm_name || calc.source_testname)
  const sourceFromChain = chain.has(sourceKey)
  const S = readWholeNumber(sourceFromChain ? chain.get(sourceKey) : getResultValue(data, source))
  const R = formatCalculated

  const TC = () => L('total cholesterol', 'cholesterol')
  const HDL = () => L('hdl cholesterol', 'hdl', 'hdl-c', 'hdl cholesterol (direct)')
  const Hb = () => L('hemoglobin', 'haemoglobin', 'hgb', 'hb')
  const ALB = () => L('albumin', 'serum albumin')
  const TP = () => L('serum protein (total)', 'serum protein', 'total protein')
  const Na = (...more: string[]) => L('sodium', 'serum sodium', 'na+', ...more)
  const orMissing = (value: number, fallback: () => number) => (Number.isNaN(value) ? fallback() : value)

  switch (calc.formula_key) {
    case 'mch':
      return R((Hb() / L('total rbc count', 'rbc count', 'red blood cell count', 'rbc')) * 10)
    case 'mchc':
      return R((Hb() / L('hematocrit value, hct', 'hematocrit', 'haematocrit', 'hct', 'pcv')) * 100)
    case 'inr': {
      const control = orMissing(L('control value', 'control pt', 'mean normal pt'), () => 12)
      const isi = orMissing(L('isi', 'international sensitivity index'), () => 1)
      // Checked before the power: any number to the power 0 is 1, even NaN or Infinity.
      const ratio = S / control
      return Number.isFinite(ratio) && Number.isFinite(isi) ? R(ratio ** isi) : ''
    }
    case 'eag':
      return R((S < 3 ? S * 100 : S) * 28.7 - 46.7)
    case 'vldl':
      return R(S / 5)
    case 'ldl':
      return L('triglycerides', 'triglyceride') > 400 ? 'N/A (TG>400)' : R(TC() - HDL() - S)
    case 'non_hdl':
      return R(TC() - HDL())
    case 'tc_hdl_ratio':
      return R(TC() / HDL())
    case 'ldl_hdl_ratio':
      return R(L('ldl cholesterol') / HDL())
    case 'tg_hdl_ratio':
      return R(L('triglycerides') / HDL())
    case 'bun':
      return R(S * 0.467)
    case 'egfr':
      return egfrText(
        serumCreatinineMgPerDl(S, sourceFromChain ? '' : source.unitname),
        getPatientAgeYears(data.patient),
        getPatientSex(data.patient),
      )
    case 'transferrin_sat':
      return R((L('serum iron', 'iron', 's. iron', 'serum fe', 'fe') / S) * 100)
    case 'indirect_bili':
      return R(L('total bilirubin', 'serum bilirubin (total)') - S)
    case 'globulin': {
      const fromAlbumin = sourceKey.includes('albumin')
      const albumin = fromAlbumin ? orMissing(S, ALB) : ALB()
      const protein = fromAlbumin ? TP() : orMissing(S, TP)
      return R(protein - albumin)
    }
    case 'ag_ratio': {
      const globulin = chain.has('globulin')
        ? readWholeNumber(chain.get('globulin'))
        : orMissing(S, () => L('globulin', 'serum globulin'))
      return globulin === 0 ? '' : R(ALB() / globulin)
    }
    case 'de_ritis':
      return R(findAst(data, source) / S)
    case 'anion_gap':
      return R(Na() - (L('chloride', 'serum chloride', 'cl-') + S))
    case 'corrected_ca': {
      const albumin = ALB()
      return R(S + 0.8 * (4 - (albumin > 10 ? albumin / 10 : albumin)))
    }
    case 'uacr': {
      // Converted by the units of the two rows, never guessed from the magnitudes.
      const albumin = lookupAny('urine albumin', 'urine microalbumin', 'microalbumin')
      const creatinine = creatinineMgPerDl(S, sourceFromChain ? '' : source.unitname)
      if (creatinine === 0) return ''
      return R((albuminMgPerL(albumin.value, albumin.unit) * 100) / creatinine)
    }
    case 'osmolality': {
      const glucose = L('fasting blood sugar', 'random blood sugar', 'blood glucose', 'glucose', 'blood sugar')
      const urea = orMissing(S, () => L('serum urea', 'urea', 'blood urea') * 0.467)
      return R(2 * Na('serum na') + (glucose < 30 ? glucose * 18 : glucose) / 18 + urea / 2.8)
    }
    case 'ft3_ft4_ratio':
      return R(
        L('free t3', 'ft3', 'free t3 (ft3)', 'serum free t3', 'ft3 (free triiodothyronine)', 'free triiodothyronine') /
          S,
      )
    default:
      return ''
  }
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
}

/** Whether a panel group holding the source row already reports this label (by name or as a whole phrase). */
export function isParamInCurrentTest(data: ReportData, label: string, source: GridRow): boolean {
  const wanted = normalizeName(label)
  if (!wanted) return false
  const phrase = new RegExp(`(?:^|\\b)${escapeRegExp(wanted)}(?:\\b|$)`, 'i')
  const holds = (name: string) => name === wanted || phrase.test(name)
  for (const panelsOf of Object.values(data.tableData)) {
    for (const tests of Object.values(panelsOf)) {
      const rows = Object.values(tests).flat()
      if (!rows.some((r) => String(r.paramid) === String(source.paramid))) continue
      if (rows.some((r) => holds(normalizeName(r.parm_name)) || holds(normalizeName(r.test_name)))) return true
    }
  }
  return false
}

const maxChainSteps = 10
const thromboplastinTests = ['aptt', 'partial thromboplastin', 'thromboplastin']

/** The calculated rows under a grid row drawn in the group of `panelKey`; null when there are none. */
export function buildCalculatedChain(
  data: ReportData,
  row: GridRow,
  panelKey: Id,
  rules: readonly CalculationRule[] = calculatedRules,
): CalculatedRow[] | null {
  const panelName =
    normalizeName(row.panel_name) ||
    normalizeName(data.panels.find((p) => String(p.panel_id) === String(panelKey))?.panel_name) ||
    normalizeName(panelKey)
  if (builtInPanelKind(panelKey, panelName) || builtInPanelKind(row.panel_id, '')) return null
  const testName = normalizeName(row.test_name)
  if (builtInUrineTests.some((t) => testName.includes(t))) return null

  const rows: CalculatedRow[] = []
  const chain: ChainValues = new Map()
  let test: unknown = row.test_name
  let parm: unknown = row.parm_name
  for (let step = 0; step < maxChainSteps; step++) {
    const calc = getCalculatedRule(test, parm, rules)
    if (!calc) break
    // A patient value of a clotting-time test is no prothrombin time.
    if (calc.formula_key === 'inr' && thromboplastinTests.some((t) => testName.includes(t))) break
    const value = computeCalculatedValue(data, calc, row, chain)
    if (value !== '' && !isParamInCurrentTest(data, calc.calculated_label, row)) {
      rows.push({ label: calc.calculated_label, value, unit: calc.unit, reference: calc.reference })
    }
    // A dropped row's value still feeds the next steps.
    chain.set(ruleKey(calc.calculated_label), value)
    test = parm = calc.calculated_label
  }
  return rows.length ? rows : null
}
