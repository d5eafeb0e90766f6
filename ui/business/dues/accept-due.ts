// Accepting a due from the dashboard's widget or the dues page: the confirmation, the one
// settling call with the signed-in operator, and the page's message. Each page reloads its own
// list afterwards.
import { ElMessage, ElMessageBox } from 'element-plus'
import { acceptDue } from '@/cases'
import { twoDecimalAmount } from '../../core/lists/list-kit'
import { receiver, type Operator } from './dues'

export interface AcceptDueTexts {
  title: string
  question: string
  confirm: string
  remaining: (symbol: string, due: number) => string
  cleared: string
  // The console line of a failure; none where the page shows nothing.
  failure: string
}

export const DASHBOARD_ACCEPT: AcceptDueTexts = {
  title: 'Receive Due Payment',
  question: 'Confirm receiving the remaining due payment for this case?',
  confirm: 'Yes, Confirm',
  remaining: (symbol, due) => `Remaining due is ${symbol} ${twoDecimalAmount(due)}`,
  cleared: 'Due payment cleared completely',
  failure: 'Error accepting due payment from the dashboard:',
}

export const DUES_PAGE_ACCEPT: AcceptDueTexts = {
  title: 'Confirm Payment',
  question: 'Did you receive the outstanding due payment?',
  confirm: 'Yes, Accept Payment',
  remaining: (symbol, due) => `Due amount remaining is ${symbol} ${due}`,
  cleared: 'No due amount remaining. Account cleared!',
  failure: 'Error accepting due payment:',
}

// Asks, settles and tells; true when the case was settled (the caller then reloads).
export async function acceptDueFlow(texts: AcceptDueTexts, caseId: number, user: Operator | null | undefined, symbol: string): Promise<boolean> {
  try {
    await ElMessageBox.confirm(texts.question, texts.title, { type: 'warning', confirmButtonText: texts.confirm, cancelButtonText: 'Cancel' })
  } catch {
    return false
  }
  const { userId, name } = receiver(user)
  try {
    const { remainingDue } = await acceptDue(caseId, userId, name)
    if (remainingDue > 0) ElMessage.info(texts.remaining(symbol, remainingDue))
    else ElMessage.success(texts.cleared)
    return true
  } catch (error) {
    console.error(texts.failure, error)
    return false
  }
}
