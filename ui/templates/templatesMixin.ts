// The templates method set: the template library of the two template departments (each
// template sold through one rate of its department, joined by one rate_template row) and the
// case copies of the template report page (one result_template row per case item).
import { leadingAmount } from '../core/amount'
import { dbExecute, dbSelect, dbTransaction, type StoredValue, type Transaction } from '../core/db'
import type { TemplateTableRow } from '../core/db/tables'
import { failureText } from '../core/db/layer'
import { updateReportDate } from '@/cases'

export interface TemplateRecord {
  template_id?: number | string | null
  name: string
  report_title: string
  template_type: string
  sex?: string
  min_age?: number | string | null
  max_age?: number | string | null
  report_content: string
  rate?: number | string | null
}

type Reader = Pick<Transaction, 'select'>
const queue: Reader = { select: (query, params) => dbSelect(query, params) }

// An age of 0, empty or not a number is no bound.
export function ageBound(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null
  const age = Number(value)
  return Number.isFinite(age) && age !== 0 ? age : null
}

const fee = (value: unknown) => leadingAmount(value) ?? 0
const sexOf = (value: unknown) => (typeof value === 'string' && value !== '' ? value : 'Both')

async function logged<T>(operation: string, work: () => Promise<T>): Promise<T> {
  try {
    return await work()
  } catch (error) {
    console.error(`Error in ${operation}:`, error)
    throw error
  }
}

// ---- Library --------------------------------------------------------------------------------

// A library template with its rate; both are null for a template without its link or rate.
export type LibraryTemplateRow = TemplateTableRow & { rate: StoredValue; rateid: number | null }
// A template read only through its link and rate.
export type LinkedTemplateRow = TemplateTableRow & { rate: StoredValue; rateid: number }

export async function getAllTemplates(type?: string): Promise<LibraryTemplateRow[]> {
  try {
    const where = type ? ' WHERE t.template_type = ?' : ''
    return await dbSelect<LibraryTemplateRow>(
      `SELECT t.template_id, t.name, t.report_title, t.template_type, t.sex, t.min_age, t.max_age, t.report_content, r.rate, r.rateid
       FROM template t LEFT JOIN rate_template rt ON rt.template_id = t.template_id LEFT JOIN rate r ON r.rateid = rt.rateid${where}
       ORDER BY t.name`,
      type ? [type] : [],
    )
  } catch (error) {
    console.error('Error getting templates:', error)
    return []
  }
}

// A template without its link or its rate is not found.
function readSingleTemplate(reader: Reader, templateId: unknown): Promise<LinkedTemplateRow | null> {
  return reader
    .select<LinkedTemplateRow>(
      `SELECT t.*, r.rate, r.rateid FROM template t INNER JOIN rate_template rt ON rt.template_id = t.template_id
       INNER JOIN rate r ON r.rateid = rt.rateid WHERE t.template_id = ? LIMIT 1`,
      [Number(templateId)],
    )
    .then((rows) => rows[0] ?? null)
}

export function getSingleTemplate(templateId: number | string): Promise<LinkedTemplateRow | null> {
  return logged('getSingleTemplate', () => readSingleTemplate(queue, templateId))
}

// A failed lookup counts as a free name.
export async function checkTemplateNameExists(name: string, type: string, excludeId?: number | string | null, reader: Reader = queue): Promise<boolean> {
  try {
    const leaveOut = excludeId !== undefined && excludeId !== null && excludeId !== ''
    const rows = await reader.select<Pick<TemplateTableRow, 'template_id'>>(
      `SELECT template_id FROM template WHERE name = ? AND template_type = ?${leaveOut ? ' AND template_id != ?' : ''}`,
      leaveOut ? [name, type, Number(excludeId)] : [name, type],
    )
    return rows.length > 0
  } catch (error) {
    console.error('Error checking template name:', error)
    return false
  }
}

async function insertRate(tx: Transaction, name: string, price: unknown, sex: unknown, type: unknown): Promise<number> {
  const { lastInsertId } = await tx.execute(
    "INSERT INTO rate (rate_test_name, rate, for_gender, share_amount, test_booking_allowed, lab_type) VALUES (?, ?, ?, 0, 'yes', ?)",
    [name, fee(price), sexOf(sex), String(type ?? '')],
  )
  return lastInsertId
}

async function insertTemplate(tx: Transaction, t: Omit<TemplateRecord, 'rate'>, sex: unknown): Promise<number> {
  const { lastInsertId } = await tx.execute(
    'INSERT INTO template (name, report_title, template_type, sex, min_age, max_age, report_content) VALUES (?, ?, ?, ?, ?, ?, ?)',
    [t.name, t.report_title, t.template_type, sex, ageBound(t.min_age), ageBound(t.max_age), t.report_content ?? ''],
  )
  return lastInsertId
}

const link = (tx: Transaction, rateid: number, templateId: number) =>
  tx.execute('INSERT INTO rate_template (rateid, template_id) VALUES (?, ?)', [rateid, templateId])

