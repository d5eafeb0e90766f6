import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { verifyPassword } from '../auth/password'
import { referenceDefaultRepairs } from './default-result-repairs'
import { bootstrapTables } from './schema'
import { commonXrayTemplates } from './xray-templates'

describe('bootstrap tables', () => {
  it('creates the 18 tables in order, each only when missing', () => {
    expect(bootstrapTables.map((t) => t.table)).toEqual([
      'units', 'categories', 'tests', 'parameters', 'rate', 'rate_test', 'rate_panel', 'rate_package', 'panel',
      'panel_test', 'package', 'package_test', 'package_panel', 'template', 'rate_template', 'user',
      'case_deletion_log', 'app_migrations',
    ])
    for (const { table, statement } of bootstrapTables) {
      expect(statement).toMatch(new RegExp(`^CREATE TABLE IF NOT EXISTS ${table} \\(`))
      expect(statement).not.toMatch(/;/)
    }
    const compact = (sql = '') => sql.replace(/\s+/g, ' ').replace(/\( /g, '(').replace(/ \)/g, ')')
    expect(compact(bootstrapTables.at(-1)?.statement)).toBe(
      'CREATE TABLE IF NOT EXISTS app_migrations (migration_key TEXT PRIMARY KEY, applied_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)',
    )
  })

  it('declares the user columns in the bootstrap order', () => {
    const user = bootstrapTables.find((t) => t.table === 'user')?.statement ?? ''
    const columns = [...user.matchAll(/^\s+(\w+)\s/gm)].map((m) => m[1])
    expect(columns).toEqual(['userid', 'username', 'password', 'email', 'role', 'full_name', 'phone', 'is_active', 'permissions', 'created_at'])
  })
})

describe('default-result repair table', () => {
  it('holds 168 pairs, parameter ids 126 to 396 ascending, each once', () => {
    const ids = referenceDefaultRepairs.map(([id]) => id)
    expect(ids).toHaveLength(168)
    expect(new Set(ids).size).toBe(168)
    expect(ids).toEqual([...ids].sort((a, b) => a - b))
    expect(ids[0]).toBe(126)
    expect(ids.at(-1)).toBe(396)
  })

  it.each([
    [128, '7500'], [200, '7500'], [126, '14.5'], [193, 'Negative'], [195, 'Negative'], [310, ''], [394, 'Gram Stain'],
    [259, '1.020'], [262, 'Absent'],
  ])('parameter %i gets %j', (id, text) => {
    expect(referenceDefaultRepairs.find(([paramId]) => paramId === id)?.[1]).toBe(text)
  })
})

describe('X-ray templates', () => {
  it('lists the five templates with their titles, one element per line', () => {
    expect(commonXrayTemplates.map((t) => [t.name, t.reportTitle])).toEqual([
      ['X-Ray Chest PA View', 'X-RAY CHEST PA VIEW'],
      ['X-Ray KUB AP View', 'X-RAY KUB AP VIEW'],
      ['X-Ray Cervical Spine AP/Lateral', 'X-RAY CERVICAL SPINE AP AND LATERAL VIEWS'],
      ['X-Ray Lumbar Spine AP/Lateral', 'X-RAY LUMBAR SPINE AP AND LATERAL VIEWS'],
      ['X-Ray Knee AP/Lateral', 'X-RAY KNEE AP AND LATERAL VIEWS'],
    ])
    for (const { content, reportTitle } of commonXrayTemplates) {
      const lines = content.split('\n')
      expect(lines).toHaveLength(3)
      expect(lines[0]).toBe(`<h2 style="text-align:center;">${reportTitle}</h2>`)
      expect(lines[1]).toMatch(/<strong>Technique:<\/strong> <textarea class="technique-textarea" rows="2">/)
      expect(lines[2]?.match(/<tr>/g)).toHaveLength(5)
      expect(lines[2]).toContain('<td style="width:24%;">')
      expect(lines[2]).toMatch(/<td><strong>IMPRESSION<\/strong><\/td><td><strong><textarea>[^<]+<\/textarea><\/strong><\/td><\/tr><\/tbody><\/table>$/)
    }
    expect(commonXrayTemplates[4]?.content).toContain('<strong>Side:</strong><input type="text" value="Right / Left">&nbsp; <strong>Technique:</strong>')
  })
})

describe('initial administrator password', () => {
  it('is written by the build step only as a hash that the page verifies', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'admin-hash-'))
    try {
      const settings = join(folder, 'ostrel.conf')
      const output = join(folder, 'resources', 'admin_password.hash')
      writeFileSync(settings, '# settings\ndb_passphrase=Qv7mT2pLx9rW4kZe\nadmin_initial_password = Op3n Sesame\n')
      execFileSync(process.execPath, [join(__dirname, '../auth/write-admin-password-hash.mjs'), settings, output])
      const stored = readFileSync(output, 'utf8').trim()
      expect(stored).not.toContain('Op3n')
      expect(await verifyPassword('Op3n Sesame', stored)).toEqual({ matches: true, needsRewrite: false })
      expect((await verifyPassword('Op3n', stored)).matches).toBe(false)
    } finally {
      rmSync(folder, { recursive: true, force: true })
    }
  })
})
