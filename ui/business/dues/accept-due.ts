// Accepting a due from the dashboard's widget or the dues page: the confirmation, the one
// settling call with the signed-in operator, and the page's message. Each page reloads its own
// list afterwards.
import { ElMessage } from 'element-plus'
import { acceptDue, askThenSettle, type AcceptDueQuestion } from '@/cases'
import { moneyText } from '../../core/lists/list-kit'
import { receiver, type Operator } from './dues'

export interface AcceptDueTexts extends AcceptDueQuestion {
  remaining: (symbol: string, due: number) => string
  cleared: string
  // The console line of a failure; none where the page shows nothing.
  failure: string
}

export const DASHBOARD_ACCEPT: AcceptDueTexts = {
  title: 'Receive Due Payment',
  question: 'Confirm receiving the remaining due payment for this case?',
  confirm: 'Yes, Confirm',
  cancel: 'Cancel',
  remaining: (symbol, due) => `Remaining due is ${moneyText(symbol, due, 'twoDecimals')}`,
  cleared: 'Due payment cleared completely',
  failure: 'Error accepting due payment from the dashboard:',
}

export const DUES_PAGE_ACCEPT: AcceptDueTexts = {
  title: 'Confirm Payment',
  question: 'Did you receive the outstanding due payment?',
  confirm: 'Yes, Accept Payment',
  cancel: 'Cancel',
  remaining: (symbol, due) => `Due amount remaining is ${symbol} ${due}`,
  cleared: 'No due amount remaining. Account cleared!',
  failure: 'Error accepting due payment:',
}

// Asks (naming the case and `amount`, as the page shows it), settles and tells; true when the
// case was settled (the caller then reloads).
export async function acceptDueFlow(
  texts: AcceptDueTexts, caseId: number, amount: string, user: Operator | null | undefined, symbol: string,
): Promise<boolean> {
  const { userId, name } = receiver(user)
  const settled = await askThenSettle(texts, { caseNumber: caseId, amount }, () => acceptDue(caseId, userId, name))
  if (!settled.asked) return false
  if ('error' in settled) {
    console.error(texts.failure, settled.error)
    return false
  }
  const { remainingDue } = settled.value
  if (remainingDue > 0) ElMessage.info(texts.remaining(symbol, remainingDue))
  else ElMessage.success(texts.cleared)
  return true
}
