// The five built-in catalogue items, written under fixed ids at every open of the database.
// Each step is data: an ordered list of parts that one runner writes with the shared statements.
import { failureText, type Connection } from '../db/layer'
import { executeAll, type Statement } from './statements'

export interface UnitRow { unitid: number; unitname: string }
export interface TestRow { testid: number; test_name: string; short_name: string; test_type: string; orderid: number; catid: number }
export interface ParameterRow {
  paramid: number
  testid: number
  orderid: number
  parm_name: string
  unitid: number
  input_type: string
  group_by: string
  default_result: string
}
export interface RangeRow {
  numeric_range_id: number
  paramid: number
  lower_value: number
  upper_value: number
  in_words: string
  default_result: string
}
export interface PanelDefinition { panel_id: number; panel_name: string; catid: number; interpretation: string; testids: number[] }
export type RateDefinition = { rateid: number; rate_test_name: string } & ({ panel_id: number } | { testid: number })

export type StepPart =
  | { kind: 'units'; rows: UnitRow[] }
  | { kind: 'tests'; rows: TestRow[] }
  | { kind: 'parameters'; rows: ParameterRow[] }
  // keepOtherRanges: the range is replaced by its key only, the parameter's other ranges stay.
  | { kind: 'ranges'; rows: RangeRow[]; keepOtherRanges?: boolean }
  // Rewrites the naming columns of an existing test and leaves the rest of it alone.
  | { kind: 'testHeading'; row: TestRow }
  | { kind: 'statement'; sql: string; ignoreFailure?: boolean }
  | { kind: 'panel'; panel: PanelDefinition }
  | { kind: 'rate'; rate: RateDefinition }

export interface CatalogueStep {
  key: string
  warning: string
  parts: StepPart[]
}

const numericParameter = (
  paramid: number, testid: number, orderid: number, parm_name: string, unitid: number, default_result: string,
): ParameterRow => ({ paramid, testid, orderid, parm_name, unitid, input_type: 'numeric', group_by: '', default_result })

const singleParameterTest = (testid: number, test_name: string, short_name: string, orderid: number, catid: number): TestRow =>
  ({ testid, test_name, short_name, test_type: 'single-parameter', orderid, catid })

const range = (
  numeric_range_id: number, paramid: number, lower_value: number, upper_value: number, in_words: string, default_result: string,
): RangeRow => ({ numeric_range_id, paramid, lower_value, upper_value, in_words, default_result })

// Single-parameter tests whose one parameter bears the test's name: [testid, name, short name, orderid, paramid, unit, default].
type SimpleTest = [number, string, string, number, number, number, string]
const simpleTests = (catid: number, rows: SimpleTest[]) => ({
  tests: rows.map(([testid, name, short, orderid]) => singleParameterTest(testid, name, short, orderid, catid)),
  parameters: rows.map(([testid, name, , , paramid, unitid, result]) => numericParameter(paramid, testid, 1, name, unitid, result)),
})

const CBC_INTERPRETATION =
  '<p><strong>Fully Automated Cell counter - ERBA H 360.</strong><br>CBC comprises of estimation of the cellular componenets of blood including RBCs, WBCs and Platelets.<br>Mean corpuscular volume (MCV) is a measure of the size of the average RBC, MCH is a measure of the hemoglobin content of the average RBC and MCHC is the hemoglobin concentration per RBC.<br>The red cell distribution width (RDW) is a measure of the degree of variation in RBC size (anisocytosis) and is helpful in distinguishing between some anaemias.<br>CBC examination is used as a screening tool to confirm a hematologic disorder, to establish or rule out a diagnosis, to detect an unsuspected hematologic disorder, or to monitor effects of radiation or chemotherapy.<br>Abnormal results may be due to a primary disorder of the cell-producing organs or an underlying disease.<br>Results should be interpreted in conjunction with the patient\'s clinical picture and appropriate additional testing performed.</p>'

