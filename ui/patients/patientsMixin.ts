// The patients method set: the directory's search, registration, the bill's header, edits
// with their name-change log, and the deletion of a patient with all its cases.
import type { RowsSoFar } from '../core/bridge'
import { dbExecute, dbSelect, dbTransaction, type ExecuteResult, type StoredValue, type Transaction } from '../core/db'
import { failureText } from '../core/db/layer'
import type { PatientTableRow } from '../core/db/tables'
import {
  announceDeletion, billedTotal, deleteCaseRows, deletionOperator, displayName, reportDeletionFailure, writeDeletionLog,
  type DeletionOptions,
} from './deletion'
import { isGiven, nowInSeconds, sameName, whereOf } from './records'
import { amountOf } from '../core/lists/list-kit'

type Statements = Pick<Transaction, 'execute'>

export interface NewPatientRecord {
  title?: string | null
  first_name: string
  last_name?: string | null
  sex: string
  years?: number | string | null
  months?: number | string | null
  days?: number | string | null
  mobile?: string | number | null
  email?: string | null
  address?: string | null
  aadharno?: string | number | null
}

const queue: Statements = { execute: (query, params) => dbExecute(query, params) }
const optional = (value: unknown) => (value === undefined ? null : value)

// One patient row, registered now (whole seconds); lastInsertId is the new patient id.
export async function addNewPatient(record: NewPatientRecord, on: Statements = queue): Promise<ExecuteResult> {
  try {
    return await on.execute(
      `INSERT INTO patient (title, first_name, last_name, sex, years, months, days, mobile, email, address, aadharno, registered_on)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      [
        optional(record.title), record.first_name, optional(record.last_name), record.sex, optional(record.years),
        optional(record.months), optional(record.days), record.mobile === undefined || record.mobile === null ? null : String(record.mobile),
        optional(record.email), optional(record.address),
        record.aadharno === undefined || record.aadharno === null ? null : String(record.aadharno),
        Math.floor(Date.now() / 1000) * 1000,
      ],
    )
  } catch (error) {
    console.error('[Patients] addNewPatient failed:', failureText(error))
    throw error
  }
}

// All columns of the patient row, none when there is none; an empty list on failure.
export async function getPatientById(patientId: number | string): Promise<PatientTableRow[]> {
  try {
    return await dbSelect<PatientTableRow>('SELECT * FROM patient WHERE patient_id = ?', [Number(patientId)])
  } catch (error) {
    console.error('[Patients] getPatientById failed:', failureText(error))
    return []
  }
}

export interface PatientFilters {
  patient_id?: number | string | null
  first_name?: string | null
  last_name?: string | null
  mobile_number?: string | number | null
  fromdate?: number | string | null
  todate?: number | string | null
}

const DIRECTORY_COLUMNS = 'patient_id, title, first_name, last_name, sex, years, months, days, mobile, address, registered_on'
export type PatientDirectoryRow = Pick<
  PatientTableRow, 'patient_id' | 'title' | 'first_name' | 'last_name' | 'sex' | 'years' | 'months' | 'days' | 'mobile' | 'address' | 'registered_on'
>

// Patients by the given filters, newest first; `rowsSoFar` hears a long answer's rows as they come.
export async function patientSearch(filters: PatientFilters = {}, rowsSoFar?: RowsSoFar): Promise<PatientDirectoryRow[]> {
  const { where, params } = whereOf([
    [filters.patient_id, 'patient_id', 'id'],
    [filters.first_name, 'first_name', 'prefix'],
    [filters.last_name, 'last_name', 'prefix'],
    [filters.mobile_number, 'mobile', 'text'],
    [filters.fromdate, 'registered_on', 'from'],
    [filters.todate, 'registered_on', 'to'],
  ])
  // Only what the directory shows and searches, newest first (the engine walks the key backwards;
  // the page sorted every row itself). The registration day is written for the drawn rows only.
  return dbSelect<PatientDirectoryRow>(`SELECT ${DIRECTORY_COLUMNS} FROM patient${where} ORDER BY patient_id DESC`, params, rowsSoFar)
}

export type PatientOfCaseRow = {
  case_id: number
  case_date: StoredValue
  ref_first_name: string | null
  ref_last_name: string | null
  patient_id: number
  patient_first_name: string | null
  patient_last_name: string | null
  patient_address: string | null
  patient_mobile: StoredValue
  sex: string | null
  years: StoredValue
  months: StoredValue
  days: StoredValue
}

// The bill's patient header: the case with its patient and referrer; none when any is missing.
export async function getPatientByCase(caseId: number | string): Promise<PatientOfCaseRow[]> {
  try {
    return await dbSelect<PatientOfCaseRow>(
      `SELECT c.case_id, c.case_date, ref.ref_first_name, ref.ref_last_name, p.patient_id, p.first_name AS patient_first_name,
         p.last_name AS patient_last_name, p.address AS patient_address, p.mobile AS patient_mobile, p.sex, p.years, p.months, p.days
       FROM case_table c INNER JOIN patient p ON p.patient_id = c.patient_id INNER JOIN referrer ref ON ref.referrer_id = c.referrer_id
       WHERE c.case_id = ?`,
      [Number(caseId)],
    )
  } catch (error) {
    console.error('[Patients] getPatientByCase failed:', failureText(error))
    return []
  }
}

// The patient row of a case, for the patient form opened through the case; thrown on failure.
export async function getPatientOfCase(caseId: number | string): Promise<PatientTableRow[]> {
  try {
    return await dbSelect<PatientTableRow>('SELECT p.* FROM case_table c INNER JOIN patient p ON p.patient_id = c.patient_id WHERE c.case_id = ?', [Number(caseId)])
  } catch (error) {
    console.error('[Patients] getPatientOfCase failed:', failureText(error))
    throw error
  }
}

export interface PatientEdit extends NewPatientRecord {
  patient_id: number | string
  // The case from which the patient is edited, when there is one.
  case_id?: number | string | null
  userId?: number | null
  user_id?: number | null
}

// Saves an edit; each changed first or last name leaves an activity pair by the operator.
export async function updatePatientByCase(record: PatientEdit): Promise<'success'> {
  const patientId = Number(record.patient_id)
  const operator = Number([record.userId, record.user_id].find(isGiven) ?? 1)
  const caseId = isGiven(record.case_id) ? Number(record.case_id) : null
  try {
    await dbTransaction(async (tx) => {
      const [stored] = await tx.select('SELECT first_name, last_name FROM patient WHERE patient_id = ?', [patientId])
      if (!stored) throw new Error(`Patient #${record.patient_id} not found.`)
      const changes: Array<['first' | 'last', unknown, unknown]> = [
        ['first', stored.first_name, record.first_name],
        ['last', stored.last_name, record.last_name],
      ]
      for (const [which, before, after] of changes) {
        if (sameName(before, after)) continue
        const { lastInsertId } = await tx.execute('INSERT INTO activity (act_datetime, userid) VALUES (?, ?)', [nowInSeconds(), operator])
        await tx.execute(
          'INSERT INTO activity_patient (patient_id, old_name, new_name, actid, firstorlast, case_id) VALUES (?, ?, ?, ?, ?, ?)',
          [patientId, before ?? null, optional(after), lastInsertId, which, caseId],
        )
      }
      await tx.execute(
        `UPDATE patient SET title = ?, first_name = ?, last_name = ?, sex = ?, years = ?, months = ?, days = ?, mobile = ?, email = ?,
           address = ?, aadharno = ? WHERE patient_id = ?`,
        [
          optional(record.title), record.first_name, optional(record.last_name), record.sex, optional(record.years),
          optional(record.months), optional(record.days), isGiven(record.mobile) ? String(record.mobile) : optional(record.mobile),
          optional(record.email), optional(record.address), isGiven(record.aadharno) ? String(record.aadharno) : optional(record.aadharno),
          patientId,
        ],
      )
    })
    return 'success'
  } catch (error) {
    console.error('[Patients] updatePatientByCase failed:', failureText(error))
    throw error
  }
}

