// The rest of Element Plus, loaded by installFullKit (ui-kit.ts) in its own chunk.
import type { App } from 'vue'
import ElementPlus from 'element-plus'
// The icon set's own module: a namespace import of the package's main module would pull
// every icon into the first bundle, which imports a few of them by name.
import { icons as ElementPlusIcons } from '@element-plus/icons-vue/global'
import 'element-plus/dist/index.css'

export function install(app: App): void {
  app.use(ElementPlus)
  for (const [name, component] of Object.entries(ElementPlusIcons)) app.component(name, component)
}
