/*
 * Builds the JavaScript that links a page to the native side. The dialog and opener scripts each
 * carry the same prelude, whose guard lets both run in one page, in either order. Its invoke
 * function looks up the message handler at each call, so calls made after the top-frame script has
 * run go through that script's wrapper and carry the frame secret. Where there is no handler, it
 * posts to /invoke and turns an answer without ok into a rejected promise.
 */
#include "page_scripts.hpp"

namespace fw {

namespace {

// Defines window.__ostrelInvoke once; both scripts start with it.
const char* const kInvokePrelude = R"JS(
(function () {
  if (window.__ostrelInvoke) return;
  window.__ostrelInvoke = function (cmd, args) {
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ostrel;
    // The window answers with the value's JSON text.
    if (handler) return handler.postMessage({ cmd: cmd, args: args || {} }).then(JSON.parse);
    var token = new URLSearchParams(window.location.search).get('token') ||
      window.sessionStorage.getItem('ostrel.pagehost.token') || '';
    return fetch('/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Ostrel-Token': token },
      body: JSON.stringify({ cmd: cmd, args: args || {} })
    }).then(function (response) { return response.json(); }).then(function (answer) {
      if (answer.ok) return answer.value === undefined ? null : answer.value;
      throw new Error(answer.error);
    });
  };
})();
)JS";

// A caller must await confirm: the promise itself is truthy, so a plain if (confirm(...)) would
// always take the yes branch.
const char* const kDialogScript = R"JS(
(function () {
  window.alert = function (message) {
    window.__ostrelInvoke('plugin:dialog|message', { message: String(message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return window.__ostrelInvoke('plugin:dialog|confirm', { message: String(message) });
  };
})();
)JS";

// The listener sits on window in the bubbling phase, so handlers nearer the link run first and can
// cancel the click. composedPath also finds a link inside an open shadow root, where the event's
// target would be the host element. A link to the page's own origin is left to the web view.
const char* const kOpenerScript = R"JS(
(function () {
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath();
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') { link = node; break; }
    }
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(link.href); } catch (e) { return; }
    if (url.origin === window.location.origin || schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    window.__ostrelInvoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();
)JS";

// Bound at document start, before any script of the page can replace what it uses; the
// secret is a value of the outer function only, so the handler's own text never shows it.
const char* const kTopFrameBridge = R"JS(
(function (frame) {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ostrel;
  if (!handler) return;
  var send = Function.prototype.call.bind(handler.postMessage, handler);
  Object.defineProperty(handler, 'postMessage', {
    value: function postMessage(call) { return send({ frame: frame, call: call }); }
  });
})()JS";

}  // namespace

std::string dialog_page_script() { return std::string(kInvokePrelude) + kDialogScript; }

std::string opener_page_script() { return std::string(kInvokePrelude) + kOpenerScript; }

// The template stops right after the opening parenthesis of its call, and the quoted secret and
// ");" complete it. The secret goes in unescaped, so it must hold no quote, backslash or line
// break.
std::string top_frame_bridge_script(const std::string& secret) {
  return std::string(kTopFrameBridge) + "'" + secret + "');\n";
}

}  // namespace fw
