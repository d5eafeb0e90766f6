// The two file operations of the backup page. Each runs as one exclusive queue operation,
// from the checkpoint to the end of the shell's file work, so no statement of another page
// runs, reopens or migrates the database in between.
import { shell } from '../../core/bridge'
import { closeDb, dbExclusive } from '../../core/db'
import { CHECKPOINT, checkCheckpointRow } from './backup-rules'

export function exportBackup(destination: string): Promise<void> {
  return dbExclusive(
    async (connection) => {
      checkCheckpointRow(await connection.select(CHECKPOINT))
      await shell.backupDatabase(destination)
    },
    'BACKUP',
    CHECKPOINT,
  )
}

export function restoreBackup(source: string): Promise<void> {
  return dbExclusive(
    async (connection) => {
      checkCheckpointRow(await connection.select(CHECKPOINT))
      await closeDb()
      await shell.restoreDatabase(source)
    },
    'RESTORE',
    CHECKPOINT,
  )
}
