import { describe, expect, it } from 'vitest'
import { checkCheckpointRow, defaultBackupName, getNotifTitle, lastBackupText } from './backup-rules'

describe('backup rules', () => {
  it.each([
    ['success', 'Operation Completed Successfully'],
    ['warning', 'Attention Required'],
    ['error', 'Operation Failed'],
    ['info', 'Database Notification'],
    ['', 'Database Notification'],
  ])('titles a %s notification "%s"', (type, title) => {
    expect(getNotifTitle(type)).toBe(title)
  })

  it('names the backup by the UTC date', () => {
    // 03:00 at UTC+05:30 is still the previous day in UTC.
    expect(defaultBackupName(new Date('2026-08-19T03:00:00+05:30'))).toBe('quarvel_backup_2026-08-18.db')
    expect(defaultBackupName(new Date('2026-08-19T05:30:00+05:30'))).toBe('quarvel_backup_2026-08-19.db')
  })

  it('writes the last backup in the Indian English form', () => {
    const text = lastBackupText(new Date(2026, 7, 9, 15, 4))
    expect(text).toMatch(/^09\/08\/2026, 03:04 pm$/i)
  })

  it.each([
    [[{ busy: 0, log: 0, checkpointed: 0 }], true],
    [[{ busy: 0, log: 12, checkpointed: 12 }], true],
    [[{ busy: 1, log: 0, checkpointed: 0 }], false],
    [[{ busy: 0, log: 12, checkpointed: 5 }], false],
    [[{ busy: 0, log: -1, checkpointed: -1 }], true],
    [[], false],
  ])('accepts the checkpoint row %j: %s', (rows, good) => {
    if (good) expect(() => checkCheckpointRow(rows)).not.toThrow()
    else expect(() => checkCheckpointRow(rows)).toThrow()
  })
})
