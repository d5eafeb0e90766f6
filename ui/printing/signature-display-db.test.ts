// The signature display keys on the real settings and letterhead files: read by the form's
// rule, saved, and mirrored into an existing letterhead configuration.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { path } from '../core/bridge'
import { useSeedDatabase } from '../testing/seed-copy'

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
