// Accepting a due from the dashboard's widget or the dues page: the confirmation, the one
// settling call with the signed-in operator, and the page's message. Each page reloads its own
// list afterwards.
import { ElMessage } from 'element-plus'
import { acceptDue, askThenSettle, DueChangedError, type AcceptDueQuestion } from '@/cases'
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

// Asks (naming the case and its due, `shown` as the page shows it), settles exactly that due
// and tells; true when the caller should reload: the case was settled, or its due had changed
// (the message says so and the list shows the new due).
export async function acceptDueFlow(
  texts: AcceptDueTexts, caseId: number, due: number, shown: string, user: Operator | null | undefined, symbol: string,
): Promise<boolean> {
  const { userId, name } = receiver(user)
  const settled = await askThenSettle(texts, { caseNumber: caseId, amount: shown }, () => acceptDue(caseId, due, userId, name))
  if (!settled.asked) return false
  if ('error' in settled) {
    if (settled.error instanceof DueChangedError) {
      ElMessage.error(settled.error.message)
      return true
    }
    console.error(texts.failure, settled.error)
    return false
  }
  const { remainingDue } = settled.value
  if (remainingDue > 0) ElMessage.info(texts.remaining(symbol, remainingDue))
  else ElMessage.success(texts.cleared)
  return true
}