// Rate, template and link are written together or not at all.
export function addTemplate(record: TemplateRecord): Promise<number> {
  return logged('addTemplate', () =>
    dbTransaction(async (tx) => {
      if (await checkTemplateNameExists(record.name, record.template_type, undefined, tx)) {
        throw new Error(`Template "${record.name}" already exists`)
      }
      const rateid = await insertRate(tx, record.name, record.rate, record.sex, record.template_type)
      const templateId = await insertTemplate(tx, record, sexOf(record.sex))
      await link(tx, rateid, templateId)
      return templateId
    }),
  )
}

export function updateTemplate(record: TemplateRecord): Promise<true> {
  return logged('updateTemplate', async () => {
    const id = record.template_id
    if (id === undefined || id === null || id === '') throw new Error('template_id is required for update')
    return dbTransaction(async (tx) => {
      if (await checkTemplateNameExists(record.name, record.template_type, id, tx)) {
        throw new Error(`Template name "${record.name}" is already in use`)
      }
      const { rowsAffected } = await tx.execute(
        'UPDATE template SET name = ?, report_title = ?, template_type = ?, sex = ?, min_age = ?, max_age = ?, report_content = ? WHERE template_id = ?',
        [record.name, record.report_title, record.template_type, sexOf(record.sex), ageBound(record.min_age), ageBound(record.max_age), record.report_content ?? '', Number(id)],
      )
      if (rowsAffected === 0) throw new Error('Template not found')
      const rate = await tx.execute(
        'UPDATE rate SET rate_test_name = ?, rate = ?, for_gender = ? WHERE rateid = (SELECT rateid FROM rate_template WHERE template_id = ? LIMIT 1)',
        [record.name, fee(record.rate), sexOf(record.sex), Number(id)],
      )
      if (rate.rowsAffected === 0) console.warn(`updateTemplate: no rate linked to template ${id}`)
      return true as const
    })
  })
}

// The copy keeps the source's fields under the name "<name> (Copy)", with a rate of its own.
export function duplicateTemplateById(templateId: number | string): Promise<number> {
  return logged('duplicateTemplateById', () =>
    dbTransaction(async (tx) => {
      const source = await readSingleTemplate(tx, templateId)
      if (!source) throw new Error('Template not found')
      const name = `${source.name} (Copy)`
      const copy = {
        name,
        report_title: String(source.report_title ?? ''),
        template_type: String(source.template_type ?? ''),
        min_age: source.min_age,
        max_age: source.max_age,
        report_content: String(source.report_content ?? ''),
      }
      const copyId = await insertTemplate(tx, copy, source.sex)
      const rateid = await insertRate(tx, name, source.rate, source.sex, source.template_type)
      await link(tx, rateid, copyId)
      return copyId
    }),
  )
}

// ---- Case copies ------------------------------------------------------------------------------

export const NO_TEMPLATE_DATA = '<p>No template data found</p>'
export const TEMPLATE_LOAD_ERROR = '<p>Error loading template</p>'

export interface CaseCopy {
  html: string
  // Why the copy could not be read; null when it was read (or there is none).
  error: string | null
}

export async function readCaseCopy(caseId: number | string, rateId: number | string): Promise<CaseCopy> {
  try {
    const rows = await dbSelect<{ result_template: string | null }>('SELECT result_template FROM result_template WHERE case_id = ? AND rateid = ? LIMIT 1', [Number(caseId), Number(rateId)])
    return { html: rows.length > 0 ? String(rows[0].result_template ?? '') : NO_TEMPLATE_DATA, error: null }
  } catch (error) {
    console.error('Error loading template:', error)
    return { html: TEMPLATE_LOAD_ERROR, error: failureText(error) }
  }
}

export async function loadTemplate(caseId: number | string, rateId: number | string): Promise<string> {
  return (await readCaseCopy(caseId, rateId)).html
}

// Update, else insert; true only when a row was changed or a new row was made.
export async function updateResultTemplate(
  caseId: number | string, rateId: number | string, html: string, on: Pick<Transaction, 'execute'> = { execute: dbExecute },
): Promise<boolean> {
  const key = [Number(caseId), Number(rateId)]
  const { rowsAffected } = await on.execute('UPDATE result_template SET result_template = ? WHERE case_id = ? AND rateid = ?', [html, ...key])
  if (rowsAffected > 0) return true
  const { lastInsertId } = await on.execute('INSERT INTO result_template (case_id, rateid, result_template) VALUES (?, ?, ?)', [...key, html])
  return Boolean(lastInsertId)
}

// A Final of a template report: the copy and, when given, the case's first report date, all
// or nothing. False when the copy could not be stored (nothing is written then).
export function finalTemplateReport(
  copy: { caseId: number | string; rateId: number | string; html: string },
  reportDate: { caseId: number | string; time: number } | null,
): Promise<boolean> {
  return dbTransaction(async (tx) => {
    if (!(await updateResultTemplate(copy.caseId, copy.rateId, copy.html, tx))) return false
    if (reportDate) await updateReportDate(Number(reportDate.caseId), reportDate.time, tx)
    return true
  })
}

export const templatesMixin = {
  getAllTemplates,
  getSingleTemplate,
  checkTemplateNameExists,
  addTemplate,
  updateTemplate,
  duplicateTemplateById,
  loadTemplate,
  updateResultTemplate,
}
