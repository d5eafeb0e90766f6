// Derived parameters of the four built-in panels, filled while a trigger value is typed and saved
// with the other results. Pure: returns the writes; the report page applies them to its entries.

import {
  builtInPanelKind,
  groupKey,
  normalizeName,
  type GridRow,
  type ReportData,
  type ValueEntry,
} from './calculated'
import { readLeadingNumber } from './flags'

export interface DerivedWrite {
  entry: ValueEntry
  value: string
}

// The catalogue's panels name some rows ". INDIRECT BILIRUBIN" where others say "INDIRECT BILIRUBIN".
function derivedName(text: unknown): string {
  return normalizeName(text).replace(/^[.\s]+/, '')
}


const bloodCountTriggers = ['haemoglobin', 'hemoglobin', 'rbc count', 'total rbc count', 'haematocrit (pcv)', 'hematocrit (hct)']
const lipidTriggers = ['s.cholestrol', 'total cholesterol', 's.hdl cholestrol', 'hdl cholesterol', 's.triglycerides', 'triglycerides']
const kidneyTriggers = ['total protein', 'serum protein (total)', 'serum protein', 'albumin', 'serum albumin']
const bilirubinTriggers = ['total bilirubin', 'serum bilirubin (total)', 'direct bilirubin', 'serum bilirubin (direct)']
const liverProteinTriggers = ['s.protein', 's.albumin', ...kidneyTriggers]

// Whole numbers from sums of decimals (0.8 × TG) can land a hair below the true value.
const floorWhole = (x: number) => Math.floor(Number(x.toFixed(9)))

/** The value entries to write after a row's value changed; empty outside the built-in panels. */
export function derivedPanelValues(data: ReportData, row: GridRow): DerivedWrite[] {
  const trigger = derivedName(row.parm_name) || derivedName(row.test_name)
  const panelName =
    normalizeName(row.panel_name) ||
    normalizeName(data.panels.find((p) => String(p.panel_id) === String(row.panel_id))?.panel_name)
  const kind = builtInPanelKind(row.panel_id, panelName)
  if (!kind) return []

  const candidates = data.resultArray.filter(
    (e) => groupKey(e.panel_id) === groupKey(row.panel_id) && groupKey(e.package_id) === groupKey(row.package_id),
  )
  const names = new Map<string, string>()
  const panelKey = groupKey(row.panel_id)
  for (const panelsOf of Object.values(data.tableData)) {
    for (const rows of Object.values(panelsOf[panelKey] ?? {})) {
      for (const r of rows) {
        const id = String(r.paramid)
        if (!names.has(id)) names.set(id, derivedName(r.parm_name) || derivedName(r.test_name))
      }
    }
  }
  const find = (...wanted: string[]) => candidates.find((e) => wanted.includes(names.get(String(e.paramid)) ?? ''))
  const num = (entry: ValueEntry | undefined) => readLeadingNumber(entry?.result_value)
  const has = (...xs: number[]) => xs.every((x) => !Number.isNaN(x))

  const writes: DerivedWrite[] = []
  const write = (entry: ValueEntry | undefined, value: string) => {
    if (entry) writes.push({ entry, value })
  }

  const proteinParts = (tp: number, alb: number, globulin: ValueEntry | undefined, ratio: ValueEntry | undefined) => {
    if (!has(tp, alb)) return
    const g = Math.round((tp - alb) * 10) / 10
    write(globulin, g.toFixed(1))
    if (g > 0) write(ratio, (alb / g).toFixed(1))
  }

  if (kind === 'bloodCount' && bloodCountTriggers.includes(trigger)) {
    const hb = num(find('haemoglobin', 'hemoglobin'))
    const rbc = num(find('rbc count', 'total rbc count'))
    const pcv = num(find('haematocrit (pcv)', 'hematocrit (hct)'))
    if (has(pcv, rbc) && rbc > 0) write(find('mean corpuscular volume (mcv)', 'mcv'), ((pcv / rbc) * 10).toFixed(2))
    if (has(hb, rbc) && rbc > 0) write(find('mean cell haemoglobin, mch', 'mch'), ((hb / rbc) * 10).toFixed(2))
    if (has(hb, pcv) && pcv > 0) write(find('mean cell haemoglobin con (mchc)', 'mchc'), ((hb / pcv) * 100).toFixed(2))
  } else if (kind === 'lipid' && lipidTriggers.includes(trigger)) {
    const tc = num(find('s.cholestrol', 'total cholesterol'))
    const hdl = num(find('s.hdl cholestrol', 'hdl cholesterol'))
    const tg = num(find('s.triglycerides', 'triglycerides'))
    const vldlEntry = find('s.vldl', 'vldl cholesterol')
    const ldlEntry = find('s.ldl cholestrol', 'ldl cholesterol')
    let vldl = num(vldlEntry)
    if (vldlEntry && has(tg)) {
      vldl = Math.round(tg / 5)
      write(vldlEntry, String(vldl))
    }
    // Above 400 the Friedewald estimate is not valid: clear LDL rather than keep a stale value.
    if (ldlEntry && has(tg) && tg > 400) write(ldlEntry, '')
    else if (ldlEntry && has(tc, hdl, vldl)) write(ldlEntry, String(Math.round(tc - hdl - vldl)))
    if (has(tc, hdl) && hdl > 0) write(find('total chol/hdl ratio', 'total cholesterol / hdl'), (tc / hdl).toFixed(1))
    if (has(tc, tg)) write(find('total lipid'), String(floorWhole(2 * tc + 0.8 * tg)))
  } else if (kind === 'kidney' && kidneyTriggers.includes(trigger)) {
    proteinParts(
      num(find('total protein', 'serum protein (total)', 'serum protein')),
      num(find('albumin', 'serum albumin')),
      find('globulin'),
      find('a/g ratio'),
    )
  } else if (kind === 'liver') {
    if (bilirubinTriggers.includes(trigger)) {
      const total = num(find('total bilirubin', 'serum bilirubin (total)'))
      const direct = num(find('direct bilirubin', 'serum bilirubin (direct)'))
      if (has(total, direct)) write(find('indirect bilirubin'), (total - direct).toFixed(1))
    }
    if (liverProteinTriggers.includes(trigger)) {
      proteinParts(
        num(find('s.protein', 'total protein', 'serum protein (total)', 'serum protein')),
        num(find('s.albumin', 'albumin', 'serum albumin')),
        find('s.globulin', 'globulin'),
        find('a/g ratio'),
      )
    }
  }
  return writes
}

/** Applies the derived values to the entries themselves (what the page does on each keystroke). */
export function applyDerivedPanelValues(data: ReportData, row: GridRow): void {
  for (const { entry, value } of derivedPanelValues(data, row)) entry.result_value = value
}