const cbcTests: TestRow[] = [
  singleParameterTest(2591, 'HAEMOGLOBIN', 'Hb', 1, 1),
  singleParameterTest(2592, 'TOTAL WBC COUNT', 'TLC', 2, 1),
  { testid: 2593, test_name: 'DIFFERENTIAL LEUCOCYTE COUNT (DLC)', short_name: 'DLC', test_type: 'multi-parameter', orderid: 3, catid: 1 },
  singleParameterTest(2594, 'PLATELET COUNT', 'PLT', 4, 1),
  singleParameterTest(2595, 'RBC COUNT', 'RBC', 5, 1),
  singleParameterTest(2596, 'HAEMATOCRIT (PCV)', 'PCV', 6, 1),
  singleParameterTest(2597, 'Mean Corpuscular Volume (MCV)', 'MCV', 7, 1),
  singleParameterTest(2598, 'Mean Cell Haemoglobin, MCH', 'MCH', 8, 1),
  singleParameterTest(2599, 'Mean Cell Haemoglobin CON (MCHC)', 'MCHC', 9, 1),
  singleParameterTest(2600, 'RDW-CV', 'RDW-CV', 10, 1),
  singleParameterTest(2601, 'RDW-SD', 'RDW-SD', 11, 1),
  singleParameterTest(2602, 'MPV', 'MPV', 12, 1),
  singleParameterTest(2603, 'PCT', 'PCT', 13, 1),
]

const cbcStep: CatalogueStep = {
  key: 'add_cbc_new_panel_v2',
  warning: '[DB] CBC (New) panel migration warning:',
  parts: [
    {
      kind: 'units',
      rows: [
        { unitid: 62, unitname: 'gm/dl' }, { unitid: 63, unitname: '/cumm' }, { unitid: 64, unitname: 'lacs/mm3' },
        { unitid: 65, unitname: 'million/cumm' }, { unitid: 66, unitname: 'fl' }, { unitid: 67, unitname: 'pg' },
        { unitid: 68, unitname: '%.' },
      ],
    },
    { kind: 'statement', sql: "DELETE FROM tests WHERE testid = 325 AND test_name = 'sasasas'", ignoreFailure: true },
    // Parameters of tests that come with the seed database.
    {
      kind: 'parameters',
      rows: [
        numericParameter(397, 213, 1, 'Mean Cell Haemoglobin, MCH', 38, '31.42'),
        numericParameter(398, 276, 1, 'Mean Cell Haemoglobin CON (MCHC)', 7, '34.0'),
        numericParameter(399, 279, 1, 'RDW-CV', 1, '13.0'),
        numericParameter(400, 2588, 1, 'PCT', 1, '0.15'),
      ],
    },
    { kind: 'tests', rows: cbcTests },
    {
      kind: 'parameters',
      rows: [
        numericParameter(423, 2591, 1, 'HAEMOGLOBIN', 62, '15.3'),
        numericParameter(424, 2592, 1, 'TOTAL WBC COUNT', 63, '5800'),
        numericParameter(425, 2593, 1, 'Neutrophils', 68, '55'),
        numericParameter(426, 2593, 2, 'Lymphocytes', 68, '34'),
        numericParameter(427, 2593, 3, 'Eosinophils', 68, '06'),
        numericParameter(428, 2593, 4, 'Monocytes', 1, '05'),
        numericParameter(429, 2593, 5, 'Basophils', 1, '00'),
        numericParameter(430, 2594, 1, 'PLATELET COUNT', 64, '2.32'),
        numericParameter(431, 2595, 1, 'RBC COUNT', 65, '4.87'),
        numericParameter(432, 2596, 1, 'HAEMATOCRIT (PCV)', 1, '39.6'),
        numericParameter(433, 2597, 1, 'Mean Corpuscular Volume (MCV)', 66, '81.31'),
        numericParameter(434, 2598, 1, 'Mean Cell Haemoglobin, MCH', 67, '31.42'),
        numericParameter(435, 2599, 1, 'Mean Cell Haemoglobin CON (MCHC)', 7, '38.64'),
        numericParameter(436, 2600, 1, 'RDW-CV', 1, '14.7'),
        numericParameter(437, 2601, 1, 'RDW-SD', 66, '39.4'),
        numericParameter(438, 2602, 1, 'MPV', 4, '6.4'),
        numericParameter(439, 2603, 1, 'PCT', 1, '0.149'),
      ],
    },
    {
      kind: 'ranges',
      rows: [
        range(1358, 423, 13.5, 18, '13.5-18.0', '15.3'),
        range(1359, 424, 4000, 11000, '4000-11000', '5800'),
        range(1360, 425, 40, 75, '40-75', '55'),
        range(1361, 426, 20, 40, '20-40', '34'),
        range(1362, 427, 0, 6, '00-06', '06'),
        range(1363, 428, 0, 6, '00-06', '05'),
        range(1364, 429, 0, 1, '00-01', '00'),
        range(1365, 430, 1.5, 4.5, '1.50-4.50', '2.32'),
        range(1366, 431, 3.5, 5.5, '3.5-5.5', '4.87'),
        range(1367, 432, 35, 54, '35-54', '39.6'),
        range(1368, 433, 76, 96, '76-96', '81.31'),
        range(1369, 434, 27, 32, '27.00-32.00', '31.42'),
        range(1370, 435, 30, 35, '30 - 35', '38.64'),
        range(1371, 436, 12, 14, '12-14', '14.7'),
        range(1372, 437, 27, 64, '27-64', '39.4'),
        range(1373, 438, 7.5, 11.5, '7.5-11.5', '6.4'),
        range(1374, 439, 0.1, 0.28, '0.10-0.28', '0.149'),
      ],
    },
    { kind: 'statement', sql: 'DELETE FROM rate_panel WHERE rateid = 335 AND panel_id = 23', ignoreFailure: true },
    {
      kind: 'panel',
      panel: { panel_id: 23, panel_name: 'CBC (New)', catid: 1, interpretation: CBC_INTERPRETATION, testids: cbcTests.map((t) => t.testid) },
    },
    { kind: 'rate', rate: { rateid: 340, rate_test_name: 'CBC (New)', panel_id: 23 } },
  ],
}

