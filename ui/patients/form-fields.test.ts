// The patient and referrer forms' fields: a typed value reaches the form's model, each field
// keeps the names the roads find it by, and an optional field counts a long text and asks to
// be removed.
import { describe, expect, it } from 'vitest'
import { h, nextTick, reactive, type Component } from 'vue'
import { ElForm, ElRow } from 'element-plus'
import { useMounted } from '../testing/mounted'
import FormColumn from './FormColumn.vue'
import OptionalField from './OptionalField.vue'

describe('the patient and referrer form fields', () => {
  const mounted = useMounted()

  async function drawn(field: Component, props: Record<string, unknown>, start: string) {
    const model = reactive({ value: start, removed: 0 })
    const root = await mounted(() =>
      h(ElForm, { model }, () =>
        h(ElRow, null, () =>
          h(field, {
            ...props,
            modelValue: model.value,
            'onUpdate:modelValue': (value: string) => (model.value = value),
            onRemove: () => (model.removed += 1),
          }),
        ),
      ),
    )
    return { root, model }
  }

  async function type(control: HTMLInputElement | HTMLTextAreaElement, text: string) {
    control.value = text
    control.dispatchEvent(new Event('input'))
    await nextTick()
  }

  it.each([
    ['a text column', FormColumn, { span: 6, label: 'Last Name', prop: 'last_name', test: 'patient-last-name' }, 'input[data-test=patient-last-name]', 'Last Name'],
    ['an age column with its unit', FormColumn, { span: 5, label: '*Age', prop: 'years', test: 'patient-years', suffix: 'YRS' }, 'input[data-test=patient-years]', '*Age'],
    ['an optional field', OptionalField, { name: 'email', label: 'Email (Optional)', span: 12 }, 'input[data-test=patient-email]', 'Email (Optional)'],
    ['a long optional field', OptionalField, { name: 'address', label: 'Address (Optional)', span: 24, long: true }, 'textarea[data-test=patient-address]', 'Address (Optional)'],
  ])('%s shows its label and value and hands what is typed to the model', async (_, field, props, selector, label) => {
    const { root, model } = await drawn(field as Component, props, 'Held')
    const control = root.querySelector<HTMLInputElement>(selector)!
    expect(control.value).toBe('Held')
    expect(root.textContent).toContain(label)
    await type(control, 'Typed anew')
    expect(model.value).toBe('Typed anew')
  })

  it('an age column shows its unit inside the input', async () => {
    const { root } = await drawn(FormColumn, { span: 5, label: 'Month', prop: 'months', test: 'patient-months', suffix: 'Months' }, '')
    expect(root.querySelector('.el-input__suffix')?.textContent).toBe('Months')
  })

  it('a column given options is a pick showing the chosen one', async () => {
    const { root } = await drawn(FormColumn, { span: 5, label: 'Title', prop: 'title', test: 'referrer-title', options: ['Dr.', 'Mr.'] }, 'Dr.')
    expect(root.querySelector('input[data-test=referrer-title]')).toBeNull()
    expect(root.querySelector('.el-select')!.textContent!.trim()).toBe('Dr.')
  })

  it.each([
    ['a long field counts what it holds', { long: true }, '5'],
    ['a short one counts nothing', {}, undefined],
  ])('%s', async (_, props, count) => {
    const { root } = await drawn(OptionalField, { name: 'address', label: 'Address (Optional)', span: 24, ...props }, 'Lane ')
    expect(root.querySelector('.counter')?.textContent).toBe(count)
  })

  it('an optional field asks to be removed by its Remove link', async () => {
    const { root, model } = await drawn(OptionalField, { name: 'aadhaar', label: 'Aadhaar no. (12 digits) Optional', span: 12 }, '')
    root.querySelector<HTMLElement>('[data-test=remove-aadhaar]')!.click()
    await nextTick()
    expect(model.removed).toBe(1)
  })
})
