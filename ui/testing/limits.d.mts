export function limitScale(chosen?: string, load?: number, cores?: number): number
export const LIMIT_SCALE: number
export function scaled(ms: number): number
export const LIMIT: {
  hostStart: number
  firstLoad: number
  step: number
  rows: number
  test: number
  hook: number
}
