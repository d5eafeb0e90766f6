#include "page_templates.hpp"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string_view>

#include "request_values.hpp"

namespace shell::pdf {

namespace {

// Markers of the template text: {{name}}. Only the template is scanned for them.
constexpr std::string_view kPageStart = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="UTF-8">
{{policy}}
<title>Lab Report PDF</title>
<style>
@page { size: A4 portrait; margin: 0; }
*, *::before, *::after {
  box-sizing: border-box !important;
  -webkit-print-color-adjust: exact !important;
  print-color-adjust: exact !important;
  color-adjust: exact !important;
}
html, body { width: 100%; max-width: 210mm; height: auto; margin: 0; padding: 0; }
)";

constexpr std::string_view kBackgroundLayer = R"(body::before {
  content: "";
  position: fixed;
  top: 0;
  left: 0;
  right: 0;
  bottom: 0;
  z-index: -1;
  {{background}}
}
.page-table { width: 100%; border-collapse: collapse; table-layout: fixed; }
thead { display: table-header-group; }
tfoot { display: table-footer-group; }
)";

constexpr std::string_view kCentredH6 = R"(h6[style*="text-align: center"] {
  font-size: 11.5pt !important;
  font-weight: 700 !important;
  margin-top: 4px !important;
  margin-bottom: 4px !important;
  line-height: 1.25 !important;
}
)";

constexpr std::string_view kSignatureTable = R"(.page-content table.pdf-signature-table,
.page-content table.pdf-signature-table th,
.page-content table.pdf-signature-table td { border: none !important; }
.page-content table.pdf-signature-table td,
.page-content table.pdf-signature-table th { padding: 0 !important; }
.page-content table.pdf-signature-table td:first-child,
.page-content table.pdf-signature-table th:first-child { text-align: left !important; }
.page-content table.pdf-signature-table td:last-child,
.page-content table.pdf-signature-table th:last-child,
.page-content table.pdf-signature-table td:last-child *,
.page-content table.pdf-signature-table th:last-child * { text-align: right !important; }
.page-content table.pdf-signature-table td:last-child img,
.page-content table.pdf-signature-table th:last-child img {
  display: block !important;
  margin-left: auto !important;
  margin-right: 0 !important;
}
.page-content table td.no-right-border,
.page-content table th.no-right-border { border-right: none !important; }
.page-content table td.no-left-border,
.page-content table th.no-left-border { border-left: none !important; }
)";

constexpr std::string_view kPageEnd = R"(</style>
</head>
<body>
<table class="page-table">
<thead><tr><td><div class="page-header">{{header}}</div></td></tr></thead>
<tfoot><tr><td><div class="page-footer">{{footer}}</div></td></tr></tfoot>
<tbody><tr><td><div class="page-content"><div class="main-content-inner">{{content}}</div></div></td></tr></tbody>
</table>
{{script}}
</body>
</html>
)";

