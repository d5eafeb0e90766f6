import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config.ts'

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: 'happy-dom',
      include: ['**/*.test.ts'],
      exclude: ['node_modules/**', 'dist/**'],
      // Tests start as the program does: the areas hand core its parts (app/areas.ts).
      setupFiles: ['app/testing/setup.ts'],
      // Password hashing and database tests run for seconds on a loaded machine; one
      // generous default keeps the suite independent of the machine's speed.
      testTimeout: 60_000,
      hookTimeout: 120_000,
    },
  }),
)
