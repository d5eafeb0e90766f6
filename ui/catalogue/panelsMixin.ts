export { panelsMixin } from './panels/panelsMixin'
