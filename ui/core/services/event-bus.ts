export type Handler = (payload?: any) => void

// The page's one emitter, also installed as the global property $bus.
export class EventBus {
  private handlers = new Map<string, Handler[]>()

  on(name: string, handler: Handler): void {
    const list = this.handlers.get(name) ?? []
    list.push(handler)
    this.handlers.set(name, list)
  }

  off(name: string, handler?: Handler): void {
    if (!handler) {
      this.handlers.delete(name)
      return
    }
    const list = this.handlers.get(name)
    const index = list ? list.indexOf(handler) : -1
    if (list && index >= 0) list.splice(index, 1)
  }

  emit(name: string, payload?: unknown): void {
    // A copy, so handlers added or removed during the emission do not change this call list.
    for (const handler of [...(this.handlers.get(name) ?? [])]) handler(payload)
  }
}

export const eventBus = new EventBus()
