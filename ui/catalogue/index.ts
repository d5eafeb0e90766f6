// The catalogue's pages as the routes show them.
export { default as TestDatabase } from './tests/TestDatabase.vue'
export { default as AllTestsPage } from './tests/AllTestsPage.vue'
export { default as ViewTest } from './tests/ViewTest.vue'
export { default as CategoryView } from './categories/CategoryView.vue'
export { default as LabPage } from './legacy/LabPage.vue'
export { default as LabTestFieldsPage } from './legacy/LabTestFieldsPage.vue'

// The catalogue reads and writers the cases and the reports use.
export { getCategoryNameById } from './categoriesMixin'
export { getAllPanels, updatePanelInterpretation } from './panels/panelsMixin'
export { default as LabTestFields } from './ranges/LabTestFields.vue'
export { getRateWithoutTest, RateActivities } from './rates/price-lists'
export { updateRate } from './rates/test-rates'
