export type RowObject = Record<string, unknown>

export class RowReader {
  readonly rows: RowObject[]
  take(items: unknown): void
  result(): RowObject[]
}

export function rowObjects(items: unknown): RowObject[]
