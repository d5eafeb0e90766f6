// The activity log's load on a real seed copy: the period bounds, future rows, the merge with
// the deletion log, the joined columns and the names resolved from the two tables.
import { beforeAll, describe, expect, it } from 'vitest'
import { one, run, useSeedDatabase } from '../../testing/seed-copy'
import { activityByDate, getCaseDeletionLogs } from '@/cases'
import { loadActivities } from './activity-log'

useSeedDatabase()

const at = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms).getTime()
const NOW = at(2026, 3, 15, 15, 30)
const moments = {
  weekFirst: at(2026, 3, 9),
  beforeWeek: at(2026, 3, 8, 23, 59, 59, 999),
  todayLast: at(2026, 3, 15, 23, 59, 59, 999),
  future: at(2026, 4, 2, 10),
}
const actids: Record<string, number> = {}

beforeAll(async () => {
  const rateid = Number((await one("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Thyroid', 300, 'lab') RETURNING rateid")).rateid)
  const [oldRef, newRef] = [
    Number((await one("INSERT INTO referrer (ref_title, ref_first_name, ref_last_name) VALUES ('Dr.', 'Asha', 'Rao') RETURNING referrer_id")).referrer_id),
    Number((await one("INSERT INTO referrer (ref_title, ref_first_name, ref_last_name) VALUES ('', 'Bimal', NULL) RETURNING referrer_id")).referrer_id),
  ]
  for (const [name, time] of Object.entries(moments)) {
    actids[name] = Number((await one('INSERT INTO activity (act_datetime, userid) VALUES (?, 1) RETURNING actid', [time])).actid)
    await run(["INSERT INTO activity_discount (actid, case_id, discount_old, discount_new) VALUES (?, 41, '10', 20)", [actids[name]]])
  }
  actids.items = Number((await one('INSERT INTO activity (act_datetime, userid) VALUES (?, 99) RETURNING actid', [at(2026, 3, 14, 8)])).actid)
  await run(['INSERT INTO activity_rate (actid, case_id, rate_ids_added, rate_ids_removed) VALUES (?, 42, ?, ?)', [actids.items, `${rateid},999999`, '']])
  actids.referrer = Number((await one('INSERT INTO activity (act_datetime, userid) VALUES (?, 1) RETURNING actid', [at(2026, 3, 14, 9)])).actid)
  await run(['INSERT INTO activity_referrer_case_change (actid, ref_case_id, old_referrer_id, new_referrer_id) VALUES (?, 43, ?, ?)', [actids.referrer, oldRef, String(newRef)]])
  actids.registration = Number((await one('INSERT INTO activity (act_datetime, userid) VALUES (?, 1) RETURNING actid', [at(2026, 3, 14, 10)])).actid)
  await run(['INSERT INTO activity_new_case_discount (actid, new_case_discount, case_id) VALUES (?, 15, 44)', [actids.registration]])
  await run([
    `INSERT INTO case_deletion_log (case_id, patient_id, patient_name, total_amount, paid_amount, case_date, patient_deleted, other_cases_count,
       deleted_by_user_id, deleted_by_username, deleted_by_role, deleted_at, reason) VALUES (45, 7, 'Gone', 500, 0, 1, 0, 1, 1, 'quarvel', 'admin', ?, 'Manual case deletion')`,
    [at(2026, 3, 15, 12)],
  ])
})

const listed = (rows: Array<Record<string, unknown>>) => rows.map((row) => (row.is_deletion_log ? `deletion ${row.case_id}` : row.actid))

describe('loading the log', () => {
  it('"week" takes 00:00:00.000 six days ago to the end of today, newest first with the deletion among them', async () => {
    const rows = await loadActivities('week', null, NOW)
    expect(listed(rows)).toEqual([actids.todayLast, 'deletion 45', actids.registration, actids.referrer, actids.items, actids.weekFirst])
  })

  it('"all" lists every row, those dated after today too', async () => {
    const rows = await loadActivities('all', null, NOW)
    expect(listed(rows).slice(0, 2)).toEqual([actids.future, actids.todayLast])
    expect(listed(rows)).toContain(actids.beforeWeek)
  })

  it('keeps each kind\'s case number apart, the parent\'s id, the operator, names and sentence', async () => {
    const rows = await loadActivities('week', null, NOW)
    const byId = (id: number | undefined) => rows.find((row) => row.actid === id)
    expect(byId(actids.weekFirst)).toMatchObject({ act_dist_case_id: 41, case_id: null, operator_username: 'quarvel', operator_role: 'admin' })
    expect(byId(actids.registration)).toMatchObject({ act_new_case_dis_case_id: 44, case_id: 44 })
    // An operator without a user row is empty; an unknown rate drops out of the sentence.
    expect(byId(actids.items)).toMatchObject({ act_rate_case_id: 42, operator_username: '', rateActivity: 'Thyroid were added to lab case' })
    expect(byId(actids.referrer)).toMatchObject({ old_ref_name: 'Dr. Asha Rao', new_ref_name: 'Bimal' })
    expect(rows.find((row) => row.is_deletion_log)).toMatchObject({ act_datetime: at(2026, 3, 15, 12), operator_fullname: 'quarvel', operator_role: 'admin', reason: 'Manual case deletion' })
  })

  it('reads a period\'s activities newest first and the deletion log without bounds whole', async () => {
    expect(listed(await activityByDate(moments.beforeWeek, moments.weekFirst))).toEqual([actids.weekFirst, actids.beforeWeek])
    expect(listed(await getCaseDeletionLogs(at(2026, 3, 16), at(2026, 3, 17)))).toEqual([])
    expect(listed(await getCaseDeletionLogs())).toEqual(['deletion 45'])
  })

  it('gives no deletion rows, never a failure, when the deletion log cannot be read', async () => {
    await run('ALTER TABLE case_deletion_log RENAME TO case_deletion_log_away')
    try {
      expect(await getCaseDeletionLogs()).toEqual([])
      expect(listed(await loadActivities('week', null, NOW))).not.toContain('deletion 45')
    } finally {
      await run('ALTER TABLE case_deletion_log_away RENAME TO case_deletion_log')
    }
  })
})
