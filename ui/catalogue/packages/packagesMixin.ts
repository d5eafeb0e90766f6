// The packages method set: a priced bundle of tests and panels with its rate, written, read
// for editing, deleted and listed with its members.
import { dbSelect, dbTransaction, type Transaction } from '../../core/db'
import type { PackageTableRow, RateTableRow, TestTableRow } from '../../core/db/tables'
import { requiredAmount } from '../../core/amount'

export interface PackageForm {
  rate_test_name: string
  rate: number | string
  for_gender: string
  selected_tests?: Array<number | string>
  selected_panels?: Array<number | string>
}

export interface PackageForEdit {
  packData: Array<Pick<PackageTableRow, 'package_name'> & Pick<RateTableRow, 'rate' | 'for_gender'>>
  testData: Array<Pick<TestTableRow, 'testid' | 'test_name'>>
  panelData: Array<{ panel_id: number }>
}

// A package with its rate and the names and counts of its members.
export type ListedPackageRow = PackageTableRow & RateTableRow & {
  panel_names: string | null
  panel_count: number
  test_names: string | null
  test_count: number
}

async function insertMembers(tx: Transaction, packageId: number, form: PackageForm): Promise<void> {
  for (const testid of form.selected_tests ?? []) {
    await tx.execute('INSERT INTO package_test (package_id, testid) VALUES (?, ?)', [packageId, Number(testid)])
  }
  for (const panelId of form.selected_panels ?? []) {
    await tx.execute('INSERT INTO package_panel (package_id, panel_id) VALUES (?, ?)', [packageId, Number(panelId)])
  }
}

// The rate, the package, their link and the members are written together or not at all.
export async function addNewPackage(form: PackageForm): Promise<void> {
  try {
    const fee = requiredAmount(form.rate, 'The package fee')
    await dbTransaction(async (tx) => {
      const rate = await tx.execute(
        'INSERT INTO rate (rate_test_name, rate, for_gender, share_amount, test_booking_allowed) VALUES (?, ?, ?, 0, ?)',
        [form.rate_test_name, fee, form.for_gender, 'yes'],
      )
      const pack = await tx.execute('INSERT INTO package (package_name) VALUES (?)', [form.rate_test_name])
      await tx.execute('INSERT INTO rate_package (rateid, package_id) VALUES (?, ?)', [rate.lastInsertId, pack.lastInsertId])
      await insertMembers(tx, pack.lastInsertId, form)
    })
  } catch (error) {
    console.error('Error adding package:', error)
    throw error
  }
}

export async function getSinglePackageforEdit(packageId: number | string): Promise<PackageForEdit> {
  const id = [Number(packageId)]
  try {
    const packData = await dbSelect<PackageForEdit['packData'][number]>(
      'SELECT package_name, rate, for_gender FROM package INNER JOIN rate_package ON package.package_id = rate_package.package_id INNER JOIN rate ON rate_package.rateid = rate.rateid WHERE package.package_id = ?',
      id,
    )
    const testData = await dbSelect<PackageForEdit['testData'][number]>(
      'SELECT package_test.testid, tests.test_name FROM package INNER JOIN package_test ON package.package_id = package_test.package_id INNER JOIN tests ON package_test.testid = tests.testid WHERE package.package_id = ? ORDER BY package_test.rowid',
      id,
    )
    const panelData = await dbSelect<PackageForEdit['panelData'][number]>(
      'SELECT package_panel.panel_id FROM package INNER JOIN package_panel ON package.package_id = package_panel.package_id WHERE package.package_id = ? ORDER BY package_panel.rowid',
      id,
    )
    return { packData, testData, panelData }
  } catch (error) {
    console.error('Error fetching package details:', error)
    return { packData: [], testData: [], panelData: [] }
  }
}

export async function updatePackage(packageId: number | string, form: PackageForm): Promise<true> {
  try {
    const id = Number(packageId)
    const fee = requiredAmount(form.rate, 'The package fee')
    await dbTransaction(async (tx) => {
      await tx.execute(
        'UPDATE rate SET rate_test_name = ?, rate = ?, for_gender = ? WHERE rateid = (SELECT rateid FROM rate_package WHERE package_id = ? ORDER BY rowid LIMIT 1)',
        [form.rate_test_name, fee, form.for_gender, id],
      )
      await tx.execute('UPDATE package SET package_name = ? WHERE package_id = ?', [form.rate_test_name, id])
      await tx.execute('DELETE FROM package_test WHERE package_id = ?', [id])
      await tx.execute('DELETE FROM package_panel WHERE package_id = ?', [id])
      await insertMembers(tx, id, form)
    })
    return true
  } catch (error) {
    console.error('Error updating package:', error)
    throw error
  }
}

// Case items booked under the package's rate keep their rows.
export async function deletePackage(packageId: number | string): Promise<true> {
  try {
    const id = [Number(packageId)]
    await dbTransaction(async (tx) => {
      const [link] = await tx.select('SELECT rateid FROM rate_package WHERE package_id = ?', id)
      await tx.execute('DELETE FROM package_test WHERE package_id = ?', id)
      await tx.execute('DELETE FROM package_panel WHERE package_id = ?', id)
      await tx.execute('DELETE FROM rate_package WHERE package_id = ?', id)
      await tx.execute('DELETE FROM package WHERE package_id = ?', id)
      if (link) await tx.execute('DELETE FROM rate WHERE rateid = ?', [Number(link.rateid)])
    })
    return true
  } catch (error) {
    console.error('Error deleting package:', error)
    throw error
  }
}

export async function getAllPackages(): Promise<ListedPackageRow[]> {
  try {
    return await dbSelect<ListedPackageRow>(`SELECT package.*, rate.*,
        GROUP_CONCAT(DISTINCT panel.panel_name) AS panel_names, COUNT(DISTINCT panel.panel_id) AS panel_count,
        GROUP_CONCAT(DISTINCT tests.test_name) AS test_names, COUNT(DISTINCT tests.testid) AS test_count
      FROM package
      INNER JOIN rate_package ON package.package_id = rate_package.package_id
      INNER JOIN rate ON rate_package.rateid = rate.rateid
      LEFT JOIN package_panel ON package.package_id = package_panel.package_id
      LEFT JOIN panel ON package_panel.panel_id = panel.panel_id
      LEFT JOIN package_test ON package.package_id = package_test.package_id
      LEFT JOIN tests ON package_test.testid = tests.testid
      GROUP BY package.package_id`)
  } catch (error) {
    console.error('Error fetching packages:', error)
    return []
  }
}

export const packagesMixin = {
  addNewPackage,
  getSinglePackageforEdit,
  updatePackage,
  deletePackage,
  getAllPackages,
}
