// The signing doctors on a real seed database: placeholder values and the first save.
import { describe, expect, it } from 'vitest'
import { dbSelect } from '../core/db'
import { run, useSeedDatabase } from '../testing/seed-copy'
import { getSigDoc, updateSignDoc } from './signDoctorMixin'

useSeedDatabase()

describe('the doctors row', () => {
  const stored = (name1: string, degree1: string, name2: string, degree2: string) =>
    run('DELETE FROM sign_doctor', [
      'INSERT INTO sign_doctor (sdno, doc_name_1, doc_degree_1, doc_name_2, doc_degree_2) VALUES (1, ?, ?, ?, ?)',
      [name1, degree1, name2, degree2],
    ])

  it.each([
    ['a placeholder name in capitals empties both', ['Dr. Asha', 'MD', 'DR. YYYYY', 'Senior Consultant'], ['Dr. Asha', 'MD', '', '']],
    ['a placeholder name with spaces and mixed case', ['  Mr. XxXx ', 'mbbs', '', ''], ['', '', '', '']],
    ['an empty name with a placeholder degree in any case', ['', 'DMLT, Lab Incharge', '', 'mbbs, md pathologist'], ['', '', '', '']],
    ['a real name keeps a placeholder degree', ['Dr. Vikram Sen', 'MBBS, MD Pathology', '', 'Head'], ['Dr. Vikram Sen', 'MBBS, MD Pathology', '', 'Head']],
    ['values are read trimmed', ['  Dr. Lee ', ' DNB  ', '\tDr. Rao', 'MD\n'], ['Dr. Lee', 'DNB', 'Dr. Rao', 'MD']],
  ])('%s', async (_, row, read) => {
    await stored(...(row as [string, string, string, string]))
    const doc = await getSigDoc()
    expect([doc.doc_name_1, doc.doc_degree_1, doc.doc_name_2, doc.doc_degree_2]).toEqual(read)
  })

  it('without a row reads four empty texts; the first save inserts row 1, the next updates it, trimmed', async () => {
    await run('DELETE FROM sign_doctor')
    expect(await getSigDoc()).toEqual({ sdno: 1, doc_name_1: '', doc_degree_1: '', doc_name_2: '', doc_degree_2: '' })
    await updateSignDoc({ doc_name_1: '  Dr. Asha Menon ', doc_degree_1: 'MD', doc_name_2: 'dr. yyyyy' })
    await updateSignDoc({ doc_name_1: 'Dr. Asha Menon', doc_degree_1: ' MD Pathology ', doc_name_2: 'dr. yyyyy', doc_degree_2: undefined })
    expect(await dbSelect('SELECT * FROM sign_doctor')).toEqual([
      { sdno: 1, doc_name_1: 'Dr. Asha Menon', doc_degree_1: 'MD Pathology', doc_name_2: 'dr. yyyyy', doc_degree_2: '' },
    ])
    // A placeholder typed in is stored as typed and read back as empty.
    expect((await getSigDoc()).doc_name_2).toBe('')
  })

  it('never fails when the table cannot be read', async () => {
    await run('ALTER TABLE sign_doctor RENAME TO sign_doctor_away')
    try {
      expect(await getSigDoc()).toEqual({ sdno: 1, doc_name_1: '', doc_degree_1: '', doc_name_2: '', doc_degree_2: '' })
      await expect(updateSignDoc({ doc_name_1: 'x' })).rejects.toBeTruthy()
    } finally {
      await run('ALTER TABLE sign_doctor_away RENAME TO sign_doctor')
    }
  })
})
