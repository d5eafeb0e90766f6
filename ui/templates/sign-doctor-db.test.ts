// The signing doctors on a real seed database and the real settings and letterhead files:
// placeholder values, the first save, the display keys and their mirror.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { path } from '../core/bridge'
import { dbSelect } from '../core/db'
import { run, useSeedDatabase } from '../catalogue/rates/testing'
import { getSigDoc, updateSignDoc } from './signDoctorMixin'

useSeedDatabase()

let appData: string
let display: typeof import('./signature-display')
let settings: typeof import('../core/services/settings-store').settingsStore

beforeAll(async () => {
  appData = await path.appDataDir()
  // The settings file is opened when its module loads, so only once the host is up.
  display = await import('./signature-display')
  settings = (await import('../core/services/settings-store')).settingsStore
})

describe('the doctors row', () => {
  const stored = (name1: string, degree1: string, name2: string, degree2: string) =>
    run('DELETE FROM sign_doctor', [
      'INSERT INTO sign_doctor (sdno, doc_name_1, doc_degree_1, doc_name_2, doc_degree_2) VALUES (1, ?, ?, ?, ?)',
      [name1, degree1, name2, degree2],
    ])

  it.each([
    ['a placeholder name in capitals empties both', ['Dr. Asha', 'MD', 'DR. YYYYY', 'Senior Consultant'], ['Dr. Asha', 'MD', '', '']],
    ['a placeholder name with spaces and mixed case', ['  Mr. XxXx ', 'mbbs', '', ''], ['', '', '', '']],
    ['an empty name with a placeholder degree in any case', ['', 'DMLT, Lab Incharge', '', 'mbbs, md pathologist'], ['', '', '', '']],
    ['a real name keeps a placeholder degree', ['Dr. Vikram Sen', 'MBBS, MD Pathology', '', 'Head'], ['Dr. Vikram Sen', 'MBBS, MD Pathology', '', 'Head']],
    ['values are read trimmed', ['  Dr. Lee ', ' DNB  ', '\tDr. Rao', 'MD\n'], ['Dr. Lee', 'DNB', 'Dr. Rao', 'MD']],
  ])('%s', async (_, row, read) => {
    await stored(...(row as [string, string, string, string]))
    const doc = await getSigDoc()
    expect([doc.doc_name_1, doc.doc_degree_1, doc.doc_name_2, doc.doc_degree_2]).toEqual(read)
  })

  it('without a row reads four empty texts; the first save inserts row 1, the next updates it, trimmed', async () => {
    await run('DELETE FROM sign_doctor')
    expect(await getSigDoc()).toEqual({ sdno: 1, doc_name_1: '', doc_degree_1: '', doc_name_2: '', doc_degree_2: '' })
    await updateSignDoc({ doc_name_1: '  Dr. Asha Menon ', doc_degree_1: 'MD', doc_name_2: 'dr. yyyyy' })
    await updateSignDoc({ doc_name_1: 'Dr. Asha Menon', doc_degree_1: ' MD Pathology ', doc_name_2: 'dr. yyyyy', doc_degree_2: undefined })
    expect(await dbSelect('SELECT * FROM sign_doctor')).toEqual([
      { sdno: 1, doc_name_1: 'Dr. Asha Menon', doc_degree_1: 'MD Pathology', doc_name_2: 'dr. yyyyy', doc_degree_2: '' },
    ])
    // A placeholder typed in is stored as typed and read back as empty.
    expect((await getSigDoc()).doc_name_2).toBe('')
  })

  it('never fails when the table cannot be read', async () => {
    await run('ALTER TABLE sign_doctor RENAME TO sign_doctor_away')
    try {
      expect(await getSigDoc()).toEqual({ sdno: 1, doc_name_1: '', doc_degree_1: '', doc_name_2: '', doc_degree_2: '' })
      await expect(updateSignDoc({ doc_name_1: 'x' })).rejects.toBeTruthy()
    } finally {
      await run('ALTER TABLE sign_doctor_away RENAME TO sign_doctor')
    }
  })
})

describe('the display keys', () => {
  const configFile = () => join(appData, 'bgimage', 'letterhead_config.json')
  const keys = ['showDoctorSignatures', 'showSignatureImages', 'showLeftDoctor', 'showRightDoctor', 'showManualSignatureLine', 'manualSignatureHeight']

  beforeEach(async () => {
    for (const key of keys) await settings.delete(key)
    rmSync(join(appData, 'bgimage'), { recursive: true, force: true })
  })

  it.each([
    ['absent keys', {}, {}],
    ['the height as the text "90"', { manualSignatureHeight: '90' }, { manualSignatureHeight: 90 }],
    ['the height as the text "abc"', { manualSignatureHeight: 'abc' }, {}],
    ['null switches and stored truth values', { showLeftDoctor: null, showRightDoctor: 0, showSignatureImages: 'yes' }, { showRightDoctor: false }],
  ])('%s read by the rule of the form', async (_, stored, changed) => {
    for (const [key, value] of Object.entries(stored)) await settings.set(key, value)
    expect(await display.loadDisplaySettings()).toEqual({ ...display.defaultSignatureDisplay(), ...changed })
  })

  const chosen = { showDoctorSignatures: false, showSignatureImages: true, showLeftDoctor: false, showRightDoctor: true, showManualSignatureLine: false, manualSignatureHeight: 95 }

  it('without a letterhead configuration writes only the settings file', async () => {
    await display.saveDisplaySettings(chosen)
    expect(await display.loadDisplaySettings()).toEqual(chosen)
    expect(existsSync(configFile())).toBe(false)
  })

  it('mirrors the six keys into an existing configuration, keeping its members and lastUpdated', async () => {
    mkdirSync(join(appData, 'bgimage'), { recursive: true })
    writeFileSync(configFile(), JSON.stringify({ headerHeight: 30, showLeftDoctor: true, lastUpdated: '2024-05-01T10:00:00.000Z', extra: 'x' }))
    await display.saveDisplaySettings(chosen)
    const text = readFileSync(configFile(), 'utf8')
    expect(Object.keys(JSON.parse(text))).toEqual([
      'headerHeight', 'showLeftDoctor', 'lastUpdated', 'extra', 'showDoctorSignatures', 'showSignatureImages', 'showRightDoctor',
      'showManualSignatureLine', 'manualSignatureHeight',
    ])
    expect(JSON.parse(text)).toEqual({ headerHeight: 30, lastUpdated: '2024-05-01T10:00:00.000Z', extra: 'x', ...chosen })
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2))
  })

  it.each([['an empty file', '  \n'], ['a file that is not JSON', '{"headerHeight": 3']])('leaves %s as it is', async (_, content) => {
    mkdirSync(join(appData, 'bgimage'), { recursive: true })
    writeFileSync(configFile(), content)
    await display.saveDisplaySettings(chosen)
    expect(readFileSync(configFile(), 'utf8')).toBe(content)
    expect(await display.loadDisplaySettings()).toEqual(chosen)
  })
})