const lipid = simpleTests(2, [
  [2604, 'S.CHOLESTROL', 'CHOL', 921, 440, 19, '186'],
  [2605, 'S.HDL CHOLESTROL', 'HDL', 922, 441, 19, '49'],
  [2606, 'S.LDL CHOLESTROL', 'LDL', 923, 442, 69, '93'],
  [2607, 'S.VLDL', 'VLDL', 924, 443, 19, '44'],
  [2608, 'S.TRIGLYCERIDES', 'TG', 925, 444, 19, '222'],
  [2609, 'TOTAL CHOL/HDL RATIO', 'TC/HDL', 926, 445, 69, '3.8'],
  [2610, 'TOTAL LIPID', 'TLIPID', 927, 446, 19, '549'],
])

const lipidStep: CatalogueStep = {
  key: 'add_lipid_profile_new_panel_v2',
  warning: '[DB] Lipid Profile (New) panel migration warning:',
  parts: [
    { kind: 'units', rows: [{ unitid: 69, unitname: 'mg/d' }] },
    { kind: 'tests', rows: [singleParameterTest(2589, 'Total Lipid', 'Total Lipid', 86, 2)] },
    { kind: 'parameters', rows: [numericParameter(404, 2589, 1, 'Total Lipid', 19, '549')] },
    { kind: 'ranges', rows: [range(1357, 404, 400, 700, '400 - 700', '549')], keepOtherRanges: true },
    { kind: 'tests', rows: lipid.tests },
    { kind: 'parameters', rows: lipid.parameters },
    {
      kind: 'ranges',
      rows: [
        range(1375, 440, 130, 200, '130--200', '186'),
        range(1376, 441, 40, 70, '40--70', '49'),
        range(1377, 442, 60, 130, '60--130', '93'),
        range(1378, 443, 20, 45, '20--45', '44'),
        range(1379, 444, 0, 161, '<161', '222'),
        range(1380, 445, 3, 4.5, '3.0-4.5', '3.8'),
        range(1381, 446, 400, 700, '400--700', '549'),
      ],
    },
    {
      kind: 'panel',
      panel: { panel_id: 24, panel_name: 'Lipid Profile (New)', catid: 2, interpretation: '', testids: lipid.tests.map((t) => t.testid) },
    },
    { kind: 'rate', rate: { rateid: 341, rate_test_name: 'Lipid Profile (New)', panel_id: 24 } },
    { kind: 'rate', rate: { rateid: 342, rate_test_name: 'Total Lipid', testid: 2589 } },
  ],
}