constexpr std::string_view kLabReportStyles = R"(body { font-family: Arial, sans-serif; font-size: 10pt; line-height: 1.3; }
{{h6}}{{layer}}td { padding: 0; vertical-align: top; }
.page-header { padding-top: {{header_mm}}mm; padding-left: 10mm; padding-right: 10mm; padding-bottom: 2mm; }
.page-footer { padding-bottom: {{footer_mm}}mm; padding-left: 10mm; padding-right: 10mm; font-size: 9pt; }
.page-content { padding: 0 10mm 0 10mm; font-size: 9pt; }
.main-content-inner { page-break-inside: auto; }
.page-content table {
  width: 100% !important;
  border-collapse: collapse !important;
  table-layout: fixed !important;
  border: 1px solid #cbd5e1 !important;
  font-size: 11px !important;
  margin: 2px 0 4px 0 !important;
}
.page-content table,
.page-content table thead,
.page-content table tbody,
.page-content table tfoot,
.page-content table tr,
.page-content table th,
.page-content table td { height: auto !important; min-height: 0 !important; max-height: none !important; }
.page-content table tr { page-break-inside: avoid !important; break-inside: avoid !important; }
.page-content table tr[style*="height"],
.page-content table th[style*="height"],
.page-content table td[style*="height"] { height: auto !important; min-height: 0 !important; max-height: none !important; }
.page-content table th,
.page-content table td {
  border: 1px solid #cbd5e1 !important;
  padding: 2px 6px !important;
  font-size: 11px !important;
  line-height: 1.25 !important;
  color: #0f172a !important;
  white-space: normal !important;
  overflow-wrap: anywhere !important;
  word-break: break-word !important;
  vertical-align: middle !important;
}
.page-content .report-table-header th,
.page-content .report-table-header td {
  background-color: #f1f5f9 !important;
  color: #0f172a !important;
  font-weight: 700 !important;
  border-bottom: 1.5px solid #94a3b8 !important;
  letter-spacing: 0.3px !important;
}
.page-content .abnormal-value,
.page-content .abnormal-flag { font-weight: 700 !important; color: #000000 !important; }
.page-content .report-package-title {
  font-size: 13.5px !important;
  margin: 0 !important;
  padding: 0 0 3px 0 !important;
  border-bottom: 1.5px solid #64748b !important;
  color: #0f172a !important;
  letter-spacing: 0.4px !important;
  line-height: 1.2 !important;
  text-align: center !important;
  text-transform: uppercase !important;
}
.page-content .report-category-title {
  font-size: 12.5px !important;
  margin: 0 !important;
  padding: 0 0 2px 0 !important;
  border-bottom: 1px solid #94a3b8 !important;
  color: #0f172a !important;
  letter-spacing: 0.3px !important;
  line-height: 1.2 !important;
  text-align: left !important;
}
.page-content .panel-title {
  font-size: 12.5px !important;
  margin: 0 !important;
  padding: 0 0 2px 0 !important;
  border-left: none !important;
  border-bottom: 1px solid #94a3b8 !important;
  color: #0f172a !important;
  line-height: 1.2 !important;
  text-align: left !important;
}
.page-content .report-test-title { font-size: 12px !important; line-height: 1.2 !important; }
.page-content .report-group-title { font-size: 12px !important; }
.page-content .report-package-header,
.page-content .report-category-header,
.page-content .panel-header-row { margin-top: 0 !important; margin-bottom: 4px !important; }
.page-content .report-package-header:not(:first-child) { margin-top: 6px !important; }
.page-content .report-category-under-package { margin-top: 1px !important; }
{{signature}}.page-content table p,
.page-content table div,
.page-content table span {
  height: auto !important;
  min-height: 0 !important;
  max-height: none !important;
  box-sizing: border-box !important;
}
.hide-on-print { display: none !important; }
.report-category-section, .test-block { page-break-inside: auto !important; break-inside: auto !important; }
.avoid-break { page-break-inside: avoid; break-inside: avoid; }
.pdf-sign-left { text-align: left; font-size: 11pt; line-height: 1.3; }
.pdf-sign-right { text-align: right; font-size: 11pt; line-height: 1.3; }
)";

