// The patients method set: search, pages and deletion add their methods here.
import { dbExecute, dbSelect, type ExecuteResult, type Row, type Transaction } from '../core/db'
import { failureText } from '../core/db/layer'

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
export async function getPatientById(patientId: number | string): Promise<Row[]> {
  try {
    return await dbSelect('SELECT * FROM patient WHERE patient_id = ?', [Number(patientId)])
  } catch (error) {
    console.error('[Patients] getPatientById failed:', failureText(error))
    return []
  }
}

export const patientsMixin = { addNewPatient, getPatientById }
