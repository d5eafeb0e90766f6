// The failure page shown instead of the application when its database cannot be prepared. (The
// loading state while it is prepared stands in index.html, so it shows from the first frame.)
import { escapeHtml } from './common/escape-html'
import { failureCause, failureText } from './db/failures'

// What stopped the open, in words, with what to do, when it is a cause the user can act on (a
// read-only folder, a full disk, a file that is no database of this program, another window).
export function databaseFailureCause(error: unknown): string | null {
  const cause = failureCause(error)
  if (!cause) return null
  const folder = /^The data folder (.+?) is read-only/.exec(failureText(error))?.[1]
  const happened = folder ? `The data folder ${folder} is read-only.` : cause.happened
  return `${happened} ${cause.remedy}`
}

// The page's advice when no cause is known: the usual one is another window holding the file.
// A known cause is told instead with its own remedy.
const ADVICE = ' Close any other Quarvel windows, then try again.'

export function showDatabaseFailurePage(root: HTMLElement, reload: () => void = () => window.location.reload(), cause: string | null = null): void {
  root.innerHTML = `
    <div style="min-height:100vh;display:flex;align-items:center;justify-content:center;padding:24px;box-sizing:border-box;background:#f5f7fa;font-family:Arial,sans-serif;">
      <div style="max-width:520px;padding:28px;background:#fff;border:1px solid #dcdfe6;border-radius:10px;box-shadow:0 6px 20px rgba(0,0,0,0.08);text-align:center;">
        <h1 style="margin:0 0 12px;font-size:22px;color:#303133;">Database could not be prepared</h1>
        <p style="margin:0 0 20px;line-height:1.5;color:#606266;">Quarvel could not initialize its local database.${cause ? '' : ADVICE}</p>
        ${cause ? `<p data-test="database-failure-cause" style="margin:0 0 20px;line-height:1.5;color:#f56c6c;">${escapeHtml(cause)}</p>` : ''}
        <button id="retry-database-bootstrap" type="button" style="padding:10px 18px;border:none;border-radius:6px;background:#409eff;color:#fff;font-size:14px;cursor:pointer;">Try again</button>
      </div>
    </div>`
  root.querySelector('#retry-database-bootstrap')?.addEventListener('click', () => reload())
}