constexpr std::string_view kTemplateReportStyles = R"(body { font-family: Arial, sans-serif; font-size: 10pt; line-height: 1.4; }
{{layer}}.page-table td { padding: 0; vertical-align: top; border: none; }
.page-header { padding-top: {{header_mm}}mm; padding-left: 15mm; padding-right: 15mm; padding-bottom: 5mm; }
.page-footer { padding-bottom: {{footer_mm}}mm; padding-left: 15mm; padding-right: 15mm; padding-top: 3mm; font-size: 9pt; }
.page-content { padding: 3mm 15mm 5mm 15mm; }
.main-content-inner { page-break-inside: auto; }
h2, h3, h4 { margin: 10px 0 6px 0; page-break-after: avoid; }
h2 { font-size: 12pt; font-weight: bold; }
h3 { font-size: 11pt; font-weight: bold; }
{{h6}}p { margin: 5px 0; }
strong { font-weight: bold; }
.page-content table {
  width: 100% !important;
  border-collapse: collapse !important;
  margin: 8px 0 !important;
  page-break-inside: auto !important;
  font-size: 9pt !important;
  table-layout: auto !important;
  border: 1px solid #000 !important;
}
.page-content table th,
.page-content table td {
  border: 1px solid #000 !important;
  padding: 5px 8px !important;
  text-align: left !important;
  vertical-align: top !important;
  height: auto !important;
  min-height: 0 !important;
  max-height: none !important;
  line-height: 1.35 !important;
  white-space: normal !important;
  word-wrap: break-word !important;
  overflow-wrap: break-word !important;
  word-break: break-word !important;
  hyphens: auto !important;
}
{{signature}}.page-content table th {
  background-color: #e0e0e0 !important;
  font-weight: bold !important;
  text-align: center !important;
  white-space: normal !important;
  min-width: 60px !important;
}
.page-content table tr {
  height: auto !important;
  min-height: 0 !important;
  max-height: none !important;
  page-break-inside: avoid !important;
  break-inside: avoid !important;
}
.page-content table tr[style*="height"],
.page-content table th[style*="height"],
.page-content table td[style*="height"] { height: auto !important; min-height: 0 !important; max-height: none !important; }
.page-content table tbody,
.page-content table thead,
.page-content table tfoot { height: auto !important; }
.page-content table p,
.page-content table div,
.page-content table span {
  height: auto !important;
  min-height: 0 !important;
  max-height: none !important;
  box-sizing: border-box !important;
}
.page-content table p,
.page-content table div,
.page-content table span,
.page-content table li {
  margin-top: 0 !important;
  margin-bottom: 0 !important;
  padding-top: 0 !important;
  padding-bottom: 0 !important;
}
.page-content table ul,
.page-content table ol {
  margin-top: 0 !important;
  margin-bottom: 0 !important;
  padding-top: 0 !important;
  padding-bottom: 0 !important;
  padding-left: 18px !important;
}
.page-content table thead { display: table-header-group !important; }
.page-content table.two-column td:first-child { width: 45% !important; font-weight: 500; }
.page-content table.two-column td:last-child { width: 55% !important; }
.page-content table:not(.two-column) td { min-width: 70px !important; }
input[type="text"] {
  border: none !important;
  background: transparent !important;
  padding: 0 !important;
  font-family: inherit !important;
  font-size: inherit !important;
  color: inherit !important;
  outline: none !important;
  width: 100% !important;
}
textarea {
  border: 1px solid #000 !important;
  background: transparent !important;
  padding: 5px !important;
  font-family: inherit !important;
  font-size: inherit !important;
  color: inherit !important;
  outline: none !important;
  width: 100% !important;
  min-height: 40px;
  resize: none;
  white-space: pre-wrap;
}
.page-content table textarea { border: none !important; padding: 0 !important; }
ol, ul { margin: 6px 0 !important; padding-left: 20px !important; }
li { margin: 3px 0 !important; line-height: 1.5 !important; }
.page-break { page-break-before: always; }
.report-category-section, .test-block { page-break-inside: auto !important; break-inside: auto !important; }
.avoid-break { page-break-inside: avoid; break-inside: avoid; }
.pdf-sign-left { text-align: left; font-size: 10pt; }
.pdf-sign-right { text-align: right; font-size: 11pt; line-height: 1.3; }
.hide-on-print { display: none !important; }
* { max-width: 100%; }
.main-content-inner > * { margin-bottom: 8px; }
.main-content-inner > h2,
.main-content-inner > h3 { margin-top: 12px; margin-bottom: 6px; }
img[alt="barcode"] { max-width: 180px; height: auto; display: block; margin: 5px auto; }
)";

