import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config.ts'

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: 'happy-dom',
      include: ['**/*.test.ts'],
      exclude: ['node_modules/**', 'dist/**'],
      // Password hashing and database tests run for seconds on a loaded machine; one
      // generous default keeps the suite independent of the machine's speed.
      testTimeout: 60_000,
      hookTimeout: 120_000,
    },
  }),
)
