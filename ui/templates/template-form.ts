// The template editor's form: its checks, in order, and the record it saves.
import { leadingAmount } from '../core/amount'
import { decodeHtml } from './decode-html'
import { ageBound, type TemplateRecord } from './templatesMixin'

export interface TemplateForm {
  name: string
  report_title: string
  rate: number | string | null | undefined
  sex: string
  min_age: number | string | null | undefined
  max_age: number | string | null | undefined
  report_content: string
}

export const emptyTemplateForm = (): TemplateForm => ({
  name: '',
  report_title: '',
  rate: null,
  sex: 'Both',
  min_age: null,
  max_age: null,
  report_content: '',
})

const given = (value: unknown) => value !== null && value !== undefined && value !== ''

// The first failed check's text, or null.
export function validateForm(form: TemplateForm): string | null {
  if (!form.name.trim()) return 'Template name is required'
  if (!form.report_title.trim()) return 'Report title is required'
  if (!String(form.report_content ?? '').trim()) return 'Report content is required'
  const fee = leadingAmount(form.rate)
  if (fee === null || fee < 0) return 'Valid fee is required'
  if (given(form.min_age) && given(form.max_age) && Number(form.min_age) > Number(form.max_age)) {
    return 'Minimum age cannot be greater than maximum age'
  }
  return null
}

export function templateRecord(form: TemplateForm, type: string, templateId?: number | string | null): TemplateRecord {
  return {
    template_id: templateId ?? null,
    name: form.name.trim(),
    report_title: form.report_title.trim(),
    template_type: type,
    sex: form.sex,
    min_age: ageBound(form.min_age),
    max_age: ageBound(form.max_age),
    report_content: decodeHtml(form.report_content),
    rate: leadingAmount(form.rate) ?? 0,
  }
}

// The list's restriction text of one template.
export function restrictionText(row: { sex?: unknown; min_age?: unknown; max_age?: unknown }): string {
  const min = ageBound(row.min_age)
  const max = ageBound(row.max_age)
  const sex = typeof row.sex === 'string' && row.sex !== '' ? row.sex : 'Both'
  if (min === null && max === null && sex === 'Both') return 'No restrictions'
  return `${sex}${min !== null ? ` • Min ${min} Y` : ''}${max !== null ? ` • Max ${max} Y` : ''}`
}
