// The patients method set: search, pages and deletion add their methods here.
export const patientsMixin = {}
