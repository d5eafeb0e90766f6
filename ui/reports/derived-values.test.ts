import { describe, expect, it } from 'vitest'
import { applyDerivedPanelValues, derivedPanelValues } from './derived-values'
import { reportOf, type FixtureRow } from './testing/report-fixture'

// One panel's rows with their values; typing `typed` into `trigger` gives the written targets.
function typeInto(
  panel: { panel_id: number; panel_name?: string; package_id?: number },
  values: Record<string, string>,
  trigger: string,
  typed: string,
) {
  const lines: FixtureRow[] = Object.entries(values).map(([name, value]) => ({ name, value, test: 'Panel test', testid: 1, ...panel }))
  const { data, rowNamed, entryOf } = reportOf(lines)
  const row = rowNamed(trigger)
  entryOf(row).result_value = typed
  const names = new Map(data.resultArray.map((e, i) => [e, lines[i].name]))
  return Object.fromEntries(derivedPanelValues(data, row).map((w) => [names.get(w.entry), w.value]))
}

const bloodCount = {
  Haemoglobin: '14',
  'RBC Count': '5',
  'Haematocrit (PCV)': '42',
  'Mean Corpuscular Volume (MCV)': 'old',
  'Mean Cell Haemoglobin, MCH': 'old',
  'Mean Cell Haemoglobin Con (MCHC)': 'old',
}
const lipid = {
  'Total Cholesterol': '200',
  'HDL Cholesterol': '50',
  Triglycerides: '150',
  'VLDL Cholesterol': '',
  'LDL Cholesterol': '77',
  'Total Cholesterol / HDL': '',
  'Total Lipid': '',
}
const protein = { 'Total Protein': '7', Albumin: '4', Globulin: '', 'A/G Ratio': 'kept' }

describe('derived values of the built-in panels', () => {
  it.each([
    ['blood count 14/5/42', { panel_id: 23 }, bloodCount, 'Haemoglobin', '14',
      { 'Mean Corpuscular Volume (MCV)': '84.00', 'Mean Cell Haemoglobin, MCH': '28.00', 'Mean Cell Haemoglobin Con (MCHC)': '33.33' }],
    ['blood count with RBC 0 keeps MCV and MCH', { panel_id: 23 }, bloodCount, 'RBC Count', '0',
      { 'Mean Cell Haemoglobin Con (MCHC)': '33.33' }],
    ['typing into MCV itself', { panel_id: 23 }, bloodCount, 'Mean Corpuscular Volume (MCV)', '90', {}],
    ['lipid 200/50/150', { panel_id: 24 }, lipid, 'Triglycerides', '150',
      { 'VLDL Cholesterol': '30', 'LDL Cholesterol': '120', 'Total Cholesterol / HDL': '4.0', 'Total Lipid': '520' }],
    ['lipid with TG 500 empties LDL', { panel_id: 24 }, lipid, 'Triglycerides', '500',
      { 'VLDL Cholesterol': '100', 'LDL Cholesterol': '', 'Total Cholesterol / HDL': '4.0', 'Total Lipid': '800' }],
    ['VLDL rounds a half up', { panel_id: 24 }, lipid, 'Triglycerides', '152.5',
      { 'VLDL Cholesterol': '31', 'LDL Cholesterol': '119', 'Total Cholesterol / HDL': '4.0', 'Total Lipid': '522' }],
    ['kidney 7/4', { panel_id: 25 }, protein, 'Albumin', '4', { Globulin: '3.0', 'A/G Ratio': '1.3' }],
    ['kidney 7/7 keeps A/G', { panel_id: 25 }, protein, 'Albumin', '7', { Globulin: '0.0' }],
    ['"12.5 g" read as 12.5', { panel_id: 25 }, protein, 'Total Protein', '12.5 g', { Globulin: '8.5', 'A/G Ratio': '0.5' }],
    ['no leading number leaves the targets', { panel_id: 25 }, protein, 'Total Protein', 'g 7', {}],
    ['a KFT (Basic) panel with another id', { panel_id: 91, panel_name: 'KFT (Basic)' }, protein, 'Albumin', '4',
      { Globulin: '3.0', 'A/G Ratio': '1.3' }],
    ['liver 7/4', { panel_id: 26 }, protein, 'Albumin', '4', { Globulin: '3.0', 'A/G Ratio': '1.3' }],
    ['liver 7/7', { panel_id: 26 }, protein, 'Albumin', '7', { Globulin: '0.0' }],
    ['liver "s." names', { panel_id: 26 }, { 'S.PROTEIN': '7', 'S.ALBUMIN': '4', 'S.GLOBULIN': '', 'A/G RATIO': '' }, 'S.ALBUMIN', '4',
      { 'S.GLOBULIN': '3.0', 'A/G RATIO': '1.3' }],
    ['an LFT (Basic) panel', { panel_id: 92, panel_name: 'LFT (Basic)' }, protein, 'Albumin', '4', { Globulin: '3.0', 'A/G Ratio': '1.3' }],
    ['a panel of another kind', { panel_id: 40, panel_name: 'Renal panel' }, protein, 'Albumin', '4', {}],
  ])('%s', (_, panel, values, trigger, typed, written) => {
    expect(typeInto(panel, values, trigger, typed)).toEqual(written)
  })

  it('lipid without a VLDL parameter leaves LDL alone', () => {
    const { 'VLDL Cholesterol': _, ...noVldl } = lipid
    expect(typeInto({ panel_id: 24 }, noVldl, 'Total Cholesterol', '200')).toEqual({ 'Total Cholesterol / HDL': '4.0', 'Total Lipid': '520' })
  })

  it.each([
    ['. INDIRECT BILIRUBIN'],
    ['INDIRECT BILIRUBIN'],
    ['Indirect Bilirubin'],
  ])('liver indirect bilirubin named %j', (indirect) => {
    const values = { 'TOTAL BILIRUBIN': '1.2', 'DIRECT BILIRUBIN': '0.3', [indirect]: '' }
    expect(typeInto({ panel_id: 26 }, values, 'DIRECT BILIRUBIN', '0.3')).toEqual({ [indirect]: '0.9' })
  })

  it("writes only the entries of the typed row's panel and package", () => {
    const names = ['Total Protein', 'Albumin', 'Globulin']
    const lines: FixtureRow[] = [
      ...names.map((name, i) => ({ name, paramid: i + 1, testid: 1, panel_id: 25, value: name === 'Globulin' ? '' : '7' })),
      ...names.map((name, i) => ({ name, paramid: i + 1, testid: 1, panel_id: 25, package_id: 9, value: i === 1 ? '4' : '7' })),
    ]
    const { data, rows, entryOf } = reportOf(lines)
    applyDerivedPanelValues(data, rows[4])
    expect(data.resultArray.map((e) => e.result_value)).toEqual(['7', '7', '', '7', '4', '3.0'])
    applyDerivedPanelValues(data, rows[1])
    expect(entryOf(rows[2]).result_value).toBe('0.0')
  })

  it('the panel name from the panel list', () => {
    const { data, rows } = reportOf(
      Object.entries(protein).map(([name, value]) => ({ name, value, testid: 1, panel_id: 77 })),
      { years: 60, sex: 'F' },
      [{ panel_id: 77, panel_name: 'Kidney Function Test (New)' }],
    )
    expect(derivedPanelValues(data, rows[1]).map((w) => w.value)).toEqual(['3.0', '1.3'])
  })
})
