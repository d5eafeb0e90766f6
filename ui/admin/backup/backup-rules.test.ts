import { describe, expect, it } from 'vitest'
import { CONNECTION_LOST, noAnswerText } from '../../core/bridge'
import { backupFailureText, checkCheckpointRow, defaultBackupName, getNotifTitle, lastBackupText } from './backup-rules'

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

  it.each([
    [new Date(2026, 7, 9, 15, 4), '09/08/2026, 03:04 PM'],
    [new Date(2026, 11, 31, 0, 5), '31/12/2026, 12:05 AM'],
  ])('writes the last backup of %o with the day half in capitals, as the other pages', (now, text) => {
    expect(lastBackupText(now)).toBe(text)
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

  // A checkpoint held back by another page's transaction names the busy database, not the file.
  const otherwise = 'Database restore failed. Please check the backup file format and permissions.'
  const busy = 'The database is in use by another window or page (a write is under way). Let it finish, then try again.'
  it.each([
    [[{ busy: 1, log: 4, checkpointed: 0 }], busy],
    [[{ busy: 0, log: 12, checkpointed: 5 }], busy],
    [[], otherwise],
  ])('tells a refused checkpoint %j as the cause it is', (rows, text) => {
    let error: unknown
    try {
      checkCheckpointRow(rows)
    } catch (caught) {
      error = caught
    }
    expect(backupFailureText(error, otherwise)).toBe(text)
  })
  const noDisplay = 'No dialog can be shown: this program runs without a display (start it in a graphical session)'
  it.each([
    ['database is locked', busy],
    ['file is not a database: /home/desk/backup.db', otherwise],
    ['database or disk is full', 'Database restore failed: the disk is full. Free some space on it or choose another disk, then try again.'],
    ['copy failed: No space left on device', 'Database restore failed: the disk is full. Free some space on it or choose another disk, then try again.'],
    [noDisplay, noDisplay],
    [noAnswerText('plugin:dialog|save', 'fetch failed'), CONNECTION_LOST],
  ])('tells a failure "%s" as "%s"', (message, text) => {
    expect(backupFailureText(message, otherwise)).toBe(text)
  })
})
