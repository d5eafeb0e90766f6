// What the catalogue gives the areas above it: the rate, panel and category reads and writers
// the cases, the reports and the templates use, and the result fields of a test.
export { getCategoryNameById } from './categoriesMixin'
export { getAllPanels, updatePanelInterpretation } from './panels/panelsMixin'
export { default as LabTestFields } from './ranges/LabTestFields.vue'
export { getRateWithoutTest, RateActivities } from './rates/price-lists'
export { updateRate } from './rates/test-rates'
