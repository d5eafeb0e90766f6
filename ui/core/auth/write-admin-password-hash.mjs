#!/usr/bin/env node
// Build step: hashes admin_initial_password of the settings file into the file that the page's
// bootstrap reads beside the seed database, so only the hashed form ever reaches the page.
//   node write-admin-password-hash.mjs <settings file> <output file>
// The stored form is the one password.ts verifies: pbkdf2-sha256$<iterations>$<salt>$<digest>.
import { pbkdf2Sync, randomBytes } from 'node:crypto'
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs'
import { dirname } from 'node:path'

const ITERATIONS = 600000
const SALT_BYTES = 16
const DIGEST_BYTES = 32
const SETTING = 'admin_initial_password'

function readSetting(file, name) {
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const text = line.trim()
    if (text === '' || text.startsWith('#')) continue
    const eq = text.indexOf('=')
    if (eq >= 0 && text.slice(0, eq).trim() === name) return text.slice(eq + 1).trim()
  }
  return undefined
}

const [settingsFile, outputFile] = process.argv.slice(2)
if (!settingsFile || !outputFile) {
  console.error('usage: write-admin-password-hash.mjs <settings file> <output file>')
  process.exit(2)
}
const password = readSetting(settingsFile, SETTING)
if (!password) {
  console.error(`${SETTING} is missing or empty in ${settingsFile}`)
  process.exit(1)
}
const salt = randomBytes(SALT_BYTES)
const digest = pbkdf2Sync(password, salt, ITERATIONS, DIGEST_BYTES, 'sha256')
const hash = `pbkdf2-sha256$${ITERATIONS}$${salt.toString('base64')}$${digest.toString('base64')}\n`
mkdirSync(dirname(outputFile), { recursive: true })
const temporary = `${outputFile}.tmp-${process.pid}`
writeFileSync(temporary, hash, { mode: 0o644 })
renameSync(temporary, outputFile)