export interface PatientDeletionInfo {
  patient_id: number
  patient_name: string
  patient_sex: string | null
  patient_years: number | null
  patient_mobile: string | null
  registered_on: number | null
  total_cases: number
  case_ids: number[]
  total_amount: number
  total_paid: number
}

type Reads = Pick<Transaction, 'select'>
const readQueue: Reads = { select: (query, params) => dbSelect(query, params) }

// What the confirmation shows before a patient goes: its cases, their billed total and paid total.
export async function checkPatientDeletionInfo(patientId: number | string, on: Reads = readQueue): Promise<PatientDeletionInfo | null> {
  try {
    const id = Number(patientId)
    const [patient] = await on.select<{
      patient_id: number; title: string | null; first_name: string | null; last_name: string | null; sex: string | null
      years: number | null; mobile: string | null; registered_on: number | null
    }>(
      `SELECT patient_id, title, first_name, last_name, sex, years, months, days, mobile, address, registered_on
       FROM patient WHERE patient_id = ?`,
      [id],
    )
    if (!patient) return null
    const cases = await on.select<{ case_id: number; case_paid: StoredValue }>(
      `SELECT c.case_id, COALESCE((SELECT SUM(paid) FROM case_lab_pay WHERE case_id = c.case_id), 0) AS case_paid
       FROM case_table c WHERE c.patient_id = ? ORDER BY c.case_id`,
      [id],
    )
    const caseIds = cases.map((row) => Number(row.case_id))
    return {
      patient_id: patient.patient_id,
      patient_name: displayName(patient.title, patient.first_name, patient.last_name),
      patient_sex: patient.sex ?? null,
      patient_years: patient.years ?? null,
      patient_mobile: patient.mobile ?? null,
      registered_on: patient.registered_on ?? null,
      total_cases: caseIds.length,
      case_ids: caseIds,
      total_amount: await billedTotal(on, caseIds),
      total_paid: cases.reduce((sum, row) => sum + amountOf(row.case_paid), 0),
    }
  } catch (error) {
    console.error('[Patients] checkPatientDeletionInfo failed:', failureText(error))
    throw error
  }
}

