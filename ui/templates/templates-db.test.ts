// The template library and the case copies on a real seed database through the page host:
// the rows each operation writes, the name rule, unlinked templates, all-or-nothing writes,
// and the one character-reference decoding of template HTML.
import { describe, expect, it } from 'vitest'
import { dbSelect } from '../core/db'
import { one, run, useSeedDatabase } from '../testing/seed-copy'
import { decodeHtml } from './decode-html'
import { emptyTemplateForm, restrictionText, templateRecord, validateForm, type TemplateForm } from './template-form'
import {
  addTemplate, duplicateTemplateById, getAllTemplates, getSingleTemplate, loadTemplate, readCaseCopy, updateResultTemplate, updateTemplate,
} from './templatesMixin'

useSeedDatabase()

const form = (over: Partial<TemplateForm> = {}): TemplateForm => ({
  ...emptyTemplateForm(),
  name: '  Abdomen  ',
  report_title: ' USG WHOLE ABDOMEN ',
  rate: 500,
  report_content: '<p>Liver:&nbsp;<input type="text" value=""></p>',
  ...over,
})
const rowsOf = async (templateId: number) => {
  const template = await one('SELECT * FROM template WHERE template_id = ?', [templateId])
  const links = await dbSelect('SELECT * FROM rate_template WHERE template_id = ?', [templateId])
  const rate = links.length === 1 ? await one('SELECT * FROM rate WHERE rateid = ?', [links[0].rateid]) : null
  return { template, links, rate }
}
const count = async (table: string) => Number((await one(`SELECT COUNT(*) AS n FROM ${table}`)).n)

