// Node has no window: the page's modules only hang their hooks on it (events, leaving the page),
// so a bare event target stands in for one. Imported first by the roads' entry.
const scope = globalThis as { window?: unknown }
scope.window ??= new EventTarget()
