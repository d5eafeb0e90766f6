import { describe, expect, it } from 'vitest'
import {
  buildCalculatedChain,
  builtInPanelKind,
  calculatedRules,
  ckdStage,
  egfrText,
  type CalculationRule,
} from './calculated'
import { reportOf, type FixtureRow } from './testing/report-fixture'

// The chain under one row, as "label=value" texts; null when there is none.
function chainOf(lines: FixtureRow[], source: string, patient?: { years?: unknown; sex?: unknown }) {
  const { data, rowNamed } = reportOf(lines, patient)
  const row = rowNamed(source)
  const chain = buildCalculatedChain(data, row, row.panel_id ?? 'null')
  return chain && chain.map((r) => `${r.label}=${r.value}`)
}

interface ChainCase {
  what: string
  lines: FixtureRow[]
  source: string
  chain: string[] | null
}

const byFormula: Record<string, ChainCase[]> = {
  'mch, mchc': [
    {
      what: 'mcv leads on to MCH and MCHC',
      lines: [{ name: 'MCV', value: '84' }, { name: 'Hemoglobin', value: '14' }, { name: 'RBC Count', value: '5' }, { name: 'PCV', value: '42' }],
      source: 'MCV',
      chain: ['MCH=28', 'MCHC=33.33'],
    },
    {
      what: 'a test without parameters matched by its test name',
      lines: [{ name: 'Mean Corpuscular Volume, MCV', noParm: true, value: '84' }, { name: 'Hb', value: '14' }, { name: 'RBC', value: '5' }, { name: 'HCT', value: '42' }],
      source: 'Mean Corpuscular Volume, MCV',
      chain: ['MCH=28', 'MCHC=33.33'],
    },
    {
      what: 'RBC 0 drops MCH, MCHC still computed',
      lines: [{ name: 'MCV', value: '84' }, { name: 'Hemoglobin', value: '14' }, { name: 'RBC Count', value: '0' }, { name: 'PCV', value: '42' }],
      source: 'MCV',
      chain: ['MCHC=33.33'],
    },
  ],
  inr: [
    { what: 'no control or ISI: 12 and 1', lines: [{ name: 'Patient Value', test: 'Prothrombin Time', value: '15' }], source: 'Patient Value', chain: ['INR Value=1.25'] },
    {
      what: 'control and ISI from the case',
      lines: [{ name: 'Patient Value', test: 'PT', value: '15' }, { name: 'Control Value', value: '13' }, { name: 'ISI', value: '1.1' }],
      source: 'Patient Value',
      chain: ['INR Value=1.17'],
    },
    {
      what: 'an empty patient value with an ISI of 0',
      lines: [{ name: 'Patient Value', test: 'PT', value: '' }, { name: 'International Sensitivity Index', value: '0' }],
      source: 'Patient Value',
      chain: null,
    },
    {
      what: 'a mean normal PT of 0 with an ISI of 0',
      lines: [
        { name: 'Patient Value', test: 'PT', value: '15' },
        { name: 'Mean Normal PT', value: '0' },
        { name: 'International Sensitivity Index', value: '0' },
      ],
      source: 'Patient Value',
      chain: null,
    },
    { what: 'an APTT test gets no INR', lines: [{ name: 'Patient Value', test: 'APTT', value: '15' }], source: 'Patient Value', chain: null },
    {
      what: 'nor a partial thromboplastin test',
      lines: [{ name: 'Patient Value', test: 'Activated Partial Thromboplastin Time', value: '15' }],
      source: 'Patient Value',
      chain: null,
    },
  ],
  eag: [
    { what: 'HbA1c in percent', lines: [{ name: 'HbA1c', value: '6.5' }], source: 'HbA1c', chain: ['Estimated Average Glucose=139.85'] },
    { what: 'HbA1c as a fraction', lines: [{ name: 'HbA1c', value: '0.065' }], source: 'HbA1c', chain: ['Estimated Average Glucose=139.85'] },
    {
      what: "the catalogue's own HbA1c parameter",
      lines: [{ name: 'GLYCATED HAEMOGLOBIN (HbA1c)', value: '6.5' }],
      source: 'GLYCATED HAEMOGLOBIN (HbA1c)',
      chain: ['Estimated Average Glucose=139.85'],
    },
    {
      what: 'only the exact names: a name merely holding HbA1c is no source',
      lines: [{ name: 'HbA1c Variant Screen', value: '6.5' }],
      source: 'HbA1c Variant Screen',
      chain: null,
    },
    { what: 'a value with a unit is no number', lines: [{ name: 'HbA1c', value: '6.5 %' }], source: 'HbA1c', chain: null },
    { what: 'an empty value', lines: [{ name: 'HbA1c', value: '' }], source: 'HbA1c', chain: null },
  ],
  'lipid chain': [
    {
      what: 'TG 500: LDL not computed, the ratio reading LDL dropped, TG / HDL after it',
      lines: [{ name: 'Triglycerides', value: '500' }, { name: 'Total Cholesterol', value: '220' }, { name: 'HDL Cholesterol', value: '40' }],
      source: 'Triglycerides',
      chain: [
        'VLDL Cholesterol=100',
        'LDL Cholesterol=N/A (TG>400)',
        'Non-HDL Cholesterol=180',
        'Total Cholesterol / HDL Ratio=5.5',
        'TG / HDL Ratio=12.5',
      ],
    },
    {
      what: 'TG 150 gives the whole chain',
      lines: [{ name: 'Triglycerides', value: '150' }, { name: 'Cholesterol', value: '200' }, { name: 'HDL', value: '50' }],
      source: 'Triglycerides',
      chain: [
        'VLDL Cholesterol=30',
        'LDL Cholesterol=120',
        'Non-HDL Cholesterol=150',
        'Total Cholesterol / HDL Ratio=4',
        'LDL/HDL Ratio=2.4',
        'TG / HDL Ratio=3',
      ],
    },
    {
      what: 'a chain starting at LDL Cholesterol',
      lines: [{ name: 'LDL Cholesterol', value: '110' }, { name: 'Total Cholesterol', value: '200' }, { name: 'HDL Cholesterol', value: '50' }, { name: 'Triglycerides', value: '150' }],
      source: 'LDL Cholesterol',
      chain: ['Non-HDL Cholesterol=150', 'Total Cholesterol / HDL Ratio=4', 'LDL/HDL Ratio=2.2', 'TG / HDL Ratio=3'],
    },
    {
      what: 'a row named with the blanks around "/" starts at TG / HDL',
      lines: [{ name: 'LDL / HDL Ratio', value: '2' }, { name: 'Triglycerides', value: '100' }, { name: 'HDL Cholesterol', value: '50' }],
      source: 'LDL / HDL Ratio',
      chain: ['TG / HDL Ratio=2'],
    },
    {
      what: 'LDL Cholesterol (Direct) in the group hides LDL, whose value still feeds LDL/HDL',
      lines: [
        { name: 'Triglycerides', value: '150' },
        { name: 'Total Cholesterol', value: '200' },
        { name: 'HDL Cholesterol', value: '50' },
        { name: 'LDL Cholesterol (Direct)', value: '100' },
      ],
      source: 'Triglycerides',
      chain: ['VLDL Cholesterol=30', 'Non-HDL Cholesterol=150', 'Total Cholesterol / HDL Ratio=4', 'LDL/HDL Ratio=2.4', 'TG / HDL Ratio=3'],
    },
    {
      what: 'HDL 0: every division by it dropped',
      lines: [{ name: 'Non-HDL Cholesterol', value: '150' }, { name: 'Total Cholesterol', value: '200' }, { name: 'HDL Cholesterol', value: '0' }],
      source: 'Non-HDL Cholesterol',
      chain: null,
    },
  ],
  'bun, osmolality': [
    {
      what: 'serum urea → BUN → Serum Osmolality',
      lines: [{ name: 'Serum Urea', value: '30' }, { name: 'Sodium', value: '140' }, { name: 'Glucose', value: '90' }],
      source: 'Serum Urea',
      chain: ['BUN=14.01', 'Serum Osmolality=290'],
    },
    {
      what: 'glucose below 30 is mmol/L, an empty BUN takes the urea',
      lines: [{ name: 'BUN', value: '' }, { name: 'Serum Urea', value: '30' }, { name: 'Serum Sodium', value: '140' }, { name: 'Blood Glucose', value: '5' }],
      source: 'BUN',
      chain: ['Serum Osmolality=290'],
    },
    { what: 'no sodium', lines: [{ name: 'BUN', value: '14' }, { name: 'Glucose', value: '90' }], source: 'BUN', chain: null },
  ],
  'globulin, ag_ratio': [
    {
      what: 'serum protein (total) → Globulin → A/G Ratio',
      lines: [{ name: 'Serum Protein (Total)', value: '7' }, { name: 'Albumin', value: '4' }],
      source: 'Serum Protein (Total)',
      chain: ['Globulin=3', 'A/G Ratio=1.33'],
    },
    {
      what: 'serum albumin as the source, the protein looked up',
      lines: [{ name: 'Serum Albumin', value: '4' }, { name: 'Total Protein', value: '7.5' }],
      source: 'Serum Albumin',
      chain: ['Globulin=3.5', 'A/G Ratio=1.14'],
    },
    {
      what: 'an albumin of 0 falls through to the next name',
      lines: [{ name: 'Serum Protein (Total)', value: '7' }, { name: 'Albumin', value: '0' }, { name: 'Serum Albumin', value: '4' }],
      source: 'Serum Protein (Total)',
      chain: ['Globulin=3', 'A/G Ratio=1.33'],
    },
    {
      what: 'globulin 0 gives no A/G',
      lines: [{ name: 'Serum Protein (Total)', value: '7' }, { name: 'Albumin', value: '7' }],
      source: 'Serum Protein (Total)',
      chain: ['Globulin=0'],
    },
    { what: 'no albumin in the case', lines: [{ name: 'Serum Protein (Total)', value: '7' }], source: 'Serum Protein (Total)', chain: null },
  ],
  'single rows': [
    {
      what: 'transferrin saturation',
      lines: [{ name: 'Total Iron Binding Capacity (TIBC)', value: '300' }, { name: 'Serum Iron', value: '90' }],
      source: 'Total Iron Binding Capacity (TIBC)',
      chain: ['Transferrin Saturation=30'],
    },
    {
      what: 'transferrin saturation with TIBC 0',
      lines: [{ name: 'Total Iron Binding Capacity (TIBC)', value: '0' }, { name: 'Serum Iron', value: '90' }],
      source: 'Total Iron Binding Capacity (TIBC)',
      chain: null,
    },
    {
      what: 'indirect bilirubin',
      lines: [{ name: 'Serum Bilirubin (Direct)', value: '0.3' }, { name: 'Total Bilirubin', value: '1.2' }],
      source: 'Serum Bilirubin (Direct)',
      chain: ['Serum Bilirubin (Indirect)=0.9'],
    },
    {
      what: 'anion gap',
      lines: [{ name: 'Bicarbonate', value: '24' }, { name: 'Sodium', value: '140' }, { name: 'Chloride', value: '104' }],
      source: 'Bicarbonate',
      chain: ['Anion Gap=12'],
    },
    {
      what: 'FT3 / FT4',
      lines: [{ name: 'Free T4 (FT4)', value: '1.2' }, { name: 'FT3', value: '0.4' }],
      source: 'Free T4 (FT4)',
      chain: ['FT3 / FT4 Ratio=0.33'],
    },
  ],
  corrected_ca: [
    { what: 'albumin in g/dL', lines: [{ name: 'Serum Calcium', value: '8' }, { name: 'Albumin', value: '3.5' }], source: 'Serum Calcium', chain: ['Corrected Calcium=8.4'] },
    { what: 'albumin above 10 read as g/L', lines: [{ name: 'Serum Calcium', value: '8' }, { name: 'Albumin', value: '35' }], source: 'Serum Calcium', chain: ['Corrected Calcium=8.4'] },
    {
      what: 'every albumin 0: the last one counts',
      lines: [{ name: 'Serum Calcium', value: '8' }, { name: 'Albumin', value: '0' }, { name: 'Serum Albumin', value: '0' }],
      source: 'Serum Calcium',
      chain: ['Corrected Calcium=11.2'],
    },
    {
      what: 'albumin 0 and the next name missing',
      lines: [{ name: 'Serum Calcium', value: '8' }, { name: 'Albumin', value: '0' }],
      source: 'Serum Calcium',
      chain: null,
    },
  ],
  de_ritis: [
    { what: 'a saved AST', lines: [{ name: 'SGPT (ALT)', value: '40' }, { name: 'SGOT (AST)', value: '80' }], source: 'SGPT (ALT)', chain: ['SGOT/SGPT Ratio=2'] },
    {
      what: 'an AST without a saved result is skipped',
      lines: [{ name: 'SGPT (ALT)', value: '40' }, { name: 'SGOT (AST)', value: '80', saved: false }],
      source: 'SGPT (ALT)',
      chain: null,
    },
    {
      what: 'the skipped one lets a later name count',
      lines: [{ name: 'SGPT (ALT)', value: '40' }, { name: 'SGOT (AST)', value: '80', saved: false }, { name: 'AST', value: '20' }],
      source: 'SGPT (ALT)',
      chain: ['SGOT/SGPT Ratio=0.5'],
    },
    {
      what: "the source's own test first",
      lines: [
        { name: 'SGOT (AST)', value: '80', testid: 1 },
        { name: 'SGPT (ALT)', value: '40', testid: 9 },
        { name: 'SGOT (AST)', value: '60', testid: 9 },
      ],
      source: 'SGPT (ALT)',
      chain: ['SGOT/SGPT Ratio=1.5'],
    },
  ],
}

