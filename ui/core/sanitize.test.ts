// The sanitizer's reading of style attributes and srcsets, as plain text. Whole documents
// are checked in real Chromium by the browser roads (DOMPurify under happy-dom keeps scripts).
import { describe, expect, it } from 'vitest'
import { cleanStyle, drawingSizeKept, srcsetAddresses } from './sanitize'
import { commonXrayTemplates } from './migrations/xray-templates'

describe('a style attribute', () => {
  it.each([
    // [what, written, kept]
    ['a fixed box over the window', 'position:fixed;inset:0;z-index:2147483647', ''],
    ['absolute, sticky and offsets', 'position: absolute; top: 0; left: 0; color: red', ' color: red'],
    ['sticky', 'position: sticky; bottom: 0', ''],
    ['relative stays, its offsets go', 'position: relative; top: -20px; inset-inline-start: 4px', 'position: relative'],
    ['a transform, prefixed or not', 'transform: translate(-50%); -webkit-transform: none; translate: 1px; rotate: 5deg; scale: 9', ''],
    ['negative margins', 'margin: -4px 0; margin-top: calc(2px - 9px); margin-left: -0.5em; margin-bottom: 6px', ' margin-bottom: 6px'],
    ['sizes in viewport and container units', 'width: 100vw; height: 100dvh; min-height: 50svh; max-width: 10cqw; width: 50%', ' width: 50%'],
    ['!important comes off what lays out, not off the rest', 'position: relative !important; margin: 0 auto ! IMPORTANT; color: red !important', 'position: relative; margin: 0 auto; color: red !important'],
    ['values from elsewhere', '--gap: -99px; margin: var(--gap); width: env(safe-area-inset-left); color: var(--x)', '--gap: -99px; color: var(--x)'],
    ['escaped and upper-case names', 'POSITION: FIXED; posit\\ion: absolute; z-\\69ndex: 3; color: red', ' color: red'],
    ['painting beyond the box', 'outline: 900px solid white; box-shadow: 0 0 0 900px white; -webkit-box-reflect: below', ''],
    ['typed text masked as a password field', '-webkit-text-security: disc; text-security: square; color: red', ' color: red'],
    ['a rule or an at-rule means nothing here', 'div { position: fixed }; @media all { a: b }; color: red', ' color: red'],
    ['a comment inside a string hides nothing', "background: url('/*'),url(http://elsewhere.test/x),url('*/'); color: red", ' color: red'],
    ['nor inside image-set strings', "background-image: image-set('/*' 1x),image-set(url(//elsewhere.test/x) 1x),image-set('*/' 1x)", ''],
    ['a cursor of that form', "cursor: url('/*'),url(http://elsewhere.test/x),url('*/'), auto", ''],
    ['an escaped url( and an unclosed one', 'background: \\75 rl(http://elsewhere.test/a); color: red; background: url(//elsewhere.test/b', ' color: red'],
    ['a semicolon inside a string or url( splits nothing', "font-family: 'a;b'; background: url(data:image/gif;base64,R0lG)", null],
    ['a comment that hides a declaration stays a comment', 'color: red /* ; position: fixed */', null],
    ['what lays out inside the box stays as written', 'width:100%; border-collapse:collapse; margin: 0 auto; border: none !important;', null],
  ])('%s', (_what, written, kept) => {
    expect(cleanStyle(written)).toBe(kept ?? written)
  })

  it('an SVG element keeps its drawing inside its box', () => {
    expect(cleanStyle('overflow: visible; fill: red', true)).toBe(' fill: red')
    expect(cleanStyle('overflow: hidden; fill: red', false)).toBe('overflow: hidden; fill: red')
  })

  it.each([
    // [attribute, value, kept]
    ['width', '300vw', false],
    ['height', '300vh', false],
    ['height', '50DVH', false],
    ['width', '100%', true],
    ['height', '240', true],
    ['width', '12em', true],
    ['viewBox', '0 0 300vw 10', true],
  ])('a drawing\'s %s="%s" is kept: %s', (attribute, value, kept) => {
    expect(drawingSizeKept(attribute, value)).toBe(kept)
  })

  it("the seed's report templates keep every style they are printed with", () => {
    const styles = commonXrayTemplates.flatMap(({ content }) => [...content.matchAll(/style="([^"]*)"/g)].map((found) => found[1]))
    expect(styles.length).toBeGreaterThan(0)
    for (const style of styles) expect(cleanStyle(style)).toBe(style)
  })
})

describe('the addresses of a srcset', () => {
  it.each([
    ['candidates with descriptors', 'a.png 1x, //elsewhere.test/b.png 2x', ['a.png', '//elsewhere.test/b.png']],
    ['a comma inside parentheses belongs to the descriptor', '/a.png 1x(,/b),http://elsewhere.test/x 1x', ['/a.png', 'http://elsewhere.test/x']],
    ['a closing parenthesis ends them', '/a.png 1x((,/b),//elsewhere.test/x', ['/a.png', '//elsewhere.test/x']],
    ['trailing commas end an address', 'a.png,, //elsewhere.test/x 2x', ['a.png', '//elsewhere.test/x']],
    ['commas inside an address belong to it', 'data:image/png;base64,AA,BB 1x, b.png 2x', ['data:image/png;base64,AA,BB', 'b.png']],
  ])('%s', (_what, srcset, addresses) => {
    expect(srcsetAddresses(srcset)).toEqual(addresses)
  })
})