const kidney = simpleTests(2, [
  [2611, 'BLOOD UREA', 'UREA', 931, 447, 19, '99'],
  [2612, 'S.CREATININE', 'CREAT', 932, 448, 19, '1.5'],
  [2613, 'S. URIC ACID', 'UA', 933, 449, 19, '7.7'],
  [2614, 'TOTAL PROTEIN', 'TP', 934, 450, 19, '6.9'],
  [2615, 'ALBUMIN', 'ALB', 935, 451, 19, '3.9'],
  [2616, 'GLOBULIN', 'GLOB', 936, 452, 19, '3.0'],
  [2617, 'A/G RATIO', 'AGR', 937, 453, 58, '1.3'],
  [2618, 'CALCIUM-SERUM', 'CA', 938, 454, 19, '8.6'],
])

const kidneyStep: CatalogueStep = {
  key: 'add_kft_new_panel_v2',
  warning: '[DB] Kidney Function Test (New) panel migration warning:',
  parts: [
    { kind: 'tests', rows: kidney.tests },
    { kind: 'parameters', rows: kidney.parameters },
    {
      kind: 'ranges',
      rows: [
        range(1382, 447, 13, 45, '13-45', '99'),
        range(1383, 448, 0.7, 1.5, '0.7-1.5', '1.5'),
        range(1384, 449, 1.5, 6, '1.5-6.0', '7.7'),
        range(1385, 450, 6.4, 8, '6.4-8.0', '6.9'),
        range(1386, 451, 3.8, 5, '3.8-5.0', '3.9'),
        range(1387, 452, 2, 3.5, '2.0-3.5', '3.0'),
        range(1388, 453, 1.1, 2.25, '1.10-2.25', '1.3'),
        range(1389, 454, 8.5, 11.5, '8.5-11.5', '8.6'),
      ],
    },
    {
      kind: 'panel',
      panel: { panel_id: 25, panel_name: 'Kidney Function Test (New)', catid: 2, interpretation: '', testids: kidney.tests.map((t) => t.testid) },
    },
    { kind: 'rate', rate: { rateid: 343, rate_test_name: 'Kidney Function Test (New)', panel_id: 25 } },
  ],
}

const URINE_TEST = 2590
const MICROSCOPIC = 'MICROSCOPIC EXAMINATION'
const urineParameters: ParameterRow[] = (
  [
    [410, 'Sp. Gravity', '', 'QNS'],
    [411, 'Albumin', '', 'NIL'],
    [412, 'Reaction', '', 'ACIDIC'],
    [413, 'Sugar', '', 'NIL'],
    [414, 'Colour', '', 'Yellow'],
    [415, 'Quantity', '', '20ML'],
    [416, 'Pus Cells', MICROSCOPIC, '2--4'],
    [417, 'RBC', MICROSCOPIC, 'NIL'],
    [418, 'Cast Cells', MICROSCOPIC, 'NIL'],
    [419, 'Crystals', MICROSCOPIC, 'NIL'],
    [420, 'Epith Cells', MICROSCOPIC, 'NIL'],
    [421, 'Bile Pigments', MICROSCOPIC, 'NIL'],
    [422, 'Bile Salt', MICROSCOPIC, 'NIL'],
  ] as Array<[number, string, string, string]>
).map(([paramid, parm_name, group_by, default_result], index) => ({
  paramid, testid: URINE_TEST, orderid: index + 1, parm_name, unitid: 58, input_type: 'text', group_by, default_result,
}))

const urineStep: CatalogueStep = {
  key: 'add_urine_routine_new_v2',
  warning: '[DB] Urine Routine Examination (New) migration warning:',
  parts: [
    {
      kind: 'testHeading',
      row: { testid: URINE_TEST, test_name: 'Urine Routine Examination (New)', short_name: 'Urine R/E (New)', test_type: 'multi-parameter-nested', orderid: 70, catid: 4 },
    },
    { kind: 'statement', sql: `DELETE FROM parameters WHERE testid = ${URINE_TEST}` },
    { kind: 'parameters', rows: urineParameters },
    { kind: 'rate', rate: { rateid: 344, rate_test_name: 'Urine Routine Examination (New)', testid: URINE_TEST } },
  ],
}

