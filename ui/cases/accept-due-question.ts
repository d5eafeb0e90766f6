// The accept-due question of every page that settles a due: the page's own title, question and
// buttons, the question naming the case and the amount. The settlement runs while the dialog
// stays open with a spinner on its confirm button; neither a second press nor closing does
// anything until it is done, so no click can land on a list redrawn under the dialog.
import { ElMessageBox } from 'element-plus'

export interface AcceptDueQuestion {
  title: string
  question: string
  confirm: string
  cancel: string
}

export type Settled<T> = { asked: false } | { asked: true; value: T } | { asked: true; error: unknown }

// "Did you receive the outstanding due payment? Case #12, ₹ 450"
export function acceptDueLine(question: string, caseNumber: number | string, amount: string): string {
  return `${question} Case #${caseNumber}, ${amount}`
}

export async function askThenSettle<T>(
  texts: AcceptDueQuestion,
  about: { caseNumber: number | string; amount: string },
  settle: () => Promise<T>,
): Promise<Settled<T>> {
  let outcome: Settled<T> = { asked: false }
  let settling = false
  try {
    await ElMessageBox.confirm(acceptDueLine(texts.question, about.caseNumber, about.amount), texts.title, {
      type: 'warning',
      confirmButtonText: texts.confirm,
      cancelButtonText: texts.cancel,
      beforeClose(action, box, done) {
        if (settling) return
        if (action !== 'confirm') return done()
        settling = true
        box.confirmButtonLoading = true
        box.showCancelButton = false
        settle()
          .then((value) => (outcome = { asked: true, value }), (error: unknown) => (outcome = { asked: true, error }))
          .finally(() => {
            settling = false
            box.confirmButtonLoading = false
            done()
          })
      },
    })
  } catch {
    // Cancelled, or closed before the settlement began.
  }
  return outcome
}