describe.each(Object.entries(byFormula))('calculated rows: %s', (_, cases) => {
  it.each(cases)('$what', ({ lines, source, chain }) => {
    expect(chainOf(lines, source)).toEqual(chain)
  })
})

describe('UACR by the units of its rows', () => {
  const uacr = (albumin: string, albuminUnit: string, creatinine: string, creatinineUnit: string) =>
    chainOf(
      [
        { name: 'Urine Creatinine', value: creatinine, unit: creatinineUnit },
        { name: 'Urine Albumin', value: albumin, unit: albuminUnit },
      ],
      'Urine Creatinine',
    )
  it.each([
    ['20', 'mg/L', '100', 'mg/dL', 'UACR=20'],
    ['2', 'mg/dL', '100', 'mg/dL', 'UACR=20'],
    ['20', 'mg/L', '10000', 'µmol/L', 'UACR=17.68'],
    ['20', 'mg/L', '10000', 'μmol/L', 'UACR=17.68'],
    ['20', 'mg/L', '10000', ' UMOL/L ', 'UACR=17.68'],
    ['20', 'mg/L', '10', 'mmol/L', 'UACR=17.68'],
    ['20', 'mg/dL', '10000', 'µmol/L', 'UACR=176.83'],
    ['2', 'mg/dL', '10', 'MMOL/L', 'UACR=17.68'],
    // No guessing from the size: a large creatinine in mg/dL stays as it is.
    ['20', 'mg/L', '10000', 'mg/dL', 'UACR=0.2'],
    ['20', '', '100', '', 'UACR=20'],
    ['20', 'mg%', '100', 'g/L?', 'UACR=20'],
  ])('albumin %s %s, creatinine %s %s', (a, au, c, cu, expected) => {
    expect(uacr(a, au, c, cu)).toEqual([expected])
  })
  it.each([
    ['20', '0'],
    ['', '100'],
    ['20', ''],
  ])('albumin %j, creatinine %j: no row', (a, c) => {
    expect(uacr(a, 'mg/L', c, 'mg/dL')).toBeNull()
  })
})

