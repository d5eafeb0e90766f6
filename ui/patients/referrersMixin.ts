// The referrers method set: the referring doctors' rows, their edits with a log entry for each
// changed name, the referrer page's search and the lists the case forms choose from.
import { dbExecute, dbSelect, dbTransaction } from '../core/db'
import type { ReferrerTableRow } from '../core/db/tables'
import { dateText, DAY_TIME_FORMAT, readTypedDate } from '../core/dates'
import { isGiven, nowInSeconds, sameName, whereOf } from './records'
import { referrerBusinessMethods } from './referrer-business'

export interface ReferrerEntry {
  referrer_id?: number | string
  title?: string | null
  first_name: string
  last_name?: string | null
  degree?: string | null
  mobile?: string | number | null
  email?: string | null
  address?: string | null
  active?: boolean | null
  // The operator of an edit; 1 when none is given.
  userId?: number | null
  user_id?: number | null
}

const orNull = (value: unknown) => (value === undefined ? null : value)

function entryColumns(entry: ReferrerEntry): unknown[] {
  return [
    orNull(entry.title), entry.first_name, orNull(entry.last_name), orNull(entry.degree),
    isGiven(entry.mobile) ? String(entry.mobile) : orNull(entry.mobile), orNull(entry.email), orNull(entry.address),
    entry.active ? 'true' : 'false',
  ]
}

export async function addNewReferrer(entry: ReferrerEntry): Promise<void> {
  try {
    await dbExecute(
      `INSERT INTO referrer (ref_title, ref_first_name, ref_last_name, degree, ref_mobile, ref_email, ref_address, active, reg_date)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      [...entryColumns(entry), nowInSeconds()],
    )
  } catch (error) {
    console.error('Error adding referrer:', error)
    throw error
  }
}

// One transaction: the name-change pairs (one time for both) and the row's update.
export async function updateReferrer(entry: ReferrerEntry): Promise<void> {
  const id = Number(entry.referrer_id)
  const operator = Number([entry.userId, entry.user_id].find(isGiven) ?? 1)
  try {
    await dbTransaction(async (tx) => {
      const [stored] = await tx.select('SELECT ref_first_name, ref_last_name FROM referrer WHERE referrer_id = ?', [id])
      if (!stored) throw new Error(`Referrer #${entry.referrer_id} not found.`)
      const time = nowInSeconds()
      const changes: Array<['first' | 'last', unknown, unknown]> = [
        ['first', stored.ref_first_name, entry.first_name],
        ['last', stored.ref_last_name, entry.last_name],
      ]
      for (const [which, before, after] of changes) {
        if (sameName(before, after)) continue
        const { lastInsertId } = await tx.execute('INSERT INTO activity (act_datetime, userid) VALUES (?, ?)', [time, operator])
        await tx.execute(
          'INSERT INTO activity_referrer (referrer_id, ref_old_name, ref_new_name, ref_first_last, actid) VALUES (?, ?, ?, ?, ?)',
          [id, before ?? null, orNull(after), which, lastInsertId],
        )
      }
      await tx.execute(
        `UPDATE referrer SET ref_title = ?, ref_first_name = ?, ref_last_name = ?, degree = ?, ref_mobile = ?, ref_email = ?,
           ref_address = ?, active = ? WHERE referrer_id = ?`,
        [...entryColumns(entry), id],
      )
    })
  } catch (error) {
    console.error('Error updating referrer:', error)
    throw error
  }
}

// A stored time as the list shows it; a text already in that form stays, anything else is empty.
export function referrerDate(value: unknown): string {
  if (typeof value === 'string') return 'at' in readTypedDate(value, DAY_TIME_FORMAT) ? value : ''
  return typeof value === 'number' ? dateText(value, 'dayTime') : ''
}

export interface ReferrerCriteria {
  referrer_id?: number | string | null
  ref_first_name?: string | null
  ref_last_name?: string | null
  ref_mobile?: string | number | null
  fromdate?: number | string | null
  todate?: number | string | null
}

const present = (value: unknown) => isGiven(value) && value !== 0

// A referrer of the referrer page's search, its registration time as the list shows it.
export type ListedReferrerRow = Omit<ReferrerTableRow, 'reg_date'> & { reg_date: string }

export async function referrerQuerySearch(criteria: ReferrerCriteria = {}): Promise<ListedReferrerRow[]> {
  const { where, params } = whereOf([
    [criteria.referrer_id, 'referrer_id', 'id'],
    [criteria.ref_first_name, 'ref_first_name', 'prefix'],
    [criteria.ref_last_name, 'ref_last_name', 'prefix'],
    [criteria.ref_mobile, 'ref_mobile', 'text'],
    [criteria.fromdate, 'reg_date', 'from'],
    [criteria.todate, 'reg_date', 'to'],
  ], present)
  try {
    const rows = await dbSelect<ReferrerTableRow>(`SELECT * FROM referrer${where} ORDER BY referrer_id`, params)
    return rows.map((row) => ({ ...row, reg_date: referrerDate(row.reg_date) }))
  } catch (error) {
    console.error('Error searching referrer:', error)
    return []
  }
}

export async function getAllReferrer(): Promise<ReferrerTableRow[]> {
  try {
    return await dbSelect<ReferrerTableRow>('SELECT * FROM referrer ORDER BY referrer_id')
  } catch (error) {
    console.error('Error getting all referrers:', error)
    return []
  }
}

export async function getSingleReferrer(referrerId: number | string): Promise<ReferrerTableRow[]> {
  try {
    return await dbSelect<ReferrerTableRow>('SELECT * FROM referrer WHERE referrer_id = ?', [Number(referrerId)])
  } catch (error) {
    console.error('Error getting single referrer:', error)
    return []
  }
}

export const referrersMixin = { addNewReferrer, updateReferrer, referrerQuerySearch, getAllReferrer, getSingleReferrer, ...referrerBusinessMethods }
