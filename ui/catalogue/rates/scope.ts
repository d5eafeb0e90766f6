// The price-list scope: rows of the active lab id, and rows without one, which count for every scope.
export { activeLabId } from '../../core/services/browser-storage'

export const IN_SCOPE = '(rate.lab_id = ? OR rate.lab_id IS NULL OR rate.lab_id = 0)'
// For statements that read only `rate`.
export const IN_SCOPE_BARE = '(lab_id = ? OR lab_id IS NULL OR lab_id = 0)'
