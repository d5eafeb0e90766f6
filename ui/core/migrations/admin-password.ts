import { fs, path } from '../bridge'
import { isHashedPassword } from '../auth/password'

// The build hashes the initial administrator password of its settings file into this file of the
// resource folder, beside the seed database; the password itself never reaches the page.
export const ADMIN_PASSWORD_HASH_FILE = 'admin_password.hash'

export async function builtInAdministratorHash(): Promise<string> {
  const file = await path.resolveDirectory('resource', ADMIN_PASSWORD_HASH_FILE)
  const hash = (await fs.readTextFile(file)).trim()
  // Anything but a stored hash would put a clear-text password into the user table.
  if (!isHashedPassword(hash)) throw new Error(`${ADMIN_PASSWORD_HASH_FILE} holds no password hash`)
  return hash
}
