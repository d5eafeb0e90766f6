// The access guard: a route's roles or permission flag against the signed-in user.
import { ElMessage } from 'element-plus'
import type { NavigationGuard, RouteLocationNormalized } from 'vue-router'

export const ACCESS_DENIED = 'Access denied: Administrator privileges required.'

export interface AccessSubject {
  role: string
  hasPermission(flag: string): boolean
}

// An administrator passes every check; roles compare in lower case.
export function mayOpen(route: Pick<RouteLocationNormalized, 'meta'>, subject: AccessSubject): boolean {
  const { roles, permission } = route.meta
  if (!roles && !permission) return true
  const role = (subject.role ?? '').toLowerCase()
  if (role === 'admin') return true
  if (permission && subject.hasPermission(permission)) return true
  return Boolean(roles?.includes(role))
}

// `ready` holds the first navigation until the session is restored, so a reload on a
// guarded page is decided with the restored user's role and flags.
export function accessGuard(subject: () => AccessSubject, ready: () => Promise<void>): NavigationGuard {
  return async (to) => {
    await ready()
    try {
      if (mayOpen(to, subject())) return true
      try {
        ElMessage({ type: 'warning', message: ACCESS_DENIED, duration: 4000 })
      } catch {
        // The message is a courtesy; the redirect is what counts.
      }
      return '/'
    } catch (error) {
      console.warn('[RBAC Guard] Role check error:', error)
      return '/'
    }
  }
}
