// The rates method set, registered on every page.
import { AddRateWithoutTest, bulkUpdateShareAmount, getRateWithoutTest, getTestRateList, RateActivities } from './price-lists'
import { createTestRateRecord, getRatesWithParticularTest, updateRate } from './test-rates'

export const ratesMixin = {
  getTestRateList,
  getRateWithoutTest,
  getRatesWithParticularTest,
  updateRate,
  bulkUpdateShareAmount,
  createTestRateRecord,
  AddRateWithoutTest,
  RateActivities,
}