describe('eGFR (CKD-EPI 2021, creatinine) with its stage', () => {
  const creatinine = (value: string, years: unknown, sex: unknown) =>
    chainOf([{ name: 'Serum Creatinine', value }], 'Serum Creatinine', { years, sex })?.[0] ?? null
  it.each([
    ['1.0', 60, 'Female', 'eGFR (CKD Stage)=64.5 (G2)'],
    ['1.0', 60, 'Male', 'eGFR (CKD Stage)=86.16 (G2)'],
    ['0.2', 40, 'M', 'eGFR (CKD Stage)=154.29 (G1)'],
    ['0.29', 40, 'M', 'eGFR (CKD Stage)=154.29 (G1)'],
    ['5.0', 70, 'M', 'eGFR (CKD Stage)=11.74 (G5)'],
    ['1.0', 60, 'W', 'eGFR (CKD Stage)=64.5 (G2)'],
    ['1.0', 60, '2', 'eGFR (CKD Stage)=64.5 (G2)'],
    ['1.0', 60, '', 'eGFR (CKD Stage)=86.16 (G2)'],
    ['1.0', '60', ' f ', 'eGFR (CKD Stage)=64.5 (G2)'],
    ['2.0', 55, 'F', 'eGFR (CKD Stage)=28.96 (G4)'],
    // Children get the adult equation too, as the report has always shown it.
    ['0.5', 8, 'M', 'eGFR (CKD Stage)=161.35 (G1)'],
  ])('creatinine %s, %s years, sex %j', (value, years, sex, expected) => {
    expect(creatinine(value, years, sex)).toBe(expected)
  })
  // 88.42 µmol/L is 1 mg/dL; 88.4 is a hair below it.
  it.each([
    ['88.42', 'µmol/L', 'eGFR (CKD Stage)=64.5 (G2)'],
    ['88.4', 'µmol/L', 'eGFR (CKD Stage)=64.51 (G2)'],
    ['88.4', 'μmol/L', 'eGFR (CKD Stage)=64.51 (G2)'],
    ['88.4', ' UMOL/L ', 'eGFR (CKD Stage)=64.51 (G2)'],
    ['88.4', 'Micromol/L', 'eGFR (CKD Stage)=64.51 (G2)'],
    ['176.84', 'umol/l', 'eGFR (CKD Stage)=28.96 (G4)'],
    ['1.0', 'mg/dL', 'eGFR (CKD Stage)=64.5 (G2)'],
    // An unknown unit is read as mg/dL.
    ['1.0', 'mg%', 'eGFR (CKD Stage)=64.5 (G2)'],
    ['88.4', 'mmol/L?', 'eGFR (CKD Stage)=0.3 (G5)'],
  ])('creatinine %s %j', (value, unit, expected) => {
    const years = unit === 'umol/l' ? 55 : 60
    expect(chainOf([{ name: 'Serum Creatinine', value, unit }], 'Serum Creatinine', { years, sex: 'F' })).toEqual([expected])
  })
  it.each([
    ['0 years', '1.0', 0],
    ['age missing', '1.0', undefined],
    ['age not a number', '1.0', 'abc'],
    ['no creatinine', '', 60],
  ])('%s: no row', (_, value, years) => {
    expect(creatinine(value, years, 'F')).toBeNull()
  })

  // At the creatinine equal to κ both creatinine terms are 1, so the published equation
  // (Inker LA et al., N Engl J Med 2021;385:1737-49; the single form on kidney.org's
  // "CKD-EPI Creatinine Equation (2021)" page) reduces to 142 × 0.9938^age (× 1.012 for women).
  it.each([
    [0.7, 60, 'F' as const, 142 * 0.9938 ** 60 * 1.012, '98.95 (G1)'],
    [0.9, 60, 'M' as const, 142 * 0.9938 ** 60, '97.78 (G1)'],
    [0.7, 50, 'F' as const, 142 * 0.9938 ** 50 * 1.012, '105.3 (G1)'],
    [0.9, 50, 'M' as const, 142 * 0.9938 ** 50, '104.05 (G1)'],
  ])('creatinine at κ %s, %s years, %s', (scr, age, sex, closedForm, text) => {
    expect(egfrText(scr, age, sex)).toBe(text)
    expect(Number(text.split(' ')[0])).toBeCloseTo(closedForm, 2)
  })
  // A published whole-number value: the National Kidney Foundation's eGFR calculator
  // (kidney.org, CKD-EPI 2021 creatinine) gives 71 mL/min/1.73m² for a man of 55 with a
  // serum creatinine of 1.2 mg/dL.
  it('matches the published calculator value for a man of 55 with creatinine 1.2', () => {
    const text = egfrText(1.2, 55, 'M')
    expect(text).toBe('71.42 (G2)')
    expect(Math.round(Number(text.split(' ')[0]))).toBe(71)
  })
  it.each([
    [90, 'G1'], [89.99, 'G2'], [60, 'G2'], [59.99, 'G3a'], [45, 'G3a'], [44.99, 'G3b'],
    [30, 'G3b'], [29.99, 'G4'], [15, 'G4'], [14.99, 'G5'],
  ])('eGFR %s is stage %s', (egfr, stage) => {
    expect(ckdStage(egfr)).toBe(stage)
  })
})

