// Page start-up: libraries, router and store, then the application on #app.
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { createRouter, createWebHashHistory } from 'vue-router'
import ElementPlus from 'element-plus'
import * as ElementPlusIcons from '@element-plus/icons-vue'
import dayjs from 'dayjs'
import 'dayjs/locale/en-in'
import 'element-plus/dist/index.css'
import '../assets/styles/fonts.css'
import App from './App.vue'
import StartPage from './start/StartPage.vue'

dayjs.locale('en-in')

const router = createRouter({
  history: createWebHashHistory(),
  routes: [{ path: '/', name: 'Start', component: StartPage }],
})

const app = createApp(App)
for (const [name, component] of Object.entries(ElementPlusIcons)) app.component(name, component)
app.use(router)
app.use(ElementPlus)
app.use(createPinia())
app.mount('#app')
