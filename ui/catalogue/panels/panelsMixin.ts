// The panels method set: a panel with its price row and its tests, written and read for the
// panel pages and for result entry.
import { dbExecute, dbSelect, dbTransaction, type Row, type Transaction } from '../../core/db'
import type { PanelTableRow, RateTableRow, TestTableRow } from '../../core/db/tables'
import { leadingAmount } from '../../core/amount'

export interface PanelRecord {
  panel_id?: number | string
  panel_name: string
  catid: number | string
  interpretation: string
  hide_test_details: number
  rate: number | string | null | undefined
  selected_tests: Array<number | string>
}

export interface PanelEntry {
  panel_id: number
  orderid: number | null
  panel_name: string
  category: string | null
  tests: string
  rate_name: string | null
}

async function insertPanelTests(tx: Transaction, panelId: number, testIds: Array<number | string>): Promise<void> {
  for (const testid of testIds) {
    await tx.execute('INSERT INTO panel_test (panel_id, testid) VALUES (?, ?)', [panelId, Number(testid)])
  }
}

// The links of the tests that stay keep their rows and places (a custom order survives an edit);
// the removed are deleted, the new ones come after the highest place.
async function keepPanelTests(tx: Transaction, panelId: number, testIds: number[]): Promise<void> {
  const stored = await tx.select('SELECT testid, panel_orderid FROM panel_test WHERE panel_id = ?', [panelId])
  const storedIds = new Set(stored.map((link) => Number(link.testid)))
  const chosen = new Set(testIds)
  for (const testid of storedIds) {
    if (!chosen.has(testid)) await tx.execute('DELETE FROM panel_test WHERE panel_id = ? AND testid = ?', [panelId, testid])
  }
  const places = stored.filter((link) => chosen.has(Number(link.testid)) && link.panel_orderid !== null).map((link) => Number(link.panel_orderid))
  let place = places.length > 0 ? Math.max(...places) : null
  for (const testid of testIds) {
    if (storedIds.has(testid)) continue
    storedIds.add(testid)
    place = place === null ? null : place + 1
    await tx.execute('INSERT INTO panel_test (panel_id, testid, panel_orderid) VALUES (?, ?, ?)', [panelId, testid, place])
  }
}

// The panel, its price row, the link and its tests are written together or not at all.
export async function addPanel(record: PanelRecord): Promise<void> {
  try {
    await dbTransaction(async (tx) => {
      const [highest] = await tx.select('SELECT max(orderid) as maxorderid from panel')
      const top = Number(highest?.maxorderid ?? 0)
      const orderid = Number.isFinite(top) && top > 0 ? top + 1 : 1
      const panel = await tx.execute(
        'INSERT INTO panel (panel_name, catid, interpretation, hide_test_details, orderid) VALUES (?, ?, ?, ?, ?)',
        [record.panel_name, Number(record.catid), record.interpretation ?? '', record.hide_test_details ? 1 : 0, orderid],
      )
      // An empty fee is priced 0, the way the panel list shows it.
      const rate = await tx.execute(
        "INSERT INTO rate (rate_test_name, rate, share_amount, for_gender, test_booking_allowed,lab_type) VALUES (?, ?, 0, 'Both', 'Yes','lab')",
        [record.panel_name, leadingAmount(record.rate) ?? 0],
      )
      await tx.execute('INSERT INTO rate_panel (rateid, panel_id) VALUES (?, ?)', [rate.lastInsertId, panel.lastInsertId])
      await insertPanelTests(tx, panel.lastInsertId, record.selected_tests ?? [])
    })
  } catch (error) {
    console.error('Error adding panel:', error)
    throw error
  }
}