const liver = simpleTests(2, [
  [2619, 'TOTAL BILIRUBIN', 'TBIL', 941, 455, 19, '0.4'],
  [2620, 'DIRECT BILIRUBIN', 'DBIL', 942, 456, 19, '0.2'],
  [2621, 'INDIRECT BILIRUBIN', 'IBIL', 943, 457, 19, '0.2'],
  [2622, 'S.G.O.T', 'SGOT', 944, 458, 11, '13'],
  [2623, 'S.G.P.T', 'SGPT', 945, 459, 11, '17'],
  [2624, 'S.PROTEIN', 'SPROT', 946, 460, 19, '7.2'],
  [2625, 'S.ALBUMIN', 'SALB', 947, 461, 19, '4.0'],
  [2626, 'S.GLOBULIN', 'SGLOB', 948, 462, 19, '3.2'],
  [2627, 'A/G RATIO', 'LFT_AGR', 949, 463, 58, '1.3'],
  [2628, 'S.ALKALINE PO4', 'ALKP', 950, 464, 19, '53'],
])

const liverStep: CatalogueStep = {
  key: 'add_lft_new_panel_v2',
  warning: '[DB] Liver Function Test (New) panel migration warning:',
  parts: [
    { kind: 'tests', rows: liver.tests },
    { kind: 'parameters', rows: liver.parameters },
    {
      kind: 'ranges',
      rows: [
        range(1390, 455, 0.1, 1, '0.1-1.0', '0.4'),
        range(1391, 456, 0.1, 0.2, '0.1-0.2', '0.2'),
        range(1392, 457, 0.2, 0.7, '0.2-0.7', '0.2'),
        range(1393, 458, 5, 40, '5-40', '13'),
        range(1394, 459, 8, 35, '8-35', '17'),
        range(1395, 460, 6.5, 8, '6.5-8.0', '7.2'),
        range(1396, 461, 3.2, 5.2, '3.2-5.2', '4.0'),
        range(1397, 462, 3, 4.2, '3.0-4.2', '3.2'),
        range(1398, 463, 1.2, 2.5, '1.2-2.5', '1.3'),
        range(1399, 464, 65, 118, '65--118', '53'),
      ],
    },
    {
      kind: 'panel',
      panel: { panel_id: 26, panel_name: 'Liver Function Test (New)', catid: 2, interpretation: '', testids: liver.tests.map((t) => t.testid) },
    },
    { kind: 'rate', rate: { rateid: 345, rate_test_name: 'Liver Function Test (New)', panel_id: 26 } },
  ],
}

export const catalogueSteps: CatalogueStep[] = [cbcStep, lipidStep, kidneyStep, urineStep, liverStep]

// Fixed test columns: a built-in test prints its name, is always bold and carries no texts or fee.
const TEST_COLUMNS =
  'testid, test_name, short_name, test_type, orderid, catid, method, instrument, interpretation, notes, fee, comments, bold, display_test_name_in_report'
const TEST_VALUES = "?, ?, ?, ?, ?, ?, '', '', '', '', 0, '', 1, 1"

const testValues = (t: TestRow) => [t.testid, t.test_name, t.short_name, t.test_type, t.orderid, t.catid]


// A row that may exist is updated and otherwise inserted: the insert after the update is ignored
// when the row is there, so the columns the update leaves out keep their values.
const updateOrInsert = (update: Statement, insert: Statement): Statement[] => [update, insert]

function statementsOf(part: Exclude<StepPart, { kind: 'statement' }>): Statement[] {
  switch (part.kind) {
    case 'units':
      return part.rows.map((u) => ({
        sql: 'INSERT OR REPLACE INTO units (unitid, unitname) VALUES (?, ?)',
        values: [u.unitid, u.unitname],
      }))
    case 'tests':
      return part.rows.map((t) => ({ sql: `INSERT OR REPLACE INTO tests (${TEST_COLUMNS}) VALUES (${TEST_VALUES})`, values: testValues(t) }))
    case 'parameters':
      return part.rows.map((p) => ({
        sql:
          'INSERT OR REPLACE INTO parameters (paramid, testid, orderid, parm_name, unitid, input_type, group_by, ' +
          'default_result, optional, removed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0)',
        values: [p.paramid, p.testid, p.orderid, p.parm_name, p.unitid, p.input_type, p.group_by, p.default_result],
      }))
    case 'ranges':
      return part.rows.flatMap((r) => [
        ...(part.keepOtherRanges ? [] : [{ sql: 'DELETE FROM numeric_range WHERE paramid = ?', values: [r.paramid] }]),
        {
          sql:
            'INSERT OR REPLACE INTO numeric_range (numeric_range_id, paramid, gender, min_age, max_age, min_age_unit, ' +
            "max_age_unit, lower_value, upper_value, in_words, default_result) VALUES (?, ?, 'Any', 0, 100, 'Years', 'Years', ?, ?, ?, ?)",
          values: [r.numeric_range_id, r.paramid, r.lower_value, r.upper_value, r.in_words, r.default_result],
        },
      ])
    case 'testHeading': {
      const t = part.row
      return updateOrInsert(
        {
          sql: "UPDATE tests SET test_name = ?, short_name = ?, test_type = ?, orderid = ?, catid = ?, interpretation = '' WHERE testid = ?",
          values: [t.test_name, t.short_name, t.test_type, t.orderid, t.catid, t.testid],
        },
        { sql: `INSERT OR IGNORE INTO tests (${TEST_COLUMNS}) VALUES (${TEST_VALUES})`, values: testValues(t) },
      )
    }
    case 'panel':
      return panelStatements(part.panel)
    case 'rate':
      return rateStatements(part.rate)
  }
}

