// Element Plus in two steps. At start only the styles the sign-in page draws with (it draws
// the kit's markup itself) and the loading directive of the root, so the first screen waits for
// little; the whole kit (every component, its full style sheet and the icon set) loads when
// someone signs in, before the frame and its pages show.
import type { App } from 'vue'
import { ElLoading } from 'element-plus'
import 'element-plus/es/components/alert/style/css'
import 'element-plus/es/components/button/style/css'
import 'element-plus/es/components/card/style/css'
import 'element-plus/es/components/checkbox/style/css'
import 'element-plus/es/components/form/style/css'
import 'element-plus/es/components/form-item/style/css'
import 'element-plus/es/components/input/style/css'
import 'element-plus/es/components/link/style/css'
import 'element-plus/es/components/loading/style/css'
import 'element-plus/es/components/message/style/css'

export function installSignInKit(app: App): void {
  app.use(ElLoading)
}

const installed = new WeakMap<App, Promise<void>>()

export function installFullKit(app: App): Promise<void> {
  let done = installed.get(app)
  if (!done) {
    done = import('./full-kit').then(({ install }) => install(app))
    installed.set(app, done)
  }
  return done
}
