// The page shown instead of the application when the database cannot be prepared.
export function showDatabaseFailurePage(root: HTMLElement, reload: () => void = () => window.location.reload()): void {
  root.innerHTML = `
    <div style="min-height:100vh;display:flex;align-items:center;justify-content:center;padding:24px;box-sizing:border-box;background:#f5f7fa;font-family:Arial,sans-serif;">
      <div style="max-width:520px;padding:28px;background:#fff;border:1px solid #dcdfe6;border-radius:10px;box-shadow:0 6px 20px rgba(0,0,0,0.08);text-align:center;">
        <h1 style="margin:0 0 12px;font-size:22px;color:#303133;">Database could not be prepared</h1>
        <p style="margin:0 0 20px;line-height:1.5;color:#606266;">Quarvel could not initialize its local database. Close any other Quarvel windows, then try again.</p>
        <button id="retry-database-bootstrap" type="button" style="padding:10px 18px;border:none;border-radius:6px;background:#409eff;color:#fff;font-size:14px;cursor:pointer;">Try again</button>
      </div>
    </div>`
  root.querySelector('#retry-database-bootstrap')?.addEventListener('click', () => reload())
}