// A panel keeps its place in the panel list; its test list is rebuilt in the definition's order.
// Stored results of the panel are kept, also those of tests no longer in it: they are patients' records.
function panelStatements(panel: PanelDefinition): Statement[] {
  return [
    ...updateOrInsert(
      {
        sql: 'UPDATE panel SET panel_name = ?, catid = ?, interpretation = ?, hide_test_details = 0 WHERE panel_id = ?',
        values: [panel.panel_name, panel.catid, panel.interpretation, panel.panel_id],
      },
      {
        sql: 'INSERT OR IGNORE INTO panel (panel_id, panel_name, catid, interpretation, hide_test_details, orderid) VALUES (?, ?, ?, ?, 0, ?)',
        values: [panel.panel_id, panel.panel_name, panel.catid, panel.interpretation, panel.panel_id],
      },
    ),
    { sql: 'DELETE FROM panel_test WHERE panel_id = ?', values: [panel.panel_id] },
    ...panel.testids.map((testid) => ({ sql: 'INSERT INTO panel_test (panel_id, testid) VALUES (?, ?)', values: [panel.panel_id, testid] })),
  ]
}

// A rate keeps its price; everything else of it is the definition's.
function rateStatements(rate: RateDefinition): Statement[] {
  const link =
    'panel_id' in rate
      ? [
          { sql: 'DELETE FROM rate_panel WHERE panel_id = ?', values: [rate.panel_id] },
          { sql: 'INSERT INTO rate_panel (rateid, panel_id) VALUES (?, ?)', values: [rate.rateid, rate.panel_id] },
        ]
      : [
          { sql: 'DELETE FROM rate_test WHERE rateid = ? AND testid = ?', values: [rate.rateid, rate.testid] },
          { sql: 'INSERT INTO rate_test (rateid, testid) VALUES (?, ?)', values: [rate.rateid, rate.testid] },
        ]
  return [
    ...updateOrInsert(
      {
        sql: "UPDATE rate SET rate_test_name = ?, for_gender = 'Both', share_amount = 0, test_booking_allowed = 'Yes', lab_type = 'lab', lab_id = 1 WHERE rateid = ?",
        values: [rate.rate_test_name, rate.rateid],
      },
      {
        sql: "INSERT OR IGNORE INTO rate (rateid, rate_test_name, rate, for_gender, share_amount, test_booking_allowed, lab_type, lab_id) VALUES (?, ?, 0, 'Both', 0, 'Yes', 'lab', 1)",
        values: [rate.rateid, rate.rate_test_name],
      },
    ),
    ...link,
  ]
}

export async function runCatalogueStep(connection: Connection, step: CatalogueStep): Promise<void> {
  try {
    let pending: Statement[] = []
    for (const part of step.parts) {
      if (part.kind !== 'statement') {
        pending.push(...statementsOf(part))
      } else if (!part.ignoreFailure) {
        pending.push({ sql: part.sql, values: [] })
      } else {
        // A statement whose failure does not matter runs by itself, so its failure ends nothing.
        await executeAll(connection, pending)
        pending = []
        await connection.execute(part.sql).catch(() => {})
      }
    }
    pending.push({ sql: 'INSERT OR REPLACE INTO app_migrations (migration_key) VALUES (?)', values: [step.key] })
    await executeAll(connection, pending)
    console.log(`[DB] Migration: Successfully applied ${step.key}`)
  } catch (error) {
    console.warn(step.warning, failureText(error))
  }
}
