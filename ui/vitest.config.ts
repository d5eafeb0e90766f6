import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config.ts'
import { LIMIT } from './testing/limits.mjs'

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: 'happy-dom',
      include: ['**/*.test.ts'],
      exclude: ['node_modules/**', 'dist/**'],
      // Tests start as the program does: the areas hand core its parts (app/areas.ts).
      setupFiles: ['app/testing/setup.ts'],
      // Password hashing and database tests run for seconds on a loaded machine; the bounds
      // grow with the machine's load (testing/limits.mjs).
      testTimeout: LIMIT.test,
      hookTimeout: LIMIT.hook,
    },
  }),
)
