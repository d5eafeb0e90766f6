export { packagesMixin } from './packages/packagesMixin'
