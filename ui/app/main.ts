// Page start-up: registrations first, then the database's warm-up with the application's mount.
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import dayjs from 'dayjs'
import 'dayjs/locale/en-in'
import { installSignInKit } from '../core/ui-kit'
import '../assets/styles/fonts.css'
import '../core/stored-html.css'
import App from './App.vue'
import FontAwesomeIcon from '../core/icons/FontAwesomeIcon.vue'
import MenuIcon from '../core/icons/MenuIcon.vue'
import { createAppRouter } from './router'
import { eventBus } from '../core/services/event-bus'
import { printDirective } from '../core/print-directive'
import { warmDatabase } from '../core/db'
import { databaseFailureCause, showDatabaseFailurePage } from '../core/bootstrap-failure'
import { showConnectionLoss, showLogProblem } from '../core/native-notices'

// The start's steps, as marks the sign-in form's line reports (ms after the navigation began).
performance.mark('start:script')
showConnectionLoss()
dayjs.locale('en-in')

const app = createApp(App)

app.component('font-awesome-icon', FontAwesomeIcon)
app.component('menu-icon', MenuIcon)

app.use(createAppRouter())
installSignInKit(app)

app.config.globalProperties.$dayjs = dayjs
app.config.globalProperties.$bus = eventBus

app.use(createPinia())
app.directive('print', printDirective)

const root = document.getElementById('app') as HTMLElement
// The database warms beneath the loading state, and the application mounts once the key is on
// its way (or the open failed), so the native key derivation overlaps the sign-in page's first
// render rather than waiting behind it. Until the warm-up ends the sign-in form stays disabled
// and nothing reads the database (the store's dbReady). A failed warm-up ends the application
// and shows the failure page in its place.
// The loading state stands in the document itself (index.html), so it shows from the first frame.
const starting = document.querySelector('[data-test=starting]') ?? document.createElement('div')
let keySent!: () => void
const keying = new Promise<void>((resolve) => (keySent = resolve))
const warmed = warmDatabase({ keySent })
const mounted = Promise.race([keying, warmed.then(noop, noop)]).then(() => {
  app.mount(root)
  performance.mark('start:mounted')
})
mounted.then(() => warmed).then(
  () => {
    console.log('[Bootstrap] Database warmup completed')
    performance.mark('start:database')
    starting.remove()
    showLogProblem()
  },
  (error: unknown) => {
    console.error('[Bootstrap] ⚠️ DATABASE WARMUP FAILED - tables may show no data:', error instanceof Error ? error.message : error)
    console.error('[Bootstrap] The reason is in the program log: the logs folder of com.ostrel.quarvel under the local application data.')
    app.unmount()
    starting.remove()
    showDatabaseFailurePage(root, undefined, databaseFailureCause(error))
    showLogProblem()
  },
)

function noop(): void {}
