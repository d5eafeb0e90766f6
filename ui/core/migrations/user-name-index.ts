// One account per user name, letters A to Z compared without case (as the create check
// compares them): a unique index on lower(username). It refuses nothing already stored: while
// names stored more than once remain, they are reported in the program log, left as they are,
// and the index waits (its key stays unbooked, so a later open tries again).
import type { Connection } from '../db/layer'
import { logger } from '../services/logger'

export const USER_NAME_INDEX_KEY = 'unique_user_name_nocase_v1'
export const USER_NAME_INDEX = 'idx_user_username_nocase'

const DUPLICATES_QUERY =
  'SELECT lower(username) AS name, COUNT(*) AS n FROM user WHERE username IS NOT NULL GROUP BY lower(username) HAVING COUNT(*) > 1 ORDER BY 1'

export async function createUserNameIndex(connection: Connection): Promise<void> {
  const duplicates = await connection.select(DUPLICATES_QUERY)
  if (duplicates.length > 0) {
    const names = duplicates.map((row) => `"${String(row.name)}" (${Number(row.n)} accounts)`).join(', ')
    const text = `User names stored more than once, left as they are: ${names}; the unique user name index is made once they differ`
    void logger.warn(`[DB] ${text}`)
    throw new Error(text)
  }
  // Another page may store a duplicate between the read and here: the index then fails, and
  // the next open reports it.
  await connection.execute(`CREATE UNIQUE INDEX IF NOT EXISTS ${USER_NAME_INDEX} ON user (lower(username))`)
}
