// The panels and packages method sets on a real seed database through the page host.
import { describe, expect, it } from 'vitest'
import { dbSelect } from '../../core/db'
import type { PanelTableRow } from '../../core/db/tables'
import { addNewPackage, deletePackage, getAllPackages, getSinglePackageforEdit, updatePackage } from '../packages/packagesMixin'
import { one, run, useSeedDatabase } from '../../testing/seed-copy'
import {
  addPanel, showAllPanels, showAllTestsinPanel, showSinglePanel, showTestWithPanel, updatePanel, updatePanelInterpretation, updatePanelOrderId,
} from './panelsMixin'

useSeedDatabase()

const panelRows = (name: string) =>
  one(
    `SELECT (SELECT COUNT(*) FROM panel WHERE panel_name = ?1) AS panels,
            (SELECT COUNT(*) FROM rate WHERE rate_test_name = ?1) AS rates,
            (SELECT COUNT(*) FROM panel_test JOIN panel USING (panel_id) WHERE panel_name = ?1) AS tests`,
    [name],
  )

describe('panels', () => {
  const record = (panel_name: string, selected_tests: unknown[] = [], rate: unknown = '650') => ({
    panel_name, catid: 1, interpretation: '<p>Note</p>', hide_test_details: 1, rate: rate as string, selected_tests: selected_tests as number[],
  })

  it('adds a panel at the end of the order with one price row, its tests, and lists it also without tests or price', async () => {
    await run("INSERT INTO tests (testid, test_name) VALUES (95001, 'Sodium'), (95002, 'Potassium'), (95003, 'Chloride'), (95004, 'Bicarbonate')")
    const [{ top }] = await dbSelect('SELECT MAX(orderid) AS top FROM panel')
    await addPanel(record('Electrolytes', [95002, 95001, 95003, 95004], '12abc'))
    await addPanel(record('Empty panel', [], ''))
    const [panel] = await dbSelect<PanelTableRow>("SELECT * FROM panel WHERE panel_name = 'Electrolytes'")
    expect(panel).toMatchObject({ orderid: Number(top) + 1, hide_test_details: 1, interpretation: '<p>Note</p>' })
    expect(await one("SELECT rate, share_amount, for_gender, test_booking_allowed, lab_type, lab_id FROM rate WHERE rate_test_name = 'Electrolytes'"))
      .toEqual({ rate: 12, share_amount: 0, for_gender: 'Both', test_booking_allowed: 'Yes', lab_type: 'lab', lab_id: 1 })
    expect(await one("SELECT rate FROM rate WHERE rate_test_name = 'Empty panel'")).toEqual({ rate: 0 })
    expect(await showTestWithPanel(panel!.panel_id)).toBe('Potassium, Sodium, Chloride (4 tests)')

    await run("INSERT INTO panel (panel_id, panel_name, catid, orderid) VALUES (95100, 'No price, no category', 9999, 0)")
    const listed = await showAllPanels()
    const names = listed.map((entry) => entry.panel_name)
    expect(names).toEqual(expect.arrayContaining(['Electrolytes', 'Empty panel', 'No price, no category']))
    expect(new Set(listed.map((entry) => entry.panel_id)).size).toBe(listed.length)
    expect(listed.find((entry) => entry.panel_id === 95100)).toMatchObject({ category: null, rate_name: null })
    const [empty] = await dbSelect<{ panel_id: number }>("SELECT panel_id FROM panel WHERE panel_name = 'Empty panel'")
    expect(await showSinglePanel(empty!.panel_id)).toMatchObject([{ panel_name: 'Empty panel', testid: null }])
  })

  it('writes nothing of a panel whose test links fail', async () => {
    await expect(addPanel(record('Broken panel', [95001, 'not an id']))).rejects.toMatch(/NOT NULL/)
    expect(await panelRows('Broken panel')).toEqual({ panels: 0, rates: 0, tests: 0 })
  })

  it('updates name, price and tests together; an empty fee keeps the price; a failure keeps everything', async () => {
    await addPanel(record('Lipids', [95001, 95002], '500'))
    const [{ panel_id }] = await dbSelect<{ panel_id: number }>("SELECT panel_id FROM panel WHERE panel_name = 'Lipids'")
    await updatePanel({ ...record('Lipids 2', [95003], ''), panel_id })
    expect(await one('SELECT r.rate_test_name, r.rate FROM rate r JOIN rate_panel USING (rateid) WHERE panel_id = ?', [panel_id]))
      .toEqual({ rate_test_name: 'Lipids 2', rate: 500 })
    await updatePanel({ ...record('Lipids 3', [95003], '0'), panel_id })
    expect(await panelRows('Lipids 3')).toEqual({ panels: 1, rates: 1, tests: 1 })
    await expect(updatePanel({ ...record('Lipids 4', ['x'], '900'), panel_id })).rejects.toMatch(/NOT NULL/)
    expect(await panelRows('Lipids 3')).toEqual({ panels: 1, rates: 1, tests: 1 })
    expect(await one('SELECT rate FROM rate JOIN rate_panel USING (rateid) WHERE panel_id = ?', [panel_id])).toEqual({ rate: 0 })
  })

  it('an edit keeps the links and places of the tests that stay, adds new ones at the end and deletes only the removed', async () => {
    await addPanel(record('Ordered', [95001, 95002, 95003], '300'))
    const [{ panel_id }] = await dbSelect<{ panel_id: number }>("SELECT panel_id FROM panel WHERE panel_name = 'Ordered'")
    type Link = { panel_detail_id: number; testid: number; panel_orderid: number | null }
    const links = () =>
      dbSelect<Link>('SELECT panel_detail_id, testid, panel_orderid FROM panel_test WHERE panel_id = ? ORDER BY panel_orderid, panel_detail_id', [panel_id])
    const [a, b, c] = await links()
    await updatePanelOrderId([c!, a!, b!])
    const placed = (link: Link, panel_orderid: number) => ({ ...link, panel_orderid })

    await updatePanel({ ...record('Ordered, renamed', [95001, 95002, 95003], ''), panel_id })
    expect(await links()).toEqual([placed(c!, 1), placed(a!, 2), placed(b!, 3)])

    await updatePanel({ ...record('Ordered, renamed', [95001, 95003, 95004], ''), panel_id })
    const kept = await links()
    expect(kept.slice(0, 2)).toEqual([placed(c!, 1), placed(a!, 2)])
    expect(kept.slice(2)).toMatchObject([{ testid: 95004, panel_orderid: 3 }])
    expect((await showAllTestsinPanel(panel_id)).map((row) => row.testid)).toEqual([95003, 95001, 95004])
  })

  it.each([
    [9_999_999, '<p>x</p>', false],
    ['electrolytes', '', true],
  ])('updatePanelInterpretation(%s) answers %s', async (id, html, changed) => {
    const [panel] = await dbSelect<{ panel_id: number }>("SELECT panel_id FROM panel WHERE panel_name = 'Electrolytes'")
    const panelId = id === 'electrolytes' ? panel!.panel_id : id
    expect(await updatePanelInterpretation(panelId, html)).toBe(changed)
    if (changed) expect(await one('SELECT interpretation FROM panel WHERE panel_id = ?', [panelId])).toEqual({ interpretation: null })
  })
})

