// Runs the open benchmark alone:  OSTREL_BUILD_DIR=build npx vitest run -c bench.config.ts
import { defineConfig, mergeConfig } from 'vitest/config'
import testConfig from './vitest.config'

const config = mergeConfig(testConfig, defineConfig({ test: { testTimeout: 120_000 } }))
config.test = { ...config.test, include: ['testing/open.bench.ts'] }
export default config
