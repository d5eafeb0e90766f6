// The failure page shown instead of the application when its database cannot be prepared. (The
// loading state while it is prepared stands in index.html, so it shows from the first frame.)
import { escapeHtml } from './common/escape-html'

// What stopped the open, when it is a cause the user can act on (a read-only data folder).
export function databaseFailureCause(error: unknown): string | null {
  const text = error instanceof Error ? error.message : String(error)
  return text.startsWith('The data folder ') ? text : null
}

// The page's advice when no cause is known: the usual one is another window holding the file.
// A known cause (a read-only folder) is told instead, as closing windows would not help.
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