// Runs a few times while the page settles; every step reaches the same state again.
constexpr std::string_view kCleanupScript = R"(<script nonce="{{nonce}}">
(function () {
  var tableParts = '.page-content table, .page-content thead, .page-content tbody, .page-content tfoot, ' +
    '.page-content tr, .page-content th, .page-content td, .page-content table *';
  var droppedAttributes = ['height', 'data-mce-style', 'border', 'cellspacing', 'cellpadding'];
  var droppedStyles = ['height', 'min-height', 'max-height', 'line-height', 'margin-top', 'margin-bottom',
    'padding-top', 'padding-bottom', 'mso-height-source', 'mso-height-alt', 'mso-line-height-rule',
    'mso-line-height-alt', 'mso-margin-top-alt', 'mso-margin-bottom-alt', 'mso-padding-top-alt',
    'mso-padding-bottom-alt', 'border', 'border-top', 'border-right', 'border-bottom', 'border-left',
    'border-collapse', 'mso-border-alt'];
  var signatureWords = /signature|signed by|doctor|dr\./i;

  function isSignatureTable(table, isLast) {
    if (table.classList.contains('signature-table')) return true;
    if (!isLast) return false;
    var cells = table.querySelectorAll('td, th').length;
    var rows = table.querySelectorAll('tr').length;
    var signed = table.querySelector('img') !== null || signatureWords.test((table.textContent || '').trim());
    return cells >= 2 && cells <= 8 && rows <= 4 && signed;
  }

  function cleanTableLayout() {
    try {
      document.querySelectorAll('.page-content style').forEach(function (el) { el.remove(); });
      var tables = document.querySelectorAll('.page-content table');
      tables.forEach(function (table, i) {
        if (isSignatureTable(table, i === tables.length - 1)) table.classList.add('pdf-signature-table');
      });
      document.querySelectorAll(tableParts).forEach(function (el) {
        droppedAttributes.forEach(function (name) { el.removeAttribute(name); });
        droppedStyles.forEach(function (name) { el.style.removeProperty(name); });
      });
      document.querySelectorAll('.page-content table p, .page-content table div, ' +
          '.page-content table span, .page-content table li').forEach(function (el) {
        el.style.marginTop = '0';
        el.style.marginBottom = '0';
        el.style.paddingTop = '0';
        el.style.paddingBottom = '0';
      });
    } catch (e) {
      // a run that fails changes nothing further; the next run tries again
    }
  }

  if (document.readyState !== 'loading') cleanTableLayout();
  else document.addEventListener('DOMContentLoaded', cleanTableLayout);
  window.addEventListener('load', cleanTableLayout);
  setTimeout(cleanTableLayout, 30);
  setTimeout(cleanTableLayout, 180);
})();
</script>)";

// The text as the inside of a CSS string in a <style> element: it stays one value and
// can neither end the string nor the element.
std::string css_string_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '<' || c == '>' || c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%x ", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string background_declarations(const std::string& url) {
  if (url.empty()) return "background: none;";
  return "background-image: url(\"" + css_string_text(url) +
         "\");\n  background-size: cover;\n  background-position: center;\n  background-repeat: no-repeat;";
}

// The page's own policy: its one script (by the nonce of this page) runs, nothing in the
// report's markup does, and it loads images and fonts only from itself and data: addresses.
std::string content_policy(const std::string& nonce) {
  return "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'nonce-" + nonce +
         "'; style-src 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; base-uri 'none'; "
         "form-action 'none'\">";
}

std::string random_nonce() {
  std::random_device random;
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
  return text;
}

// Appends a piece of template text to out with each {{name}} marker replaced. Markers
// name either another piece of template text (expanded the same way) or a value of the
// request, which is inserted as it is and never scanned again.
void expand(std::string& out, std::string_view text, const PageFill& fill, const std::string& nonce) {
  size_t pos = 0;
  while (true) {
    const size_t open = text.find("{{", pos);
    if (open == std::string_view::npos) break;
    const size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) throw std::logic_error("unclosed page template marker");
    out.append(text.substr(pos, open - pos));
    const std::string_view name = text.substr(open + 2, close - open - 2);
    if (name == "layer") expand(out, kBackgroundLayer, fill, nonce);
    else if (name == "h6") out += kCentredH6;
    else if (name == "signature") out += kSignatureTable;
    else if (name == "background") out += background_declarations(fill.background_url);
    else if (name == "header_mm") out += height_text(fill.header_mm);
    else if (name == "footer_mm") out += height_text(fill.footer_mm);
    else if (name == "header") out += fill.header_html;
    else if (name == "footer") out += fill.footer_html;
    else if (name == "content") out += fill.content_html;
    else if (name == "script") expand(out, kCleanupScript, fill, nonce);
    else if (name == "policy") out += content_policy(nonce);
    else if (name == "nonce") out += nonce;
    else throw std::logic_error("unknown page template marker");
    pos = close + 2;
  }
  out.append(text.substr(pos));
}

}  // namespace

std::string fill_page_template(PageTemplate kind, const PageFill& fill) {
  std::string page;
  page.reserve(fill.content_html.size() + fill.header_html.size() + fill.footer_html.size() +
               fill.background_url.size() + 16384);
  const std::string nonce = random_nonce();
  expand(page, kPageStart, fill, nonce);
  expand(page, kind == PageTemplate::LabReport ? kLabReportStyles : kTemplateReportStyles, fill, nonce);
  expand(page, kPageEnd, fill, nonce);
  return page;
}

}  // namespace shell::pdf
