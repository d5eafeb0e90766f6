// The set-up every Vitest file runs: a call made as a module loads, before the file has a page
// host, is refused at once instead of going out to happy-dom's own address.
import { expect, it } from 'vitest'
import { settingsStore } from '../../core/services/settings-store'

it('refuses the settings file opened as its module loads, with no page host started', async () => {
  await expect(settingsStore.get('anything')).rejects.toMatch('no page host started for plugin:store|load')
})
