import { describe, expect, it } from 'vitest'
import { code128Svg } from './barcode'

function bars(markup: string) {
  const holder = document.createElement('div')
  holder.innerHTML = markup
  const svg = holder.querySelector('svg')!
  const rects = [...svg.querySelectorAll('g rect')].map((rect) => ({ x: Number(rect.getAttribute('x')), width: Number(rect.getAttribute('width')) }))
  return { svg, rects }
}

describe('code128Svg', () => {
  it.each([
    // Start C, one pair, check symbol, stop: 11 + 11 + 11 + 13 modules.
    ['57', 46],
    // Code B for mixed text: start, three characters, check, stop.
    ['A1b', 11 * 5 + 13],
    [1234, 11 * 4 + 13],
  ])('draws %s as %i modules of 1.2 px from x 0, 32 px high, with no text', (value, modules) => {
    const { svg, rects } = bars(code128Svg(value))
    expect(rects[0].x).toBe(0)
    const last = rects.at(-1)!
    expect(last.x + last.width).toBeCloseTo(modules * 1.2, 6)
    expect(rects.every((rect) => Math.abs(rect.width / 1.2 - Math.round(rect.width / 1.2)) < 1e-9)).toBe(true)
    expect(svg.getAttribute('height')).toBe('32px')
    expect(svg.querySelector('text')).toBeNull()
  })

  it.each([[''], [null], [undefined], ['₹']])('draws nothing for %j', (value) => {
    expect(code128Svg(value)).toBe('')
  })
})
