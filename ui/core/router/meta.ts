// What a route's record carries for the frame: its breadcrumb trail and its access rule. The
// table of routes is the app's; the layout and the guard read these fields.
import type { RouteLocationNormalized } from 'vue-router'
import type { PermissionFlag } from '../users/users'

export interface BreadcrumbItem {
  label: string
  to: string | null
}

declare module 'vue-router' {
  interface RouteMeta {
    breadcrumbs?: BreadcrumbItem[]
    breadcrumbsFn?: (route: RouteLocationNormalized) => BreadcrumbItem[]
    roles?: string[]
    permission?: PermissionFlag
    // The page shows each read's own loading state, so the frame's "Please wait..." stays away.
    ownLoading?: boolean
  }
}