describe('writing templates', () => {
  it('add writes a rate, the template and one link; update and duplicate follow them', async () => {
    const id = await addTemplate(templateRecord(form({ min_age: 0, max_age: '' }), 'usg'))
    let { template, rate } = await rowsOf(id)
    expect(template).toMatchObject({ name: 'Abdomen', report_title: 'USG WHOLE ABDOMEN', template_type: 'usg', sex: 'Both', min_age: null, max_age: null })
    expect(template.report_content).toBe('<p>Liver:\u00a0<input type="text" value=""></p>')
    expect(rate).toMatchObject({ rate_test_name: 'Abdomen', rate: 500, for_gender: 'Both', share_amount: 0, test_booking_allowed: 'yes', lab_type: 'usg', lab_id: 1 })

    await updateTemplate(templateRecord(form({ name: ' Abdomen v2 ', rate: 650, sex: 'Female', min_age: 18 }), 'usg', id))
    ;({ template, rate } = await rowsOf(id))
    expect(template).toMatchObject({ name: 'Abdomen v2', sex: 'Female', min_age: 18, max_age: null })
    expect(rate).toMatchObject({ rate_test_name: 'Abdomen v2', rate: 650, for_gender: 'Female', lab_type: 'usg', share_amount: 0 })
    expect(restrictionText(template)).toBe('Female • Min 18 Y')

    const copyId = await duplicateTemplateById(id)
    const copy = await rowsOf(copyId)
    expect(copy.template).toMatchObject({ name: 'Abdomen v2 (Copy)', report_title: 'USG WHOLE ABDOMEN', sex: 'Female', min_age: 18, report_content: template.report_content })
    expect(copy.rate).toMatchObject({ rate_test_name: 'Abdomen v2 (Copy)', rate: 650, for_gender: 'Female', share_amount: 0, test_booking_allowed: 'yes', lab_type: 'usg', lab_id: 1 })
    expect(copy.rate?.rateid).not.toBe(rate?.rateid)
  })

  it('refuses a taken name in the same department only, by exact comparison', async () => {
    await addTemplate(templateRecord(form({ name: 'Pelvis' }), 'usg'))
    await expect(addTemplate(templateRecord(form({ name: ' Pelvis ' }), 'usg'))).rejects.toThrow('Template "Pelvis" already exists')
    await expect(addTemplate(templateRecord(form({ name: 'PELVIS' }), 'usg'))).resolves.toBeGreaterThan(0)
    await expect(addTemplate(templateRecord(form({ name: 'Pelvis' }), 'xray'))).resolves.toBeGreaterThan(0)
    const other = await addTemplate(templateRecord(form({ name: 'Thyroid' }), 'usg'))
    await expect(updateTemplate(templateRecord(form({ name: 'Pelvis' }), 'usg', other))).rejects.toThrow('Template name "Pelvis" is already in use')
    await expect(updateTemplate(templateRecord(form({ name: 'Thyroid' }), 'usg', other))).resolves.toBe(true)
    await expect(updateTemplate(templateRecord(form(), 'usg'))).rejects.toThrow('template_id is required for update')
    await expect(updateTemplate(templateRecord(form({ name: 'Nowhere' }), 'usg', 999999))).rejects.toThrow('Template not found')
  })

  it('lists a template without a link but does not find or duplicate it', async () => {
    await run(["INSERT INTO template (template_id, name, report_title, template_type) VALUES (777, 'Unlinked', 'T', 'usg')", []])
    expect((await getAllTemplates('usg')).find((row) => row.template_id === 777)).toMatchObject({ rate: null, rateid: null })
    expect(await getSingleTemplate(777)).toBeNull()
    await expect(duplicateTemplateById(777)).rejects.toThrow('Template not found')
    expect((await getAllTemplates('xray')).map((row) => row.report_title)).toContain('X-RAY CHEST PA VIEW')
  })

  it.each([
    ['add', async () => () => addTemplate(templateRecord(form({ name: 'Atomic add' }), 'usg'))],
    ['duplicate', async () => {
      const source = await addTemplate(templateRecord(form({ name: 'Atomic source' }), 'usg'))
      return () => duplicateTemplateById(source)
    }],
  ])('a failing last statement of %s leaves none of its rows', async (_name, prepare) => {
    const work = await prepare()
    const before = [await count('rate'), await count('template'), await count('rate_template')]
    await run("CREATE TRIGGER refuse_link BEFORE INSERT ON rate_template BEGIN SELECT RAISE(ABORT, 'link refused'); END")
    try {
      await expect(work()).rejects.toThrow('link refused')
    } finally {
      await run('DROP TRIGGER refuse_link')
    }
    expect([await count('rate'), await count('template'), await count('rate_template')]).toEqual(before)
  })

  it('a failing rate update leaves the template as it was', async () => {
    const id = await addTemplate(templateRecord(form({ name: 'Atomic update' }), 'usg'))
    await run("CREATE TRIGGER refuse_rate BEFORE UPDATE ON rate BEGIN SELECT RAISE(ABORT, 'rate refused'); END")
    try {
      await expect(updateTemplate(templateRecord(form({ name: 'Renamed' }), 'usg', id))).rejects.toThrow('rate refused')
    } finally {
      await run('DROP TRIGGER refuse_rate')
    }
    expect((await rowsOf(id)).template.name).toBe('Atomic update')
  })
})

describe('the editor form', () => {
  it.each([
    [{ name: ' ' }, 'Template name is required'],
    [{ report_title: '' }, 'Report title is required'],
    [{ report_content: '  ' }, 'Report content is required'],
    [{ rate: '' }, 'Valid fee is required'],
    [{ rate: -1 }, 'Valid fee is required'],
    [{ rate: 0 }, null],
    [{ rate: '-5' }, 'Valid fee is required'],
    [{ rate: 'Rs. 500' }, 'Valid fee is required'],
    [{ rate: '1,250' }, null],
    [{ min_age: 10, max_age: 5 }, 'Minimum age cannot be greater than maximum age'],
    [{ min_age: 10, max_age: 0 }, 'Minimum age cannot be greater than maximum age'],
    [{ min_age: 10, max_age: null }, null],
    [{ name: '', rate: -1 }, 'Template name is required'],
  ])('%j gives %j', (over, text) => {
    expect(validateForm(form(over as Partial<TemplateForm>))).toBe(text)
  })

  it('stores a grouped fee whole', () => {
    expect(templateRecord(form({ rate: '1,250' }), 'usg').rate).toBe(1250)
  })

  it('shows the restrictions', () => {
    expect(restrictionText({ sex: 'Both', min_age: 0, max_age: null })).toBe('No restrictions')
    expect(restrictionText({ sex: '', min_age: null, max_age: 60 })).toBe('Both • Max 60 Y')
  })
})

