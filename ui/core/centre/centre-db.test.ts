// The centre methods on a real seed copy through the page host and SQLCipher.
import { describe, expect, it, vi } from 'vitest'
import { usePageHostDatabase } from '../../testing/pagehost'
import { dbExecute, dbSelect } from '../db'
import { getCentre, updateCentre } from './centre'

usePageHostDatabase()

const details = {
  centre_name: 'Sunrise Diagnostics',
  centre_address_one: '12 Hill Road',
  centre_address_two: '',
  centre_city: 'Pune',
  centre_postal_code: 110,
  centre_state: 'MH',
  centre_country: 'DK',
  centre_currency: 'kr.',
}

describe('updateCentre', () => {
  it('writes the eight columns of centre 1, a postal code number as its own decimal text', async () => {
    await updateCentre({ ...details, centre_phone: '999' }, 1)
    const row = await getCentre()
    expect(row).toMatchObject({ ...details, centre_postal_code: '110', centre_phone: '' })
    await updateCentre({ ...details, centre_postal_code: 12.5 }, 1)
    expect((await getCentre()).centre_postal_code).toBe('12.5')
  })

  it('rejects on a database without centre row 1 and writes nothing', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    await dbExecute('DELETE FROM centre')
    expect(await getCentre()).toEqual({})
    await expect(updateCentre(details, 1)).rejects.toThrow('No centre with number 1')
    expect(await dbSelect('SELECT * FROM centre')).toEqual([])
    expect(logged).toHaveBeenCalledWith('Error updating centre:', expect.any(Error))
  })
})
