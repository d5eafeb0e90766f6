// The case number as a CODE128 barcode in SVG markup: the bill, the report header and the
// template reports print it, and the print directive copies HTML, so it must not be a canvas.
import JsBarcode from 'jsbarcode'
import { defineComponent, h } from 'vue'

export const BARCODE_OPTIONS = { format: 'CODE128', width: 1.2, height: 32, margin: 0, displayValue: false } as const

export interface BarcodeLook {
  width?: number
  height?: number
  margin?: number
}

// The SVG markup of the value's bars; empty text when there is nothing to draw or the value
// cannot be encoded.
export function code128Svg(value: unknown, look: BarcodeLook = {}): string {
  const text = value === null || value === undefined ? '' : String(value)
  if (text === '') return ''
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg')
  let valid = true
  try {
    JsBarcode(svg, text, { ...BARCODE_OPTIONS, ...look, valid: (ok: boolean) => (valid = ok) })
  } catch {
    return ''
  }
  return valid ? svg.outerHTML : ''
}

// <CaseBarcode :value="caseId" />: the bars inside a span with the class "case-barcode"; `look`
// changes bar width, height or margin from the bill's.
export const CaseBarcode = defineComponent({
  name: 'CaseBarcode',
  props: { value: { type: [String, Number], default: '' }, look: { type: Object as () => BarcodeLook, default: () => ({}) } },
  setup(props) {
    return () => h('span', { class: 'case-barcode', innerHTML: code128Svg(props.value, props.look) })
  },
})
