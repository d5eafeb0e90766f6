// The house rules over the page's imports: the checker against small planted graphs, then the
// real tree.
import { describe, expect, it } from 'vitest'
import { resolve } from 'node:path'
import {
  checkImports, importPaths, readImportGraph, resolveImport, summary, type Breaches, type ImportGraph,
} from './testing/import-graph'

const graphOf = (edges: Array<[from: string, to: string]>): ImportGraph => {
  const graph: ImportGraph = new Map()
  for (const [from, to] of edges) {
    graph.set(from, [...(graph.get(from) ?? []), to])
    if (!graph.has(to)) graph.set(to, [])
  }
  return graph
}

const clean: Breaches = { coreToArea: [], areaToArea: [], intoTests: [], fileCycles: [], areaCycles: [] }

describe('the import checker', () => {
  // A small program that keeps every rule; each case below plants one import into it.
  const lawful: Array<[string, string]> = [
    ['app/main.ts', 'app/router/routes.ts'],
    ['app/router/routes.ts', 'cases/NewCase.vue'],
    ['app/main.ts', 'core/store/index.ts'],
    ['cases/NewCase.vue', 'cases/money.ts'],
    ['cases/money.ts', 'core/amount.ts'],
    ['cases/NewCase.vue', 'patients/index.ts'],
    ['patients/index.ts', 'patients/records.ts'],
    ['patients/records.ts', 'core/amount.ts'],
    ['core/store/index.ts', 'assets/styles/fonts.css'],
    ['cases/money.test.ts', 'cases/money.ts'],
    ['patients/records.test.ts', 'patients/index.ts'],
    ['cases/writers.test.ts', 'core/db/testing/laboratory.ts'],
    ['core/db/testing/laboratory.ts', 'cases/case-saving.ts'],
  ]

  it.each<[string, Array<[string, string]>, Partial<Breaches>]>([
    ['a lawful program', [], {}],
    ['core importing an area', [['core/layout/TheHeader.vue', 'cases/search/Search.vue']], { coreToArea: ['core/layout/TheHeader.vue -> cases/search/Search.vue'], areaCycles: [['cases', 'core', 'patients']] }],
    ['core importing the app root', [['core/layout/breadcrumbs.ts', 'app/router/routes.ts']], { coreToArea: ['core/layout/breadcrumbs.ts -> app/router/routes.ts'], areaCycles: [['app', 'cases', 'core', 'patients']] }],
    ['a core test importing an area', [['core/store/store.test.ts', 'cases/money.ts']], { coreToArea: ['core/store/store.test.ts -> cases/money.ts'] }],
    ['an area importing another area\'s private file', [['cases/NewCase.vue', 'patients/records.ts']], { areaToArea: ['cases/NewCase.vue -> patients/records.ts'] }],
    ['a test importing another area\'s private file', [['reports/report.test.ts', 'cases/money.ts']], { areaToArea: ['reports/report.test.ts -> cases/money.ts'] }],
    ['an area importing the app root', [['patients/records.ts', 'app/areas.ts']], { areaToArea: ['patients/records.ts -> app/areas.ts'], areaCycles: [['app', 'cases', 'patients']] }],
    ['the program importing the test generator', [['cases/money.ts', 'core/db/testing/laboratory.ts']], { intoTests: ['cases/money.ts -> core/db/testing/laboratory.ts'] }],
    [
      'a cycle among files of one area',
      [['cases/money.ts', 'cases/NewCase.vue']],
      { fileCycles: [['cases/NewCase.vue', 'cases/money.ts']] },
    ],
    [
      'a cycle among areas through their published surfaces',
      [['patients/records.ts', 'cases/index.ts'], ['cases/index.ts', 'cases/NewCase.vue']],
      { fileCycles: [['cases/NewCase.vue', 'cases/index.ts', 'patients/index.ts', 'patients/records.ts']], areaCycles: [['cases', 'patients']] },
    ],
    [
      'a cycle among areas through a test is none: nothing imports a test',
      [['patients/records.test.ts', 'cases/index.ts'], ['cases/index.ts', 'cases/money.ts']],
      {},
    ],
  ])('%s', (_, planted, expected) => {
    expect(checkImports(graphOf([...lawful, ...planted]))).toEqual({ ...clean, ...expected })
  })

  it('reads every form of import and no commented one', () => {
    const source = `<script setup lang="ts">
import { a,
  b } from './multi'
import type { T } from "../types"
import Plain from '@/core/plain.vue'
const accept = 'image/*'
import Later from './after-a-glob'
import './side-effect.css'
export { c } from './re-export'
export * from './everything'
const Page = () => import('../lazy/Page.vue')
// Add a page as \`name: () => import('./not-this')\`
/* import { gone } from './not-this-either' */
import { ref } from 'vue'
</script>
<!-- import('./nor-this') -->`
    expect(importPaths(source).sort()).toEqual(
      ['../lazy/Page.vue', '../types', './after-a-glob', './everything', './multi', './re-export', './side-effect.css', '@/core/plain.vue', 'vue'].sort(),
    )
  })

  const files = new Set(['cases/money.ts', 'cases/Bill.vue', 'cases/lists/index.ts', 'core/amount.ts', 'assets/logo.svg'])
  it.each([
    ['cases/Bill.vue', './money', 'cases/money.ts'],
    ['cases/lists/List.vue', '../Bill.vue', 'cases/Bill.vue'],
    ['cases/Bill.vue', './Bill', 'cases/Bill.vue'],
    ['cases/Bill.vue', './lists', 'cases/lists/index.ts'],
    ['business/x.ts', '@/core/amount', 'core/amount.ts'],
    ['cases/Bill.vue', '../assets/logo.svg?url', 'assets/logo.svg'],
    ['cases/Bill.vue', 'element-plus', null],
    ['cases/Bill.vue', './missing', null],
    ['vite.config.ts', '../outside', null],
  ])('from %s, %s names %s', (from, named, path) => {
    expect(resolveImport(from, named, (p) => files.has(p))).toBe(path)
  })
})

describe('the page tree', () => {
  const graph = readImportGraph(resolve(__dirname, '..'))
  const breaches = checkImports(graph)
  const counts = summary(breaches)

  it('is read whole: the start-up file reaches the router, the database and the app\'s hand-over', () => {
    expect(graph.get('app/main.ts')).toEqual(expect.arrayContaining(['app/router/index.ts', 'core/db/index.ts', 'app/areas.ts', 'app/App.vue']))
    expect(graph.get('app/router/routes.ts')).toContain('cases/NewCase.vue')
  })

  it('keeps core below every area and the program free of file cycles and test code', () => {
    expect(breaches.coreToArea, counts).toEqual([])
    expect(breaches.intoTests, counts).toEqual([])
    expect(breaches.fileCycles, counts).toEqual([])
  })

  it('has areas reach each other only through their index.ts', () => {
    expect(breaches.areaToArea, counts).toEqual([])
  })

  it('has no cycle among areas', () => {
    expect(breaches.areaCycles, counts).toEqual([])
  })
})