// A fee box without a number leaves the price as it is; the name always follows the panel's.
export async function updatePanel(record: PanelRecord): Promise<true> {
  try {
    const panelId = Number(record.panel_id)
    const price = leadingAmount(record.rate)
    await dbTransaction(async (tx) => {
      await tx.execute(
        'UPDATE panel SET panel_name = ?, catid = ?, interpretation = ?, hide_test_details = ? WHERE panel_id = ?',
        [record.panel_name, Number(record.catid), record.interpretation ?? '', record.hide_test_details ? 1 : 0, panelId],
      )
      const ofPanel = 'WHERE rateid = (SELECT rateid FROM rate_panel WHERE panel_id = ?)'
      if (price === null) {
        await tx.execute(`UPDATE rate SET rate_test_name = ? ${ofPanel}`, [record.panel_name, panelId])
      } else {
        await tx.execute(`UPDATE rate SET rate_test_name = ?, rate = ? ${ofPanel}`, [record.panel_name, price, panelId])
      }
      await keepPanelTests(tx, panelId, (record.selected_tests ?? []).map(Number))
    })
    return true
  } catch (error) {
    console.error('Error updating panel:', error)
    throw error
  }
}

export async function updatePanelInterpretation(panelId: number | string, html: string): Promise<boolean> {
  try {
    if (!panelId || !Number(panelId)) throw new Error("Invalid panel data: 'panel_id' is required")
    const result = await dbExecute('UPDATE panel SET interpretation = ? WHERE panel_id = ?', [html ? html : null, Number(panelId)])
    if (result.rowsAffected === 0) {
      console.warn('No panel found with that ID.')
      return false
    }
    return true
  } catch (error) {
    console.error('Error updating panel:', error)
    throw error
  }
}

// Every panel is listed, also one without tests, category or price row, so it can be mended.
const PANEL_LIST = `SELECT panel.panel_id, panel.orderid, panel.panel_name, categories.catname, rate.rate_test_name AS rate_name
  FROM panel
  LEFT JOIN categories ON panel.catid = categories.catid
  LEFT JOIN panel_test ON panel.panel_id = panel_test.panel_id
  LEFT JOIN tests ON panel_test.testid = tests.testid
  LEFT JOIN rate_panel ON panel.panel_id = rate_panel.panel_id
  LEFT JOIN rate ON rate_panel.rateid = rate.rateid
  ORDER BY panel.orderid, panel.panel_id, rate.rateid`

// A row of PANEL_LIST: a panel with one of its tests' category and price rows.
export type PanelListRow = { panel_id: number; orderid: number | null; panel_name: string; catname: string | null; rate_name: string | null }

// One entry per panel, taken from its first row.
export function foldPanelRows(rows: PanelListRow[]): PanelEntry[] {
  const entries: PanelEntry[] = []
  let previous: unknown
  for (const row of rows) {
    if (entries.length > 0 && row.panel_id === previous) continue
    previous = row.panel_id
    entries.push({
      panel_id: row.panel_id,
      orderid: row.orderid,
      panel_name: row.panel_name,
      category: row.catname,
      tests: '',
      rate_name: row.rate_name,
    })
  }
  return entries
}

export async function showAllPanels(): Promise<PanelEntry[]> {
  try {
    return foldPanelRows(await dbSelect<PanelListRow>(PANEL_LIST))
  } catch (error) {
    console.error('Error fetching panels:', error)
    return []
  }
}

export const showAllPanelsxxxx = showAllPanels

// Positions 1..n in the given order, written all or none.
export async function updatePanelOrderId(rows: Row[]): Promise<void> {
  try {
    await dbTransaction(async (tx) => {
      for (const [index, row] of rows.entries()) {
        await tx.execute('UPDATE panel_test SET panel_orderid = ? WHERE panel_detail_id = ?', [index + 1, Number(row.panel_detail_id)])
      }
    })
  } catch (error) {
    console.error('Error updating panel order:', error)
    throw error
  }
}

async function readOrEmpty<T extends object = Row>(failure: string, query: string, params: unknown[]): Promise<T[]> {
  try {
    return await dbSelect<T>(query, params)
  } catch (error) {
    console.error(failure, error)
    return []
  }
}

export function showPanelInRateList(panelId: number | string): Promise<Array<PanelTableRow & RateTableRow>> {
  return readOrEmpty<PanelTableRow & RateTableRow>(
    'Error fetching panel rate list:',
    'SELECT * FROM panel INNER JOIN rate_panel ON panel.panel_id = rate_panel.panel_id INNER JOIN rate ON rate_panel.rateid = rate.rateid WHERE panel.panel_id = ? ORDER BY rate.rateid',
    [Number(panelId)],
  )
}

