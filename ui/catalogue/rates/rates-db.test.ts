// The rates method set on a real seed database through the page host.
import { describe, expect, it } from 'vitest'
import { dbSelect } from '../../core/db'
import { AddRateWithoutTest, bulkUpdateShareAmount, getRateWithoutTest, getTestRateList, RateActivities } from './price-lists'
import { getRatesWithParticularTest, updateRate } from './test-rates'
import { ids, once, one, run, useSeedDatabase } from '../../testing/seed-copy'

useSeedDatabase()

const SCOPES = [1, null, 0, 2] as const

// Four rates of each kind, one per stored scope; the first id of a kind is `base`.
async function scopedRates(base: number, link: (rateid: number) => string | null, labType = 'lab') {
  for (const [n, labId] of SCOPES.entries()) {
    const rateid = base + n
    await run([
      'INSERT INTO rate (rateid, rate_test_name, rate, lab_type, lab_id) VALUES (?, ?, 100, ?, ?)',
      [rateid, `Scoped ${rateid}`, labType, labId],
    ])
    const linkRow = link(rateid)
    if (linkRow) await run(linkRow)
  }
  return SCOPES.map((_, n) => base + n)
}

describe('the price-list scope', () => {
  const kinds = {
    usg: { base: 90001, link: () => null, labType: 'usg' },
    test: { base: 90011, link: (r: number) => `INSERT INTO rate_test (rateid, testid) VALUES (${r}, 90100)` },
    panel: { base: 90021, link: (r: number) => `INSERT INTO rate_panel (rateid, panel_id) VALUES (${r}, 90200)` },
    package: { base: 90031, link: (r: number) => `INSERT INTO rate_package (rateid, package_id) VALUES (${r}, 90300)` },
  }
  const prepared = once(async () => {
    await run(
      "INSERT INTO tests (testid, test_name, fee) VALUES (90100, 'Scoped test', 100)",
      "INSERT INTO panel (panel_id, panel_name, catid) VALUES (90200, 'Scoped panel', 1)",
      "INSERT INTO package (package_id, package_name) VALUES (90300, 'Scoped package')",
    )
    const made: Record<string, number[]> = {}
    for (const [kind, spec] of Object.entries(kinds)) {
      made[kind] = await scopedRates(spec.base, spec.link, 'labType' in spec ? spec.labType : 'lab')
    }
    return made
  })

  // Stored scopes 1, NULL, 0, 2: which ones each active key shows.
  const cases = [
    { key: null, shown: [1, null, 0] },
    { key: '', shown: [1, null, 0] },
    { key: '1', shown: [1, null, 0] },
    { key: '2', shown: [null, 0, 2] },
  ]
  const readers: Record<string, (kind: string) => Promise<unknown[]>> = {
    getTestRateList: (kind) => getTestRateList(kind),
    getRateWithoutTest: () => getRateWithoutTest('usg'),
    getRatesWithParticularTest: () => getRatesWithParticularTest(90100),
  }
  const readerKinds: Array<[string, string]> = [
    ['getTestRateList', 'usg'],
    ['getTestRateList', 'test'],
    ['getTestRateList', 'panel'],
    ['getTestRateList', 'package'],
    ['getRateWithoutTest', 'usg'],
    ['getRatesWithParticularTest', 'test'],
  ]
  for (const { key, shown } of cases) {
    it.each(readerKinds)(`with active_lab_id ${JSON.stringify(key)}, %s(%s) keeps scopes ${JSON.stringify(shown)}`, async (reader, kind) => {
      const made = (await prepared())[kind]!
      if (key !== null) localStorage.setItem('active_lab_id', key)
      const rows = (await readers[reader]!(kind)) as Array<Record<string, unknown>>
      const expected = shown.map((scope) => made[(SCOPES as readonly (number | null)[]).indexOf(scope)])
      expect(ids(rows).filter((id) => made.includes(id))).toEqual(expected)
    })
  }

  it('lists a panel with the names and the count of its tests, and one without tests with none', async () => {
    await prepared()
    await run(
      "INSERT INTO panel (panel_id, panel_name, catid) VALUES (90201, 'Empty panel', 1)",
      "INSERT INTO rate (rateid, rate_test_name, rate) VALUES (90040, 'Empty panel', 50)",
      'INSERT INTO rate_panel (rateid, panel_id) VALUES (90040, 90201)',
      "INSERT INTO tests (testid, test_name) VALUES (90101, 'Sodium'), (90102, 'Potassium')",
      'INSERT INTO panel_test (panel_id, testid, panel_orderid) VALUES (90200, 90102, 2), (90200, 90101, 1)',
    )
    const rows = await getTestRateList('panel')
    expect(rows.find((row) => row.rateid === 90021)).toMatchObject({ included_tests: 'Sodium,Potassium', included_test_count: 2 })
    expect(rows.find((row) => row.rateid === 90040)).toMatchObject({ included_tests: null, included_test_count: 0 })
  })

  it('lists the X-ray rates with those of the built-in templates, and nothing for a type without a list', async () => {
    const xray = await getTestRateList('xray')
    const templates = await dbSelect("SELECT rateid FROM rate_template JOIN template USING (template_id) WHERE template_type = 'xray'")
    expect(templates.length).toBeGreaterThan(0)
    expect(ids(xray)).toEqual(expect.arrayContaining(ids(templates)))
    expect(await getTestRateList('mri')).toEqual([])
  })
})

