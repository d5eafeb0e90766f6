// What the native side's state means for the user when no page asks about it: a log file the
// program cannot keep, a page host that is gone. Each is shown once and stays until closed.
import { ElMessage } from 'element-plus'
import { CONNECTION_LOST, onConnectionLost } from './bridge'

function notice(type: 'warning' | 'error', message: string, name: string): void {
  ElMessage({ type, message, duration: 0, showClose: true, customClass: `native-notice-${name}` })
}

// The log service's page script names the reason when its log goes to standard error only.
export function showLogProblem(): void {
  const problem = window.__ostrelLogProblem
  if (typeof problem === 'string' && problem) notice('warning', problem, 'log')
}

export function showConnectionLoss(): void {
  let shown = false
  onConnectionLost(() => {
    if (shown) return
    shown = true
    notice('error', CONNECTION_LOST, 'connection')
  })
}