export type PanelTestRow = PanelTableRow & TestTableRow & { panel_detail_id: number; panel_orderid: number | null }

export function showAllTestsinPanel(panelId: number | string): Promise<PanelTestRow[]> {
  return readOrEmpty<PanelTestRow>(
    'Error fetching panel tests:',
    'SELECT * FROM panel INNER JOIN panel_test ON panel.panel_id = panel_test.panel_id INNER JOIN tests ON panel_test.testid = tests.testid WHERE panel.panel_id = ? ORDER BY panel_test.panel_orderid',
    [Number(panelId)],
  )
}

// "A, B, C (4 tests)": the first three names and the count.
export function panelSummary(names: string[]): string {
  return `${names.slice(0, 3).join(', ')} (${names.length} tests)`
}

export async function showTestWithPanel(panelId: number | string): Promise<string> {
  try {
    const rows = await dbSelect<Pick<TestTableRow, 'test_name'>>(
      'SELECT tests.test_name FROM panel INNER JOIN panel_test ON panel.panel_id = panel_test.panel_id INNER JOIN tests ON panel_test.testid = tests.testid WHERE panel.panel_id = ?',
      [Number(panelId)],
    )
    return panelSummary(rows.map((row) => String(row.test_name ?? '')))
  } catch (error) {
    console.error('Error fetching panel test names:', error)
    return ''
  }
}

// One row per test; a panel without tests gives one row with an empty test, so it can be edited.
export type SinglePanelRow = Omit<PanelTableRow, 'orderid'> & { testid: number | null; test_name: string | null }

export function showSinglePanel(panelId: number | string): Promise<SinglePanelRow[]> {
  return readOrEmpty<SinglePanelRow>(
    'Error fetching single panel:',
    `SELECT panel.panel_id, panel.panel_name, panel.catid, panel.interpretation, panel.hide_test_details, tests.testid, tests.test_name
       FROM panel LEFT JOIN panel_test ON panel.panel_id = panel_test.panel_id LEFT JOIN tests ON panel_test.testid = tests.testid
      WHERE panel.panel_id = ?`,
    [Number(panelId)],
  )
}

export async function getAllPanels(): Promise<PanelTableRow[]> {
  try {
    return await dbSelect<PanelTableRow>('SELECT * FROM panel WHERE panel_id')
  } catch (error) {
    console.error(error)
    return []
  }
}

export async function getPanelNameById(panelId: number | string): Promise<Array<Pick<PanelTableRow, 'panel_name'>> | ''> {
  if (panelId === undefined || panelId === null || panelId === '') return ''
  return readOrEmpty<Pick<PanelTableRow, 'panel_name'>>('Error fetching panel name:', 'SELECT panel_name FROM panel WHERE panel_id = ?', [Number(panelId)])
}

// The panel list's delete: its price rows with their links, its test links, then the panel,
// together or not at all. Case items booked under the price rows keep their rows.
export async function deletePanelWithRates(panelId: number | string, rateIds: number[]): Promise<void> {
  await dbTransaction(async (tx) => {
    for (const rateid of rateIds) {
      await tx.execute('DELETE FROM rate_panel WHERE rateid = ?', [rateid])
      await tx.execute('DELETE FROM rate WHERE rateid = ?', [rateid])
    }
    await tx.execute('DELETE FROM panel_test WHERE panel_id = ?', [Number(panelId)])
    await tx.execute('DELETE FROM panel WHERE panel_id = ?', [Number(panelId)])
  })
}

export const panelsMixin = {
  addPanel,
  updatePanel,
  updatePanelInterpretation,
  showAllPanels,
  updatePanelOrderId,
  showPanelInRateList,
  showAllTestsinPanel,
  showTestWithPanel,
  showSinglePanel,
  getAllPanels,
  getPanelNameById,
  showAllPanelsxxxx,
}
