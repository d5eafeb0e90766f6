// The backup page's pure rules: notification titles, the default file name, the
// last-backup text and the checkpoint row that must show an empty log.
import { connectionLostText } from '../../core/bridge'
import { DISK_FULL, failureCause } from '../../core/db/failures'
import { dateText } from '../../core/dates'

export type MessageType = 'info' | 'success' | 'warning' | 'error'

export const BACKUP_FILTERS = [{ name: 'Database Backup (*.db, *.sqlite)', extensions: ['db', 'sqlite'] }]

export const CHECKPOINT = 'PRAGMA wal_checkpoint(TRUNCATE)'

export function getNotifTitle(type: string): string {
  if (type === 'success') return 'Operation Completed Successfully'
  if (type === 'warning') return 'Attention Required'
  if (type === 'error') return 'Operation Failed'
  return 'Database Notification'
}

// The date is the UTC one, so a backup at 03:00 in India carries the previous day.
export function defaultBackupName(now: Date = new Date()): string {
  return `quarvel_backup_${now.toISOString().slice(0, 10)}.db`
}

// 09/08/2026, 03:04 PM: the day half in capitals as on every other page.
export const lastBackupText = (now: Date = new Date()): string => dateText(now, 'dayCommaTime')

const BUSY = 'the database is busy: another window or page holds a transaction on it'

// A full checkpoint leaves nothing behind: busy 0 and every log frame checkpointed. A frame
// left behind is held by another connection's open transaction.
export function checkCheckpointRow(rows: Record<string, unknown>[]): void {
  const row = rows[0]
  if (rows.length !== 1) throw new Error(`the checkpoint did not finish: ${JSON.stringify(rows)}`)
  if (row.busy !== 0 || row.log !== row.checkpointed) throw new Error(`${BUSY} (${JSON.stringify(rows)})`)
}

// The dialog service's refusal on a program without a display, told as it is.
const NO_DISPLAY = 'No dialog can be shown'

// What a failed backup or restore tells the user: a busy database, a page host that is gone and
// a program without a display by their names, anything else by the operation's own text.
export function backupFailureText(error: unknown, otherwise: string): string {
  const text = error instanceof Error ? error.message : String(error)
  const lost = connectionLostText(text)
  if (lost) return lost
  if (text.startsWith(NO_DISPLAY)) return text
  if (text.startsWith(BUSY) || /database is (locked|busy)/i.test(text)) {
    return 'The database is in use by another window or page (a write is under way). Let it finish, then try again.'
  }
  // A full disk is named with what to do: write permissions are not it.
  if (failureCause(text)?.happened === DISK_FULL) return `${otherwise.split('.')[0]}: the disk is full. Free some space on it or choose another disk, then try again.`
  return otherwise
}
