// The panels method set of this area; its methods come with the area's pages.
export const panelsMixin = {}
