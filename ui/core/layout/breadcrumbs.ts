import type { RouteLocationNormalized } from 'vue-router'
import type { BreadcrumbItem } from '../router/meta'

// A trail of a single item (the dashboard's) or none shows no bar.
export function trailOf(route: RouteLocationNormalized): BreadcrumbItem[] {
  const trail = route.meta.breadcrumbsFn ? route.meta.breadcrumbsFn(route) : (route.meta.breadcrumbs ?? [])
  return trail.length > 1 ? trail : []
}
