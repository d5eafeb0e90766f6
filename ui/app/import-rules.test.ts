// The house rules over the page's imports: the checker against small planted graphs, then the
// real tree.
import { describe, expect, it } from 'vitest'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import {
  checkImports, directionTable, importPaths, MAY_IMPORT, openImports, readImportTree, resolveImport, summary,
  type Breaches, type ImportGraph,
} from './testing/import-graph'

const graphOf = (edges: Array<[from: string, to: string]>): ImportGraph => {
  const graph: ImportGraph = new Map()
  for (const [from, to] of edges) {
    graph.set(from, [...(graph.get(from) ?? []), to])
    if (!graph.has(to)) graph.set(to, [])
  }
  return graph
}

const clean: Breaches = { coreToArea: [], areaToArea: [], direction: [], unresolved: [], intoTests: [], fileCycles: [], areaCycles: [] }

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
    ['cases/writers.test.ts', 'testing/laboratory.ts'],
    ['core/db/connection.test.ts', 'testing/pagehost.ts'],
    ['testing/laboratory.ts', 'cases/index.ts'],
    ['testing/laboratory.ts', 'core/db/index.ts'],
  ]

  it.each<[string, Array<[string, string]>, Partial<Breaches>]>([
    ['a lawful program', [], {}],
    ['core importing an area', [['core/layout/TheHeader.vue', 'cases/search/Search.vue']], { coreToArea: ['core/layout/TheHeader.vue -> cases/search/Search.vue'], areaCycles: [['cases', 'core', 'patients']] }],
    ['core importing the app root', [['core/layout/breadcrumbs.ts', 'app/router/routes.ts']], { coreToArea: ['core/layout/breadcrumbs.ts -> app/router/routes.ts'], areaCycles: [['app', 'cases', 'core', 'patients']] }],
    ['a core test importing an area', [['core/store/store.test.ts', 'cases/money.ts']], { coreToArea: ['core/store/store.test.ts -> cases/money.ts'] }],
    ['an area importing another area\'s private file', [['cases/NewCase.vue', 'patients/records.ts']], { areaToArea: ['cases/NewCase.vue -> patients/records.ts'] }],
    ['a test importing another area\'s private file', [['reports/report.test.ts', 'cases/money.ts']], { areaToArea: ['reports/report.test.ts -> cases/money.ts'] }],
    ['an area importing the app root', [['patients/records.ts', 'app/areas.ts']], { areaToArea: ['patients/records.ts -> app/areas.ts'], areaCycles: [['app', 'cases', 'patients']] }],
    ['the program importing the test generator', [['cases/money.ts', 'testing/laboratory.ts']], { intoTests: ['cases/money.ts -> testing/laboratory.ts'] }],
    ['core importing the test generator', [['core/amount.ts', 'testing/laboratory.ts']], { intoTests: ['core/amount.ts -> testing/laboratory.ts'] }],
    ['the test kit reaching an area\'s private file', [['testing/laboratory.ts', 'cases/case-saving.ts']], { areaToArea: ['testing/laboratory.ts -> cases/case-saving.ts'] }],
    ['the test kit importing the app root', [['testing/pages.ts', 'app/main.ts']], { areaToArea: ['testing/pages.ts -> app/main.ts'] }],
    ['the catalogue importing patients', [['catalogue/Rates.vue', 'patients/index.ts']], { direction: ['catalogue/Rates.vue -> patients/index.ts'] }],
    ['printing importing patients', [['printing/letterhead.ts', 'patients/index.ts']], { direction: ['printing/letterhead.ts -> patients/index.ts'] }],
    ['admin importing cases', [['admin/Backup.vue', 'cases/index.ts']], { direction: ['admin/Backup.vue -> cases/index.ts'] }],
    ['business importing reports', [['business/Dues.vue', 'reports/index.ts']], { direction: ['business/Dues.vue -> reports/index.ts'] }],
    ['patients importing cases, up the table', [['patients/records.ts', 'cases/index.ts']], { direction: ['patients/records.ts -> cases/index.ts'], areaCycles: [['cases', 'patients']] }],
    ['a test against the table', [['catalogue/rates.test.ts', 'patients/index.ts']], { direction: ['catalogue/rates.test.ts -> patients/index.ts'] }],
    [
      'a cycle among files of one area',
      [['cases/money.ts', 'cases/NewCase.vue']],
      { fileCycles: [['cases/NewCase.vue', 'cases/money.ts']] },
    ],
    [
      'a cycle among areas through their published surfaces',
      [['patients/records.ts', 'cases/index.ts'], ['cases/index.ts', 'cases/NewCase.vue']],
      {
        direction: ['patients/records.ts -> cases/index.ts'],
        fileCycles: [['cases/NewCase.vue', 'cases/index.ts', 'patients/index.ts', 'patients/records.ts']],
        areaCycles: [['cases', 'patients']],
      },
    ],
    [
      'a test up the table breaks the direction but closes no cycle: nothing imports a test',
      [['patients/records.test.ts', 'cases/index.ts'], ['cases/index.ts', 'cases/money.ts']],
      { direction: ['patients/records.test.ts -> cases/index.ts'] },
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

  it('finds the import() calls that name no fixed file', () => {
    const source = [
      "const a = () => import('./fixed')",
      'const b = () => import(`./fixed-too`)',
      'const c = (name: string) => import(`../cases/${name}.ts`)',
      'const d = (where: string) => import(where)',
    ].join('\n')
    expect(openImports(source)).toEqual(['import(`../cases/${name}.ts`)', 'import(where)'])
    expect(importPaths(source)).toEqual(['./fixed', './fixed-too'])
  })

  it('reads a tree from disk and refuses the imports it cannot follow', () => {
    const root = mkdtempSync(join(tmpdir(), 'imports-'))
    const files: Record<string, string> = {
      'cases/money.ts': 'export const sum = 1',
      'reports/index.ts': "export { sum } from './range'",
      'reports/range.ts': "import { sum } from '../cases/money.js'\nexport const load = (n: string) => import(`../cases/${n}`)\nexport { sum }",
      'reports/ok.ts': "import { ref } from 'vue'\nimport { sum } from '@/cases/money'",
    }
    try {
      for (const [file, text] of Object.entries(files)) {
        mkdirSync(dirname(join(root, file)), { recursive: true })
        writeFileSync(join(root, file), text)
      }
      const tree = readImportTree(root)
      expect(tree.unresolved.sort()).toEqual(['reports/range.ts -> ../cases/money.js', 'reports/range.ts -> import(`../cases/${n}`)'])
      expect(tree.graph.get('reports/ok.ts')).toEqual(['cases/money.ts'])
      expect(checkImports(tree.graph, tree.unresolved).unresolved).toHaveLength(2)
    } finally {
      rmSync(root, { recursive: true, force: true })
    }
  })

  it('holds every folder of the design page\'s layout table', () => {
    expect(Object.keys(MAY_IMPORT).sort()).toEqual(['admin', 'app', 'assets', 'business', 'cases', 'catalogue', 'core', 'patients', 'printing', 'reports', 'templates', 'testing'])
    expect(directionTable()).toContain('| `ui/business/` | cases, patients, core |')
    expect(directionTable()).toContain('| `ui/testing/` | printing, catalogue, patients, cases, reports, templates, business, admin, core |')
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
  const { graph, unresolved } = readImportTree(resolve(__dirname, '..'))
  const breaches = checkImports(graph, unresolved)
  const counts = summary(breaches)
  // The rule the tree is held to, in the run's output beside the design page's table.
  console.info(`Which folder may import which:\n${directionTable()}`)

  it('is read whole: the start-up file reaches the router, the database and the app', () => {
    expect(graph.get('app/main.ts')).toEqual(expect.arrayContaining(['app/router/index.ts', 'core/db/index.ts', 'app/App.vue']))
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

  it('follows the direction table, and every import names a file', () => {
    expect(breaches.direction, counts).toEqual([])
    expect(breaches.unresolved, counts).toEqual([])
  })

  it('has no cycle among areas', () => {
    expect(breaches.areaCycles, counts).toEqual([])
  })
})