describe('where chains are switched off', () => {
  const tg = (extra: Partial<FixtureRow>, panels: { panel_id: number; panel_name: string }[] = []) => {
    const { data, rows } = reportOf(
      [{ name: 'Triglycerides', value: '150', ...extra }],
      { years: 60, sex: 'F' },
      panels,
    )
    return buildCalculatedChain(data, rows[0], rows[0].panel_id ?? 'null')
  }
  it.each([
    ['panel 23', { panel_id: 23 }],
    ['panel 26', { panel_id: 26 }],
    ["a package's copy of panel 24", { panel_id: 24, package_id: 7 }],
    ['a KFT (Basic) panel with another id', { panel_id: 91, panel_name: 'KFT (Basic)' }],
    ['an LFT (Basic) panel', { panel_id: 92, panel_name: ' LFT (basic) ' }],
    ['a Lipid Profile (New) panel', { panel_id: 93, panel_name: 'Lipid Profile (New)' }],
    ['the built-in urine test', { test: 'Urine R/E (Basic)' }],
  ])('%s', (_, extra) => {
    expect(tg(extra)).toBeNull()
  })
  it('the panel name from the panel list', () => {
    expect(tg({ panel_id: 94 }, [{ panel_id: 94, panel_name: 'CBC (New)' }])).toBeNull()
  })
  it('a stand-alone test and another panel keep their chains', () => {
    expect(tg({})?.[0]).toMatchObject({ label: 'VLDL Cholesterol', value: '30', unit: 'mg/dL', reference: '< 30' })
    expect(tg({ panel_id: 40, panel_name: 'Lipid panel' })?.[0].value).toBe('30')
  })
  it('panel key 25 while the row itself has no panel', () => {
    const { data, rows } = reportOf([{ name: 'Triglycerides', value: '150' }])
    expect(buildCalculatedChain(data, rows[0], '25')).toBeNull()
    expect(buildCalculatedChain(data, rows[0], 'null')).not.toBeNull()
  })
  it('the built-in panel names are one list for chains and panel kinds', () => {
    expect(builtInPanelKind(99, 'kft (basic)')).toBe('kidney')
    expect(builtInPanelKind(99, 'lft (basic)')).toBe('liver')
    expect(builtInPanelKind('24', '')).toBe('lipid')
    expect(builtInPanelKind(99, 'renal panel')).toBeNull()
  })
})

