#pragma once
// The desktop transport: GTK windows with a WebKitGTK view showing the page from the
// program's own scheme, page calls through a replying script message handler.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge.hpp"
#include "events.hpp"
#include "page_assets.hpp"
#include "page_painting.hpp"
#include "window_config.hpp"

namespace fw {

// The name under which the page posts its calls: window.webkit.messageHandlers.ostrel.
inline constexpr const char* kMessageHandlerName = "ostrel";

struct DesktopOptions {
  // The page is served from "<scheme>://localhost". Browser storage belongs to that
  // origin: the program keeps its scheme across versions.
  std::string scheme;
  std::vector<WindowConfig> windows;
  // Where the web view keeps cookies, local storage and caches between runs.
  std::filesystem::path website_data_dir;
  std::filesystem::path website_cache_dir;
  AssetHandler assets;
  std::vector<unsigned char> icon_rgba;  // square, 8-bit RGBA; empty for none
  int icon_size = 0;
  // Runs once the windows exist; an error text ends the program.
  std::function<std::optional<std::string>()> setup;
  // Shown over each window from its first frame until its first page has loaded (the web
  // view's own process may take seconds to start); empty for none.
  std::string loading_text;
};

// One open window; handles are valid until its "destroy" signal.
struct WebWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Closes the window without asking the page (main thread).
  void destroy();
};

// The open windows; main thread only.
WebWindow* find_window(const std::string& label);
std::vector<WebWindow*> all_windows();

// Opens the windows, runs setup, then the main loop until the last window closes or
// request_exit. Returns the exit code; a display that cannot be opened or a failed
// setup print one line on standard error and return 101.
int run_desktop(const DesktopOptions& options, Bridge& bridge, Emitter& emitter);


// With OSTREL_START_TIMING set, writes "start <ms since exec> <step>" to standard error, so a
// start can be split into its steps; otherwise does nothing.
void note_start_step(const std::string& step);

}  // namespace fw
