// The catalogue's pages as the routes show them.
export { default as TestDatabase } from './tests/TestDatabase.vue'
export { default as AllTestsPage } from './tests/AllTestsPage.vue'
export { default as ViewTest } from './tests/ViewTest.vue'
export { default as CategoryView } from './categories/CategoryView.vue'
export { default as LabPage } from './legacy/LabPage.vue'
export { default as LabTestFieldsPage } from './legacy/LabTestFieldsPage.vue'
