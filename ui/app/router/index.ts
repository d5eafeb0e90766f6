// The router: hash addresses, paths matched without regard to case or a trailing slash.
import { createRouter, createWebHashHistory } from 'vue-router'
import { useStore } from '../../core/store'
import { sessionRestored } from '../../core/signin/session'
import { accessGuard } from '../../core/router/guard'
import { routes } from './routes'

export function createAppRouter() {
  const router = createRouter({ history: createWebHashHistory(), routes, sensitive: false, strict: false })
  // The first navigation is stopped when the restored session has nobody signed in: the sign-in
  // page loads no page behind itself, and the page to land on opens after the sign-in.
  let first = true
  router.beforeEach(async () => {
    if (!first) return true
    first = false
    await sessionRestored
    return useStore().getIsAuthenticated
  })
  router.beforeEach(
    accessGuard(() => {
      const store = useStore()
      return { role: store.currentUser.role, hasPermission: store.hasPermission }
    }, () => sessionRestored),
  )
  return router
}
