export { ratesMixin } from './rates/ratesMixin'
