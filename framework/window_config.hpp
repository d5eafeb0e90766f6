#pragma once
// How a window is opened; the application configuration lists one per window.
#include <string>

namespace fw {

struct WindowConfig {
  std::string label;
  std::string title;
  std::string url;  // relative to the program's own origin
  int width = 800;
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool devtools = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
};

}  // namespace fw
