// The signing doctors of the laboratory reports: row `sdno` 1 of `sign_doctor`. Sample values
// shipped as placeholders read as empty.
import { dbExecute, dbSelect, type Row } from '../core/db'
import type { SignDoctorTableRow } from '../core/db/tables'

export const placeholderDoctorNames = ['mr. xxxx', 'dr. yyyyy']
export const placeholderDoctorDegrees = ['mbbs, md pathologist', 'mbbs, md pathology', 'dmlt, lab incharge']

export interface SignDoctorRow extends Row {
  sdno: number
  doc_name_1: string
  doc_degree_1: string
  doc_name_2: string
  doc_degree_2: string
}

const text = (value: unknown) => String(value ?? '').trim()

export function normalizeDoctorEntry(name: unknown, degree: unknown): [name: string, degree: string] {
  const trimmedName = text(name)
  const trimmedDegree = text(degree)
  if (placeholderDoctorNames.includes(trimmedName.toLowerCase())) return ['', '']
  if (trimmedName === '' && placeholderDoctorDegrees.includes(trimmedDegree.toLowerCase())) return ['', '']
  return [trimmedName, trimmedDegree]
}

export function normalizeSignDoctorRow(row: Row | null | undefined): SignDoctorRow {
  if (!row) return { sdno: 1, doc_name_1: '', doc_degree_1: '', doc_name_2: '', doc_degree_2: '' }
  const [doc_name_1, doc_degree_1] = normalizeDoctorEntry(row.doc_name_1, row.doc_degree_1)
  const [doc_name_2, doc_degree_2] = normalizeDoctorEntry(row.doc_name_2, row.doc_degree_2)
  return { ...row, sdno: Number(row.sdno ?? 1), doc_name_1, doc_degree_1, doc_name_2, doc_degree_2 }
}

// Never fails: no row, or a database failure, gives four empty texts.
export async function getSigDoc(): Promise<SignDoctorRow> {
  try {
    const rows = await dbSelect<SignDoctorTableRow>('SELECT * FROM sign_doctor WHERE sdno = 1')
    return normalizeSignDoctorRow(rows[0])
  } catch (error) {
    console.error('Error accessing database:', error)
    return normalizeSignDoctorRow(null)
  }
}

export interface SignDoctorNames {
  doc_name_1?: unknown
  doc_degree_1?: unknown
  doc_name_2?: unknown
  doc_degree_2?: unknown
}

// Stores the four texts trimmed (no placeholder check), updating row 1 or inserting it.
export async function updateSignDoc(names: SignDoctorNames): Promise<void> {
  const values = [text(names.doc_name_1), text(names.doc_degree_1), text(names.doc_name_2), text(names.doc_degree_2)]
  try {
    const found = await dbSelect<Pick<SignDoctorTableRow, 'sdno'>>('SELECT sdno FROM sign_doctor WHERE sdno = 1')
    if (found.length > 0) {
      await dbExecute('UPDATE sign_doctor SET doc_name_1 = ?, doc_degree_1 = ?, doc_name_2 = ?, doc_degree_2 = ? WHERE sdno = 1', values)
    } else {
      await dbExecute('INSERT INTO sign_doctor (sdno, doc_name_1, doc_degree_1, doc_name_2, doc_degree_2) VALUES (1, ?, ?, ?, ?)', values)
    }
  } catch (error) {
    console.error('Error updating signDoc:', error)
    throw error
  }
}

export const signDoctorMixin = { getSigDoc, updateSignDoc }
