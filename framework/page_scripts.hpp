#pragma once
// Scripts the dialog and opener services place in the page, run before the page's own
// code. They call the bridge directly (message handler in the window, POST /invoke in
// the page host), so they do not depend on the page's bundle.
#include <string>

namespace fw {

// window.alert -> "plugin:dialog|message" (returns at once);
// window.confirm -> "plugin:dialog|confirm" (returns a promise of the answer).
std::string dialog_page_script();

// Clicks on links that leave the page (target "_blank", or Ctrl/Shift held) with the
// schemes http, https, mailto and tel go to "plugin:opener|open_url".
std::string opener_page_script();

// The window's top frame only: its message handler sends each call as {frame, call}, with
// `frame` this secret, which stays in the script's closure. A sub-frame's own handler
// lacks it, and the window refuses its calls.
std::string top_frame_bridge_script(const std::string& secret);

}  // namespace fw