describe('packages', () => {
  const form = (selected_tests: unknown[], selected_panels: unknown[] = [95200]) => ({
    rate_test_name: 'Wellness A', rate: '1499', for_gender: 'Any', selected_tests: selected_tests as number[], selected_panels: selected_panels as number[],
  })
  const counts = (id: number) =>
    one(
      `SELECT (SELECT COUNT(*) FROM package WHERE package_id = ?1) AS packages, (SELECT COUNT(*) FROM rate_package WHERE package_id = ?1) AS links,
              (SELECT COUNT(*) FROM package_test WHERE package_id = ?1) AS tests, (SELECT COUNT(*) FROM package_panel WHERE package_id = ?1) AS panels`,
      [id],
    )

  it('adds, lists, updates, refuses a failed update and deletes a package with its rate', async () => {
    await run(
      "INSERT INTO tests (testid, test_name) VALUES (95201, 'Same name'), (95202, 'Same name')",
      "INSERT INTO panel (panel_id, panel_name) VALUES (95200, 'Liver panel'), (95203, 'Gone later')",
    )
    await addNewPackage(form([95201, 95202], [95200, 95203]))
    await run('DELETE FROM panel WHERE panel_id = 95203')
    const [listed] = (await getAllPackages()).filter((row) => row.package_name === 'Wellness A')
    expect(listed).toMatchObject({ rate: 1499, share_amount: 0, test_booking_allowed: 'yes', lab_type: 'lab', lab_id: 1, test_names: 'Same name', test_count: 2, panel_names: 'Liver panel', panel_count: 1 })
    const id = Number(listed!.package_id)
    expect((await getSinglePackageforEdit(id)).panelData).toEqual([{ panel_id: 95200 }, { panel_id: 95203 }])

    await updatePackage(id, { ...form([]), rate: '1599' })
    expect(await counts(id)).toEqual({ packages: 1, links: 1, tests: 0, panels: 1 })
    await expect(updatePackage(id, { ...form(['x']), rate_test_name: 'Renamed' })).rejects.toMatch(/NOT NULL/)
    expect(await one('SELECT package_name FROM package WHERE package_id = ?', [id])).toEqual({ package_name: 'Wellness A' })
    expect(await counts(id)).toEqual({ packages: 1, links: 1, tests: 0, panels: 1 })
    await expect(updatePackage(id, { ...form([]), rate: 'abc' })).rejects.toThrow(/must be a number/)

    await run(['INSERT INTO case_lab (case_id, rateid) VALUES (1, ?)', [listed!.rateid]])
    await deletePackage(id)
    expect(await counts(id)).toEqual({ packages: 0, links: 0, tests: 0, panels: 0 })
    expect(await one('SELECT (SELECT COUNT(*) FROM rate WHERE rateid = ?1) AS rates, (SELECT COUNT(*) FROM case_lab WHERE rateid = ?1) AS booked', [listed!.rateid]))
      .toEqual({ rates: 0, booked: 1 })
  })

  it('writes nothing of a package whose members fail', async () => {
    await expect(addNewPackage({ ...form(['x']), rate_test_name: 'Broken package' })).rejects.toMatch(/NOT NULL/)
    expect(await one("SELECT (SELECT COUNT(*) FROM package WHERE package_name = 'Broken package') + (SELECT COUNT(*) FROM rate WHERE rate_test_name = 'Broken package') AS n"))
      .toEqual({ n: 0 })
  })
})
