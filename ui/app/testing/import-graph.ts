// The page's import lines as a graph, and the house rules over it: core at the bottom imports no
// area, an area reaches another only through that area's index.ts, the app root on top, and no
// cycle among files or among areas. Read by the import check test; runs under Node only.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs'
import { dirname, join, relative, resolve, sep } from 'node:path'

export const AREAS = ['printing', 'catalogue', 'patients', 'cases', 'reports', 'templates', 'business', 'admin'] as const
// Shared below every area: core, and the static assets (fonts, styles, images).
const SHARED = ['core', 'assets']
// The test kit beside the areas (the laboratory generator, the page reads, the shared limits):
// it books through the areas' published writers, and only test code imports it.
const KIT = 'testing'

// Which folder may import which: the layout table of the design page, as data. 'app' may
// import anything and nothing imports it; the static assets are below everything.
export const MAY_IMPORT: Record<string, readonly string[]> = {
  app: ['*'],
  core: ['assets'],
  printing: ['core'],
  catalogue: ['core'],
  patients: ['core'],
  cases: ['patients', 'catalogue', 'printing', 'core'],
  reports: ['cases', 'catalogue', 'patients', 'printing', 'core'],
  templates: ['reports', 'cases', 'catalogue', 'patients', 'printing', 'core'],
  business: ['cases', 'patients', 'core'],
  admin: ['core'],
  testing: [...AREAS, 'core'],
  assets: [],
}

export function mayImport(fromFolder: string, toFolder: string): boolean {
  if (fromFolder === toFolder || toFolder === 'assets') return true
  const allowed = MAY_IMPORT[fromFolder] ?? []
  return allowed.includes('*') || allowed.includes(toFolder)
}

// The table as the design page shows it, one row a folder.
export function directionTable(): string {
  const rows = Object.entries(MAY_IMPORT).map(([folder, allowed]) => {
    const shown = allowed.includes('*') ? 'anything' : allowed.length === 0 ? '(nothing)' : allowed.join(', ')
    return `| \`ui/${folder}/\` | ${shown} |`
  })
  return ['| folder | may import |', '|---|---|', ...rows].join('\n')
}
// Files by their path under ui/ ('cases/money.ts'), each with the paths it imports.
export type ImportGraph = Map<string, string[]>

export interface Breaches {
  coreToArea: string[]
  areaToArea: string[]
  // An import against the direction table ('catalogue/x.ts -> patients/index.ts').
  direction: string[]
  // A relative or '@/' import that names no file, or an import() of no fixed name.
  unresolved: string[]
  intoTests: string[]
  fileCycles: string[][]
  areaCycles: string[][]
}

// The page's files and their import lines read from disk, before resolving.
export interface ImportTree {
  graph: ImportGraph
  unresolved: string[]
}

