// The rest of Element Plus, loaded by installFullKit (ui-kit.ts) in its own chunk.
import type { App } from 'vue'
import ElementPlus from 'element-plus'
import * as ElementPlusIcons from '@element-plus/icons-vue'
import 'element-plus/dist/index.css'

export function install(app: App): void {
  app.use(ElementPlus)
  for (const [name, component] of Object.entries(ElementPlusIcons)) app.component(name, component)
}
