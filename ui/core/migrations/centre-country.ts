// Older databases hold the centre's country as its English name ("India"); the centre form and
// its currency know a country by its two-letter code only.
import type { Connection } from '../db/layer'
import { countries } from '../centre/countries'

export const CENTRE_COUNTRY_CODE_KEY = 'centre_country_code_v1'

const codeByName = new Map(countries.map((country) => [country.name.toLowerCase(), country.code]))

export async function centreCountryNamesToCodes(connection: Connection): Promise<void> {
  const rows = await connection.select('SELECT centre_number, centre_country FROM centre')
  for (const row of rows) {
    const code = codeByName.get(String(row.centre_country ?? '').trim().toLowerCase())
    if (code) await connection.execute('UPDATE centre SET centre_country = ? WHERE centre_number = ?', [code, row.centre_number])
  }
}
