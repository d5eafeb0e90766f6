// The three page readers of the letterhead files on the cases the shell's reader is tested
// with too (one table, shell/pdf/tests/letterhead-cases.json), through a real page host.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'

type Policy = 'settings' | 'labReport' | 'templateReport'
interface Expected {
  header: number
  footer: number
  print: boolean
  pdf: boolean
  image: string | null
  messages: Array<[string, string]>
  configDeleted?: boolean
  signatures?: Record<string, unknown>
}
interface Row extends Partial<Record<Policy, Expected>> {
  name: string
  config: string | null
  files: Record<string, string>
  letterheadFolderIsAFile?: boolean
  readerStartsWith?: { headerHeight: number; footerHeight: number }
  pagesSkipped?: string
}

const table = JSON.parse(readFileSync(resolve(__dirname, '../../shell/pdf/tests/letterhead-cases.json'), 'utf8')) as {
  images: Record<string, string>
  cases: Row[]
}
// The one row the pages cannot meet: without its data folder the program does not start.
const rows = table.cases.filter((row) => !row.pagesSkipped)
const policies: Policy[] = ['settings', 'labReport', 'templateReport']

let host: PageHost
let letterhead: typeof import('./letterhead')
vi.setConfig({ testTimeout: 30_000, hookTimeout: 60_000 })

beforeAll(async () => {
  host = await startPageHost()
  // Loaded once the host is up: the settings file is opened when its module loads.
  letterhead = await import('./letterhead')
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterAll(async () => {
  await host?.stop()
  if (host) removeHostFolder(host)
})

const folder = () => join(host.dataDir, 'bgimage')

function arrange(row: Row): void {
  rmSync(folder(), { recursive: true, force: true })
  if (row.letterheadFolderIsAFile) return void writeFileSync(folder(), 'x')
  if (row.config === null && Object.keys(row.files).length === 0) return
  mkdirSync(folder(), { recursive: true })
  if (row.config !== null) writeFileSync(join(folder(), 'letterhead_config.json'), row.config)
  for (const [name, kind] of Object.entries(row.files)) {
    if (kind === 'folder') mkdirSync(join(folder(), name))
    else writeFileSync(join(folder(), name), Buffer.from(table.images[kind]!, 'base64'))
  }
}

// The data URL of the first image file the readers look for.
function expectedImage(row: Row, mime: string | null): string | null {
  if (mime === null) return null
  const name = ['bg_letterpad.png', 'bg_letterpad.jpg', 'bg_letterpad.jpeg'].find((file) => row.files[file])!
  return `data:${mime};base64,${Buffer.from(table.images[row.files[name]!]!, 'base64').toString('base64')}`
}

// A fixture text ending in ": " stands for the start of the message.
function messageMatches([kind, text]: [string, string], [wantKind, want]: [string, string]): boolean {
  return kind === wantKind && (want.endsWith(': ') ? text.startsWith(want) && text.length > want.length : text === want)
}

describe.each(rows)('letterhead case $name', (row) => {
  it.each(policies)('as the %s reader reads it', async (policy) => {
    const want = row[policy]!
    arrange(row)
    const messages: Array<[string, string]> = []
    const state = { ...letterhead.initialLetterheadState(), ...row.readerStartsWith }
    const reader = letterhead.createLetterheadReader(policy, state, (kind, text) => void messages.push([kind, text]))
    await reader.loadSavedSettings()

    expect({
      header: state.headerHeight, footer: state.footerHeight, print: state.applyLetterheadToPrint, pdf: state.applyLetterheadToPdf,
    }).toEqual({ header: want.header, footer: want.footer, print: want.print, pdf: want.pdf })
    expect(state.headerImage).toBe(expectedImage(row, want.image))
    expect(messages.length, JSON.stringify(messages)).toBe(want.messages.length)
    want.messages.forEach((expected, i) => expect(messageMatches(messages[i]!, expected), JSON.stringify(messages[i])).toBe(true))
    if (row.config !== null) expect(existsSync(join(folder(), 'letterhead_config.json'))).toBe(!want.configDeleted)
    if (!row.letterheadFolderIsAFile) expect(existsSync(folder())).toBe(true)
    if (policy === 'labReport') {
      expect(state.signatures).toEqual({ ...letterhead.initialLetterheadState().signatures, ...want.signatures })
    }
  })
})
