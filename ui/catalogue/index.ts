// What the catalogue gives the areas above it: the rate, panel and category reads and writers
// the cases, the reports and the templates use, the result fields of a test, and the panel and
// package writers the test kit books through.
export { getCategoryNameById } from './categoriesMixin'
export { addNewPackage } from './packages/packagesMixin'
export { addPanel, getAllPanels, updatePanelInterpretation } from './panels/panelsMixin'
export { default as LabTestFields } from './ranges/LabTestFields.vue'
export { getRateWithoutTest, RateActivities } from './rates/price-lists'
export { updateRate } from './rates/test-rates'
