// The settings forms' typed field: closed while its form is (a form still loading its record) or
// when it is itself, and what is typed reaches the form's model.
import { describe, expect, it } from 'vitest'
import { h, nextTick, reactive, type Component } from 'vue'
import { ElForm } from 'element-plus'
import { useMounted } from '../testing/mounted'
import TextFormItem from './TextFormItem.vue'

describe('a typed field of a settings form', () => {
  const mounted = useMounted()
  let element: HTMLElement | null = null

  async function drawn(formDisabled: boolean, fieldProps: Record<string, unknown>) {
    const model = reactive({ name: 'Held' })
    element = await mounted(() =>
      h(ElForm, { model, disabled: formDisabled }, () =>
        h(TextFormItem as Component, {
          label: 'Centre Name',
          prop: 'name',
          placeholder: 'Enter centre name',
          modelValue: model.name,
          'onUpdate:modelValue': (value: string) => (model.name = value),
          ...fieldProps,
        }),
      ),
    )
    return { input: element.querySelector('input')!, model }
  }

  it.each([
    ['a disabled form closes a field that says nothing', true, {}, true],
    ['a disabled form closes a field not disabled itself', true, { disabled: false }, true],
    ['an open form leaves a field that says nothing open', false, {}, false],
    ['an open form leaves a field not disabled itself open', false, { disabled: false }, false],
    ['a disabled field is closed in an open form', false, { disabled: true }, true],
  ])('%s', async (_, formDisabled, fieldProps, closed) => {
    const { input } = await drawn(formDisabled, fieldProps)
    expect(input.disabled).toBe(closed)
  })

  it('shows its label, hint and value, and hands what is typed to the model', async () => {
    const { input, model } = await drawn(false, {})
    expect(element!.querySelector('label')!.textContent).toBe('Centre Name')
    expect(input.placeholder).toBe('Enter centre name')
    expect(input.value).toBe('Held')
    input.value = 'Held Diagnostics'
    input.dispatchEvent(new Event('input'))
    await nextTick()
    expect(model.name).toBe('Held Diagnostics')
  })
})
