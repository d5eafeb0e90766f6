// What the templates area gives the test kit: the template writers it books through. No program
// area sits above the templates.
export { addTemplate, updateResultTemplate } from './templatesMixin'