const SOURCE = /\.(ts|vue)$/
const IMPORT_FORMS = [
  /\b(?:import|export)\s+(?:type\s+)?(?:[\w$*{}\s,]+?\s+from\s+)?['"]([^'"]+)['"]/g,
  /\bimport\(\s*['"`]([^'"`$]+)['"`]\s*\)/g,
]
// An import() whose name is no plain text (a variable, a template with \${}): no check can see
// where it goes, so it is refused.
const OPEN_IMPORT = /\bimport\(\s*(?!['"`][^'"`$]+['"`]\s*\))([^)]*)\)/g
// Comments that open a line: a '/*' inside a text ('image/*') is no comment.
const COMMENTS = /^\s*\/\*[\s\S]*?\*\/|^\s*\/\/.*$|<!--[\s\S]*?-->/gm

export function importPaths(source: string): string[] {
  const code = source.replace(COMMENTS, '')
  return IMPORT_FORMS.flatMap((pattern) => [...code.matchAll(pattern)].map((match) => match[1]!))
}

// The import() calls of source that name no fixed file, as written.
export function openImports(source: string): string[] {
  const code = source.replace(COMMENTS, '')
  return [...code.matchAll(OPEN_IMPORT)].map((match) => match[0])
}

// Names the check leaves to the bundler: packages ('vue', '@element-plus/icons-vue').
const isPackage = (named: string) => !named.startsWith('.') && !named.startsWith('@/')

// A relative or '@/' import to the path of the file it names ('../resources/…' above the page's
// folder), or null for packages and for names that match no file.
export function resolveImport(from: string, named: string, exists: (path: string) => boolean): string | null {
  const bare = named.replace(/\?.*$/, '')
  let target: string
  if (bare.startsWith('@/')) target = bare.slice(2)
  else if (bare.startsWith('.')) target = join(dirname(from), bare)
  else return null
  target = target.split(sep).join('/')
  for (const candidate of [target, `${target}.ts`, `${target}.vue`, `${target}/index.ts`]) {
    if (exists(candidate)) return candidate
  }
  return null
}

// The import check's own test holds import lines as sample text, not as imports.
const SAMPLE_TEXTS = ['app/import-rules.test.ts']

function sourceFiles(root: string, folder = root): string[] {
  const found: string[] = []
  for (const name of readdirSync(folder)) {
    if (name === 'node_modules' || name === 'dist' || name.startsWith('.')) continue
    const path = join(folder, name)
    if (statSync(path).isDirectory()) found.push(...sourceFiles(root, path))
    else if (SOURCE.test(name)) found.push(relative(root, path).split(sep).join('/'))
  }
  return found
}

export function readImportTree(root: string): ImportTree {
  const exists = (path: string) => existsSync(resolve(root, path)) && statSync(resolve(root, path)).isFile()
  const graph: ImportGraph = new Map()
  const unresolved: string[] = []
  for (const file of sourceFiles(root).filter((path) => !SAMPLE_TEXTS.includes(path))) {
    const source = readFileSync(join(root, file), 'utf8')
    const targets: string[] = []
    for (const named of importPaths(source)) {
      if (isPackage(named)) continue
      const target = resolveImport(file, named, exists)
      if (target === null) unresolved.push(`${file} -> ${named}`)
      else targets.push(target)
    }
    unresolved.push(...openImports(source).map((call) => `${file} -> ${call}`))
    graph.set(file, [...new Set(targets)])
  }
  return { graph, unresolved }
}

export function readImportGraph(root: string): ImportGraph {
  return readImportTree(root).graph
}

// The folder a file belongs to: 'app', 'core', 'assets', an area, the test kit, or null for the
// build's own files at the top (vite.config.ts, env.d.ts).
export function areaOf(path: string): string | null {
  const top = path.split('/')[0]!
  if (!path.includes('/')) return null
  return top === 'app' || top === KIT || SHARED.includes(top) || (AREAS as readonly string[]).includes(top) ? top : null
}

export function isTestCode(path: string): boolean {
  return /\.test\.ts$/.test(path) || /(^|\/)testing(\/|\.ts$)/.test(path)
}

const isArea = (area: string | null) => area !== null && (AREAS as readonly string[]).includes(area)
const isPublished = (path: string, area: string) => path === `${area}/index.ts`

// The strongly connected parts of more than one node (or a node importing itself), each sorted,
// by Tarjan's method.
export function cycles(edges: Map<string, Iterable<string>>): string[][] {
  const index = new Map<string, number>()
  const low = new Map<string, number>()
  const stack: string[] = []
  const onStack = new Set<string>()
  const found: string[][] = []
  let next = 0
  const visit = (node: string) => {
    index.set(node, next)
    low.set(node, next++)
    stack.push(node)
    onStack.add(node)
    for (const to of edges.get(node) ?? []) {
      if (!index.has(to)) {
        visit(to)
        low.set(node, Math.min(low.get(node)!, low.get(to)!))
      } else if (onStack.has(to)) low.set(node, Math.min(low.get(node)!, index.get(to)!))
    }
    if (low.get(node) !== index.get(node)) return
    const part: string[] = []
    let member: string
    do {
      member = stack.pop()!
      onStack.delete(member)
      part.push(member)
    } while (member !== node)
    if (part.length > 1 || [...(edges.get(node) ?? [])].includes(node)) found.push(part.sort())
  }
  for (const node of edges.keys()) if (!index.has(node)) visit(node)
  return found.sort((a, b) => a[0]!.localeCompare(b[0]!))
}

// Every breach of the house rules.
export function checkImports(graph: ImportGraph, unresolved: string[] = []): Breaches {
  const breaches: Breaches = {
    coreToArea: [], areaToArea: [], direction: [], unresolved: [...unresolved], intoTests: [], fileCycles: [], areaCycles: [],
  }
  const areaEdges = new Map<string, Set<string>>()
  for (const [from, targets] of graph) {
    const fromArea = areaOf(from)
    if (fromArea === null) continue
    for (const to of targets) {
      const toArea = areaOf(to)
      if (toArea === null || toArea === fromArea) continue
      const edge = `${from} -> ${to}`
      if (isTestCode(to) && !isTestCode(from)) breaches.intoTests.push(edge)
      // Any test may use the kit; a program file doing so is the breach just counted.
      if (toArea === KIT) continue
      if (SHARED.includes(fromArea) && !SHARED.includes(toArea)) breaches.coreToArea.push(edge)
      else if ((isArea(fromArea) || fromArea === KIT) && (toArea === 'app' || (isArea(toArea) && !isPublished(to, toArea)))) breaches.areaToArea.push(edge)
      else if (!mayImport(fromArea, toArea)) breaches.direction.push(edge)
      // Test code is imported by nothing in the program, so it closes no cycle between folders.
      if (!isTestCode(from)) {
        const layer = (area: string) => (SHARED.includes(area) ? 'core' : area)
        if (layer(fromArea) === layer(toArea)) continue
        if (!areaEdges.has(layer(fromArea))) areaEdges.set(layer(fromArea), new Set())
        areaEdges.get(layer(fromArea))!.add(layer(toArea))
      }
    }
  }
  breaches.fileCycles = cycles(graph)
  breaches.areaCycles = cycles(areaEdges)
  return breaches
}

export function summary(breaches: Breaches): string {
  return [
    `core -> area: ${breaches.coreToArea.length}`,
    `area -> area (private or app): ${breaches.areaToArea.length}`,
    `against the direction table: ${breaches.direction.length}`,
    `unresolved: ${breaches.unresolved.length}`,
    `program -> test code: ${breaches.intoTests.length}`,
    `file cycles: ${breaches.fileCycles.length}`,
    `area cycles: ${breaches.areaCycles.length}`,
  ].join(', ')
}
