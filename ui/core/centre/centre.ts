// The centre method set: the laboratory's own row of `centre` (centre_number 1).
import { dbExecute, dbSelect, type Row } from '../db'

export async function getCentre(): Promise<Row> {
  try {
    const rows = await dbSelect('SELECT * FROM centre WHERE centre_number = 1')
    return rows.length > 0 ? { ...rows[0] } : {}
  } catch (error) {
    console.error('Error fetching centre:', error)
    throw error
  }
}

// A missing centre row is an error: the form would otherwise report a save that stored nothing.
// The postal code column is text and numbers travel as floats, so a number goes as its own
// decimal text (110, not 110.0).
export async function updateCentre(centre: Row, centreNumber: number): Promise<void> {
  const postalCode = typeof centre.centre_postal_code === 'number' ? String(centre.centre_postal_code) : centre.centre_postal_code
  try {
    const result = await dbExecute(
      'UPDATE centre SET centre_name = ?, centre_address_one = ?, centre_address_two = ?, centre_city = ?, centre_postal_code = ?, centre_state = ?, centre_country = ?, centre_currency = ? WHERE centre_number = ?',
      [
        centre.centre_name, centre.centre_address_one, centre.centre_address_two, centre.centre_city,
        postalCode, centre.centre_state, centre.centre_country, centre.centre_currency, centreNumber,
      ].map((value) => value ?? null),
    )
    if (result.rowsAffected === 0) throw new Error(`No centre with number ${centreNumber}`)
  } catch (error) {
    console.error('Error updating centre:', error)
    throw error
  }
}

// As with the centre form, a save that changed no row is a failure, not a success.
export async function updateCentrePrinterSettings(settings: Row, centreNumber: number): Promise<void> {
  try {
    const result = await dbExecute(
      'UPDATE centre SET show_cashier_print = ?, show_address_1 = ?, show_address_2 = ?, show_phone_number = ?, bill_footer_text = ?, show_centre_name = ?, show_logo = ?, bill_margin = ? WHERE centre_number = ?',
      [
        settings.show_cashier_print, settings.show_address_1, settings.show_address_2, settings.show_phone_number,
        settings.bill_footer_text, settings.show_centre_name, settings.show_logo, settings.bill_margin, centreNumber,
      ].map((value) => value ?? null),
    )
    if (result.rowsAffected === 0) throw new Error(`No centre with number ${centreNumber}`)
    console.log(`Printer settings updated for centre number ${centreNumber}`)
  } catch (error) {
    console.error('Error updating centre printer settings:', error)
    throw error
  }
}

export const centreMixin = { getCentre, updateCentre, updateCentrePrinterSettings }
