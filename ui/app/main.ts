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
import { sessionRestored } from '../core/signin/session'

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
// The database warms beneath the sign-in page, which mounts at once and draws its form without
// waiting: the form takes typing meanwhile, and a sign-in waits for the warm-up (the store's
// dbReady), as does everything that reads the database. A failed warm-up ends the application
// and shows the failure page in its place.
// The loading state stands in the document itself (index.html), so it shows from the first frame
// until the first screen comes: the sign-in form, or the frame of a restored session.
const starting = document.querySelector('[data-test=starting]') ?? document.createElement('div')
const warmed = warmDatabase()
app.mount(root)
performance.mark('start:mounted')
void sessionRestored.then(() => starting.remove())
warmed.then(
  () => {
    console.log('[Bootstrap] Database warmup completed')
    performance.mark('start:database')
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
