// Page start-up: registrations first, then the database, and only then the application.
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import dayjs from 'dayjs'
import 'dayjs/locale/en-in'
import { installSignInKit } from '../core/ui-kit'
import '../assets/styles/fonts.css'
import App from './App.vue'
import FontAwesomeIcon from '../core/icons/FontAwesomeIcon.vue'
import MenuIcon from '../core/icons/MenuIcon.vue'
import { createAppRouter } from './router'
import { eventBus } from '../core/services/event-bus'
import { printDirective } from '../core/print-directive'
import { registerMethodSets } from './method-sets'
import { handAreasToCore } from './areas'
import { warmDatabase } from '../core/db'
import { databaseFailureCause, showDatabaseFailurePage, showStartingPage } from '../core/bootstrap-failure'

dayjs.locale('en-in')
handAreasToCore()

const app = createApp(App)

app.component('font-awesome-icon', FontAwesomeIcon)
app.component('menu-icon', MenuIcon)

app.use(createAppRouter())
installSignInKit(app)

app.config.globalProperties.$dayjs = dayjs
app.config.globalProperties.$bus = eventBus

app.use(createPinia())
app.directive('print', printDirective)
registerMethodSets(app)

const root = document.getElementById('app') as HTMLElement
showStartingPage(root)
warmDatabase().then(
  () => {
    console.log('[Bootstrap] Database warmup completed')
    app.mount('#app')
  },
  (error: unknown) => {
    console.error('[Bootstrap] ⚠️ DATABASE WARMUP FAILED - tables may show no data:', error instanceof Error ? error.message : error)
    console.error('[Bootstrap] The reason is in the program log: the logs folder of com.ostrel.quarvel under the local application data.')
    showDatabaseFailurePage(root, undefined, databaseFailureCause(error))
  },
)
