// Small report trees for the result-entry tests: one grid row and one value entry per line.
import type { GridRow, PanelRef, ReportData, ValueEntry } from '../calculated'

export interface FixtureRow {
  /** Parameter name (the test name too unless `test` is given). */
  name: string
  value?: string
  unit?: string
  test?: string
  /** A row of a test without parameters: matched by its test name only. */
  noParm?: boolean
  paramid?: number
  testid?: number
  panel_id?: number | null
  package_id?: number | null
  panel_name?: string
  category?: number
  /** Loaded from a saved result (default true). */
  saved?: boolean
}

export function reportOf(
  lines: FixtureRow[],
  patient: ReportData['patient'] = { years: 60, sex: 'F' },
  panels: PanelRef[] = [],
) {
  const data: ReportData = { tableData: {}, resultArray: [], panels, patient }
  const rows: GridRow[] = lines.map((line, i) => {
    const paramid = line.paramid ?? i + 1
    const row: GridRow = {
      paramid,
      testid: line.testid ?? paramid,
      panel_id: line.panel_id ?? null,
      package_id: line.package_id ?? null,
      panel_name: line.panel_name ?? null,
      test_name: line.test ?? line.name,
      parm_name: line.noParm ? null : line.name,
      unitname: line.unit ?? '',
    }
    const category = String(line.category ?? 1)
    const panelKey = row.panel_id === null ? 'null' : String(row.panel_id)
    const panelsOf = (data.tableData[category] ??= {})
    const tests = (panelsOf[panelKey] ??= {})
    ;(tests[String(row.testid)] ??= []).push(row)
    const entry: ValueEntry = {
      paramid,
      testid: row.testid,
      panel_id: row.panel_id,
      package_id: row.package_id,
      result_value: line.value ?? '',
      has_saved_result: line.saved ?? true,
    }
    data.resultArray.push(entry)
    return row
  })
  const rowNamed = (name: string, nth = 0) => {
    const found = rows.filter((r) => (r.parm_name ?? r.test_name)?.toLowerCase() === name.toLowerCase())
    if (!found[nth]) throw new Error(`no fixture row ${name}`)
    return found[nth]
  }
  const entryOf = (row: GridRow) => data.resultArray[rows.indexOf(row)]
  return { data, rows, rowNamed, entryOf }
}