export interface PatientDeletionResult {
  success: true
  patient_id: number
  patient_name: string
  deleted_cases: number[]
  deleted_cases_count: number
}

// Deletes a patient with all its cases in one transaction; one log row per case (or one with
// case 0 when there were none), then the program-log line and the events.
export async function deletePatient(patientId: number | string, options: DeletionOptions = {}): Promise<PatientDeletionResult> {
  const id = Number(patientId)
  const by = deletionOperator(options, 'Manual patient deletion')
  const deletedAt = Date.now()
  let info: PatientDeletionInfo
  try {
    info = await dbTransaction(async (tx) => {
      const found = await checkPatientDeletionInfo(id, tx)
      if (!found) throw new Error(`Patient #${patientId} not found.`)
      for (const caseId of found.case_ids) await deleteCaseRows(tx, caseId)
      if (found.case_ids.length > 0) await tx.execute('DELETE FROM case_table WHERE patient_id = ?', [id])
      await tx.execute('DELETE FROM activity_patient WHERE patient_id = ?', [id])
      await tx.execute('DELETE FROM patient WHERE patient_id = ?', [id])
      const row = { patient_id: id, patient_name: found.patient_name, total_amount: 0, paid_amount: 0, case_date: null,
        patient_deleted: true, other_cases_count: 0 }
      const cascaded = `Cascade deleted with patient #${id} (${found.patient_name || 'Patient'})`
      for (const caseId of found.case_ids) await writeDeletionLog(tx, { ...row, case_id: caseId, reason: cascaded }, by, deletedAt)
      if (found.case_ids.length === 0) {
        await writeDeletionLog(tx, { ...row, case_id: 0, reason: `Patient #${id} deleted (no cases were registered)` }, by, deletedAt)
      }
      return found
    })
  } catch (error) {
    return reportDeletionFailure(`[PATIENT_DELETION_ERROR] Failed to delete patient #${patientId}`, error)
  }
  const caseIds = info.case_ids
  await announceDeletion(
    `[PATIENT_DELETION] Patient #${id} ('${info.patient_name}') deleted by user '${by.name}' (Role: ${by.role}, ID: ${by.id}). ` +
      `Cascade deleted ${caseIds.length} case(s): [${caseIds.join(', ')}]. Reason: ${by.reason}`,
    [
      ['payment-updated'],
      ['patient-deleted', { patient_id: id, patient_name: info.patient_name, case_ids: caseIds, deleted_cases_count: caseIds.length }],
      ['case-deleted', { case_id: caseIds[0] ?? 0, patient_id: id, patient_deleted: true, other_cases_count: 0 }],
    ],
  )
  return { success: true, patient_id: id, patient_name: info.patient_name, deleted_cases: caseIds, deleted_cases_count: caseIds.length }
}

export const patientsMixin = {
  patientSearch, addNewPatient, getPatientById, getPatientByCase, updatePatientByCase, checkPatientDeletionInfo, deletePatient,
}