describe('decodeHtml', () => {
  it.each([
    ['<p>a&nbsp;b</p>', '<p>a\u00a0b</p>'],
    ['<p>&lt;b&gt;bold&lt;/b&gt; &amp; more &#x41;&#66;</p>', '<p><b>bold</b> & more AB</p>'],
    ['<input type="text" value="a &quot;b&quot; &amp; c &lt;d&gt;">', '<input type="text" value="a &quot;b&quot; &amp; c <d>">'],
    ['<span style="font-family: &quot;Times New Roman&quot;, serif">x</span>', '<span style="font-family: &quot;Times New Roman&quot;, serif">x</span>'],
    ['<textarea rows="2">one &lt;/textarea&gt;&lt;img src=x&gt; &amp;lt;\ntwo</textarea><p>&lt;i&gt;</p>', '<textarea rows="2">one &lt;/textarea>&lt;img src=x> &amp;lt;\ntwo</textarea><p><i></p>'],
    ['<p title=\'it&#39;s\'>x</p><!-- &amp; -->', '<p title=\'it&#39;s\'>x</p><!-- &amp; -->'],
    ['a < b\r\nc', 'a < b\nc'],
  ])('%j', (html, decoded) => {
    expect(decodeHtml(html)).toBe(decoded)
  })

  it('a typed value reads back as typed and adds no element or attribute', () => {
    const typed = '"><img src=x onerror=alert(1)> & </textarea> <b>'
    const host = document.createElement('div')
    host.innerHTML = '<input type="text"><textarea></textarea>'
    host.querySelector('input')!.setAttribute('value', typed)
    host.querySelector('textarea')!.textContent = typed
    const back = document.createElement('div')
    back.innerHTML = decodeHtml(host.innerHTML)
    expect(back.querySelectorAll('*')).toHaveLength(2)
    expect(back.querySelector('input')!.getAttributeNames()).toEqual(['type', 'value'])
    expect(back.querySelector('input')!.getAttribute('value')).toBe(typed)
    expect(back.querySelector('textarea')!.value).toBe(typed)
  })
})

describe('case copies', () => {
  it('updates the copy, inserts a missing one, and tells a missing copy from a failed read', async () => {
    await run(["INSERT INTO result_template (case_id, rateid, result_template) VALUES (?, ?, '<p>old</p>')", [9001, 5]])
    expect(await updateResultTemplate(9001, 5, '<p>new</p>')).toBe(true)
    expect(await loadTemplate(9001, 5)).toBe('<p>new</p>')
    expect(await loadTemplate(9001, 6)).toBe('<p>No template data found</p>')
    expect(await updateResultTemplate(9001, 6, '<p>inserted</p>')).toBe(true)
    expect(await dbSelect('SELECT result_template FROM result_template WHERE case_id = 9001 ORDER BY rateid')).toEqual([
      { result_template: '<p>new</p>' },
      { result_template: '<p>inserted</p>' },
    ])
    await run('ALTER TABLE result_template RENAME TO result_template_away')
    try {
      const copy = await readCaseCopy(9001, 5)
      expect(copy.html).toBe('<p>Error loading template</p>')
      expect(copy.error).toMatch(/no such table/)
    } finally {
      await run('ALTER TABLE result_template_away RENAME TO result_template')
    }
  })
})
