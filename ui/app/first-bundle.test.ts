// The built page: the sign-in page's bundle carries neither the whole component kit nor the
// rich-text editor nor the catalogue pages, nor the areas' method sets (the patient set's
// failure line) and what the areas publish beside them (the patient deletion, the
// letterhead), nor the sign-in page's change-password dialog; those load when first needed.
// The sign-in page draws the kit's markup itself: none of the kit's form components comes along.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { expect, it } from 'vitest'
import { buildDir } from '../testing/pagehost'

it('keeps the later areas out of the first bundle', () => {
  const dist = join(buildDir, 'ui-dist')
  const entry = /<script type="module"[^>]*src="\/([^"]+)"/.exec(readFileSync(join(dist, 'index.html'), 'utf8'))?.[1]
  expect(entry).toBeDefined()
  const code = readFileSync(join(dist, entry!), 'utf8')
  for (const later of ['ElTable', 'ElDatePicker', 'Jodit', 'Configured Test Panels', 'Delete Patient Confirmation', 'letterhead_config.json', 'addNewPatient failed', 'ElDialog', 'Enter current password', 'ElForm', 'ElInput', 'ElCard', 'ElCheckbox', 'ElButton', 'ElAlert', 'ElLink']) expect(code, later).not.toContain(later)
  // The migrations load beside the database's open, in a chunk of their own.
  for (const migration of ['seed_common_xray_templates_v1', 'repair_reference_range_defaults_v1']) expect(code, migration).not.toContain(migration)
  // Of the icon set only the few icons the first screen and the frame name by import; an icon
  // none of them uses (Watermelon) means the whole set came along.
  expect(code).not.toMatch(/watermelon/i)
  // Of the kit's icon set only the icons the sign-in page and the kit's notices draw: an icon
  // used only by the frame or a page loads with it.
  for (const icon of ['FirstAidKit', 'TrendCharts', 'SwitchButton', 'FolderOpened', 'QuestionFilled', 'EditPen', 'Printer']) expect(code, icon).not.toContain(`name:\`${icon}\``)
  expect(code).toContain('Sign In')
})
