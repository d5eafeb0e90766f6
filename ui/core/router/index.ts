// The router: hash addresses, paths matched without regard to case or a trailing slash.
import { createRouter, createWebHashHistory } from 'vue-router'
import { useStore } from '../store'
import { sessionRestored } from '../signin/session'
import { accessGuard } from './guard'
import { routes } from './routes'

export function createAppRouter() {
  const router = createRouter({ history: createWebHashHistory(), routes, sensitive: false, strict: false })
  router.beforeEach(
    accessGuard(() => {
      const store = useStore()
      return { role: store.currentUser.role, hasPermission: store.hasPermission }
    }, () => sessionRestored),
  )
  return router
}