describe('the lab list order', () => {
  it('puts the catalogue items first, in their order, and keeps the statement order for other departments', async () => {
    const lab = await getRateWithoutTest('lab')
    const leaders = ids(lab).slice(0, 6)
    expect(leaders).toEqual([340, 341, 343, 344, 345, 342])
    const rest = ids(lab).slice(6)
    expect(rest).toEqual([...rest].sort((a, b) => a - b))
    const usg = ids(await getRateWithoutTest('usg'))
    expect(usg).toEqual([...usg].sort((a, b) => a - b))
  })
})

describe('bulk referrer share', () => {
  // Prices 125, 0, 999 and an empty text, in lab, usg and outsource; one more in scope 2.
  const prices: Array<[number, number | string, string, number]> = [
    [91001, 125, 'lab', 1],
    [91002, 0, 'usg', 1],
    [91003, 999, 'outsource', 1],
    [91004, '', 'lab', 1],
    [91005, 500, 'lab', 2],
  ]
  const prepared = once(async () => {
    for (const [rateid, price, labType, labId] of prices) {
      await run([
        'INSERT INTO rate (rateid, rate_test_name, rate, lab_type, lab_id, share_amount) VALUES (?, ?, ?, ?, ?, 7)',
        [rateid, `Share ${rateid}`, price, labType, labId],
      ])
    }
  })

  it.each([
    [13, [16, 0, 130, 0]],
    [0, [0, 0, 0, 0]],
    [100, [125, 0, 999, 0]],
    [10, [13, 0, 100, 0]],
    ['12.5', [16, 0, 125, 0]],
    ['not a number', [0, 0, 0, 0]],
  ] as const)('%s %% sets the shares of every department in the scope and leaves scope 2 alone', async (percentage, shares) => {
    await prepared()
    expect(await bulkUpdateShareAmount(percentage)).toBe(true)
    const rows = await dbSelect('SELECT rateid, share_amount FROM rate WHERE rateid BETWEEN 91001 AND 91005 ORDER BY rateid')
    expect(rows.map((row) => row.share_amount)).toEqual([...shares, 7])
  })
})

