/// <reference types="vite/client" />

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

// The update server's host name, from the build (vite.config.ts).
declare const __OSTREL_UPDATE_HOST__: string
