// The route table with the real matcher: who may open what, case-blind paths, typed
// parameters and the computed trails.
import { describe, expect, it } from 'vitest'
import { createMemoryHistory, createRouter, type RouteLocationNormalized } from 'vue-router'
import { createPinia, setActivePinia } from 'pinia'
import { useStore } from '../../core/store'
import { mayOpen } from '../../core/router/guard'
import { routes } from './routes'
import { trailOf } from '../../core/layout/breadcrumbs'

const router = createRouter({ history: createMemoryHistory(), routes })

function subject(role: string, permissions: Record<string, boolean> = {}) {
  setActivePinia(createPinia())
  const store = useStore()
  store.setCurrentUser({ userid: 2, username: 'u', role, permissions: JSON.stringify(permissions) })
  return { role: store.currentUser.role, hasPermission: store.hasPermission }
}

const opens = (path: string, role: string, flags: Record<string, boolean> = {}) =>
  mayOpen(router.resolve(path), subject(role, flags))

describe('the route table', () => {
  it('has the 44 routes with unique names', () => {
    expect(routes).toHaveLength(44)
    expect(new Set(routes.map((r) => r.name)).size).toBe(44)
  })

  const guarded: Array<[path: string, flag: string | null]> = [
    ['/Users', null],
    ['/ReferrerBusiness', 'can_view_business'],
    ['/DailyBusiness', 'can_view_business'],
    ['/BusinessPage', 'can_view_business'],
    ['/RateList', 'can_edit_rates'],
    ['/ShowAllPanel', 'can_edit_rates'],
    ['/Packages', 'can_edit_rates'],
    ['/CategoryView', 'can_edit_rates'],
    ['/testDatabase', 'can_edit_rates'],
    ['/AllTestsPage/12', 'can_edit_rates'],
    ['/viewTest', 'can_edit_rates'],
    ['/addpanel', 'can_edit_rates'],
    ['/LabPage', 'can_edit_rates'],
    ['/LabTestFields', 'can_edit_rates'],
    ['/PatientEdit', 'can_edit_patient'],
    ['/referrer', 'can_manage_referrers'],
    ['/templates/usg', 'can_edit_templates'],
    ['/signatures/xray', 'can_manage_centre'],
    ['/Centre', 'can_manage_centre'],
    ['/Letterhead', 'can_manage_centre'],
    ['/SignDoctor', 'can_manage_centre'],
    ['/DatabaseBackup', 'can_backup_database'],
  ]
  it.each(guarded)('%s: refused without the flag, open with %s, always open to an administrator', (path, flag) => {
    expect(opens(path, 'employee')).toBe(false)
    expect(opens(path, '')).toBe(false)
    expect(opens(path, 'ADMIN')).toBe(true)
    const others = Object.fromEntries(guarded.filter(([, f]) => f && f !== flag).map(([, f]) => [f, true]))
    expect(opens(path, 'employee', others)).toBe(false)
    if (flag) expect(opens(path, 'employee', { [flag]: true })).toBe(true)
  })

  it.each(['/', '/Cases', '/NewCase', '/LabReport', '/Help', '/Updater', '/searchcasestemplates/usg', '/templatereport/1/2/usg'])(
    '%s is open to an employee without flags',
    (path) => expect(opens(path, 'employee')).toBe(true),
  )

  it.each([
    ['/Referrer', 'Referrer'],
    ['/cases/', 'Cases'],
    ['/RATELIST', 'RateList'],
    ['/alltestspage', 'AllTestsPage'],
    ['/nowhere', undefined],
  ])('%s matches %s', (path, name) => {
    expect(router.resolve(path).name).toBe(name)
  })

  it('shows the about page at /About as at /AboutPage', async () => {
    const page = async (path: string) => {
      const load = router.resolve(path).matched[0].components!.default as () => Promise<{ default: unknown }>
      return (await load()).default
    }
    expect(await page('/About')).toBe(await page('/AboutPage'))
  })

  it('hands the template report its numbers and its department text', () => {
    const route = router.resolve('/templatereport/12/340/xray')
    const props = route.matched[0].props.default as (r: typeof route) => Record<string, unknown>
    expect(props(route)).toEqual({ caseid: 12, rateid: 340, labtype: 'xray' })
  })

  it.each([
    ['/templates/usg', ['Dashboard', 'USG', 'Report Templates']],
    ['/templates/xray', ['Dashboard', 'X-Ray', 'Report Templates']],
    ['/signatures/usg', ['Dashboard', 'USG', 'Signatures']],
    ['/DailyBusiness', ['Dashboard', 'Business', 'Daily Business']],
    ['/LabPage', ['Dashboard', 'Lab']],
    ['/', []],
  ])('%s shows the trail %j', (path, labels) => {
    expect(trailOf(router.resolve(path) as RouteLocationNormalized).map((item) => item.label)).toEqual(labels)
  })
})