describe('saving a rate', () => {
  const prepared = once(() => run(
    "INSERT INTO tests (testid, test_name, fee) VALUES (92100, 'Ferritin', 300), (92101, 'Ferritin (repeat)', 300)",
    "INSERT INTO rate (rateid, rate_test_name, rate, share_amount) VALUES (92001, 'Ferritin', 300, 10)",
    'INSERT INTO rate_test (rateid, testid) VALUES (92001, 92100), (92001, 92101)',
  ))
  const fields = (rate: unknown, share: unknown = 20) => ({
    rate_test_name: 'Ferritin serum',
    rate: rate as string,
    share_amount: share as string,
    for_gender: 'Both',
    test_booking_allowed: 'yes',
    lab_type: 'lab',
  })
  const stored = () =>
    dbSelect(
      "SELECT r.rate_test_name, r.rate, typeof(r.rate) AS kind, r.share_amount, t.test_name, t.fee FROM rate r JOIN rate_test USING (rateid) JOIN tests t USING (testid) WHERE r.rateid = 92001 ORDER BY t.testid",
    )

  it.each([
    ['450', 450],
    ['12abc', 12],
    [' 99.5 ', 99.5],
  ])('stores the fee %j as the number %s and copies it into the linked tests, not their names', async (typed, price) => {
    await prepared()
    await updateRate(92001, fields(typed))
    expect(await stored()).toEqual([
      { rate_test_name: 'Ferritin serum', rate: price, kind: 'real', share_amount: 20, test_name: 'Ferritin', fee: price },
      { rate_test_name: 'Ferritin serum', rate: price, kind: 'real', share_amount: 20, test_name: 'Ferritin (repeat)', fee: price },
    ])
  })

  it.each([
    ['', 20],
    ['abc', 20],
    [500, ''],
  ])('refuses fee %j with share %j and stores nothing', async (fee, share) => {
    await prepared()
    await updateRate(92001, fields(700))
    await expect(updateRate(92001, fields(fee, share))).rejects.toThrow(/must be a number/)
    expect((await stored()).map((row) => [row.rate, row.fee])).toEqual([
      [700, 700],
      [700, 700],
    ])
  })

  it('rolls the rate and its tests back when COMMIT fails, and the caller sees the error', async () => {
    await prepared()
    await updateRate(92001, fields(300, 10))
    // A deferred foreign key broken inside the transaction makes the engine refuse COMMIT.
    await run(
      'CREATE TABLE commit_guard (rateid INTEGER REFERENCES rate (rateid) DEFERRABLE INITIALLY DEFERRED)',
      'CREATE TRIGGER fail_commit AFTER UPDATE ON rate WHEN NEW.rateid = 92001 BEGIN INSERT INTO commit_guard VALUES (-1); END',
    )
    try {
      await expect(updateRate(92001, fields(999, 50))).rejects.toMatch(/FOREIGN KEY constraint failed/)
      expect((await stored()).map((row) => [row.rate_test_name, row.rate, row.share_amount, row.fee])).toEqual([
        ['Ferritin serum', 300, 10, 300],
        ['Ferritin serum', 300, 10, 300],
      ])
      expect(await one('SELECT COUNT(*) AS n FROM commit_guard')).toEqual({ n: 0 })
    } finally {
      await run('DROP TRIGGER fail_commit', 'DROP TABLE commit_guard')
    }
    // No transaction was left open: the next save commits.
    await updateRate(92001, fields(310, 10))
    expect((await stored())[0]).toMatchObject({ rate: 310, fee: 310 })
  })
})

describe('a bare billing item', () => {
  it('is stored in the active scope with share 0 and booking "yes"; a price without a number is answered false', async () => {
    localStorage.setItem('active_lab_id', '2')
    const item = { rate_test_name: 'Home collection', rate: '150', for_gender: 'Both', lab_type: 'outsource' }
    expect(await AddRateWithoutTest(item)).toBe(true)
    expect(await AddRateWithoutTest({ ...item, rate_test_name: 'Broken', rate: 'abc' })).toBe(false)
    const rows = await dbSelect("SELECT rate_test_name, rate, share_amount, test_booking_allowed, lab_id FROM rate WHERE rate_test_name IN ('Home collection', 'Broken')")
    expect(rows).toEqual([{ rate_test_name: 'Home collection', rate: 150, share_amount: 0, test_booking_allowed: 'yes', lab_id: 2 }])
  })
})

describe('RateActivities', () => {
  const prepared = once(() => run(
    "INSERT INTO rate (rateid, rate_test_name, lab_type) VALUES (93001, 'CBC', 'lab'), (93002, 'ESR', 'lab'), (93003, 'Chest PA', 'xray'), (93004, 'Abdomen', 'usg')",
  ))

  it.each([
    ['', '', ''],
    ['93002, 93001', '93003', 'CBC, ESR added to lab case; Chest PA removed from xray case'],
    ['93001, word, ,0', '', 'CBC added to lab case'],
    ['93003', '93001, 99999', 'Chest PA added to xray case; CBC removed from lab case'],
    ['93004', '93004,93002', 'Abdomen added to usg case; Abdomen removed from usg case; ESR removed from lab case'],
    ['99998', '99999', ''],
  ])('added %j, removed %j: %j', async (added, removed, text) => {
    await prepared()
    expect(await RateActivities(added, removed)).toBe(text)
  })
})
