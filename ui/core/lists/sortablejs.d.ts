// The few parts of SortableJS that the drag-and-drop lists use.
declare module 'sortablejs' {
  export interface SortableEvent {
    oldIndex?: number
    newIndex?: number
    item: HTMLElement
    from: HTMLElement
  }
  export interface SortableOptions {
    handle?: string
    animation?: number
    forceFallback?: boolean
    disabled?: boolean
    onEnd?: (event: SortableEvent) => void
  }
  export default class Sortable {
    constructor(element: HTMLElement, options?: SortableOptions)
    static create(element: HTMLElement, options?: SortableOptions): Sortable
    option<K extends keyof SortableOptions>(name: K, value: SortableOptions[K]): void
    destroy(): void
  }
}