describe('dropping a row a group already reports', () => {
  const serumUrea = { name: 'Serum Urea', value: '30', panel_id: 40 }
  it.each([
    ['a row BUN in the same panel', [{ name: 'BUN', value: '', panel_id: 40 }], null],
    ['a phrase holding BUN', [{ name: 'BUN (Blood Urea Nitrogen)', value: '', panel_id: 40 }], null],
    ['a word only starting with BUN', [{ name: 'Bunyavirus IgG', value: '', panel_id: 40 }], ['BUN=14.01']],
    ['BUN in another panel', [{ name: 'BUN', value: '', panel_id: 41 }], ['BUN=14.01']],
    ['BUN in the same panel of another category', [{ name: 'BUN', value: '', panel_id: 40, category: 2 }], ['BUN=14.01']],
  ])('%s', (_, others, chain) => {
    expect(chainOf([serumUrea, ...others], 'Serum Urea')).toEqual(chain)
  })
})

describe('chain length and table', () => {
  it('holds the 23 rules in order', () => {
    expect(calculatedRules).toHaveLength(23)
    expect(calculatedRules.map((r) => r.formula_key).slice(0, 3)).toEqual(['mch', 'mchc', 'inr'])
    expect(calculatedRules[14]).toMatchObject({ source_parm_name: 'serum albumin', unit: 'g/dL' })
    expect(calculatedRules.every((r) => r.unit_mode === 'fixed')).toBe(true)
  })
  it('stops after 10 steps of a table that loops', () => {
    const looping: CalculationRule[] = [
      { source_testname: 'start', source_parm_name: 'start', calculated_label: 'Step One', formula_key: 'vldl', unit: '', unit_mode: 'fixed', reference: '' },
      { source_testname: 'step one', source_parm_name: 'step one', calculated_label: 'Step Two', formula_key: 'vldl', unit: '', unit_mode: 'fixed', reference: '' },
      { source_testname: 'step two', source_parm_name: 'step two', calculated_label: 'Step One', formula_key: 'vldl', unit: '', unit_mode: 'fixed', reference: '' },
    ]
    const { data, rows } = reportOf([{ name: 'Start', value: '1000000000' }])
    const chain = buildCalculatedChain(data, rows[0], 'null', looping)
    expect(chain).toHaveLength(10)
    expect(chain?.[9].value).toBe('102.4')
  })
})
