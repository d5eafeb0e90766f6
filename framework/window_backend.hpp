#pragma once
// What the window and dialog services need of the windowing system, in plain values, so
// that they hold the command logic (answers, scaling, defaults) and one backend holds
// every toolkit call. The program's backend is GTK (window_backend_gtk.cpp). Every call
// is made on the main thread (fw::run_on_main).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fw {

// Logical pixels, as the toolkit counts them; the services scale them for the page.
struct Point {
  int x = 0, y = 0;
};
struct Size {
  int width = 0, height = 0;
};
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Monitor {
  std::optional<std::string> name;  // the model, when the display names it
  Rect geometry;
  int scale_factor = 1;
};

struct WindowFlags {
  bool maximized = false, minimized = false, fullscreen = false, always_on_top = false;
  bool focused = false, visible = false, decorated = false, enabled = false, closable = false,
       resizable = false;
};

// One open window; valid until the next return to the main loop.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual std::string label() const = 0;
  virtual std::string title() const = 0;
  virtual int scale_factor() const = 0;
  virtual Size inner_size() const = 0;  // the content, without the decorations
  virtual Point inner_position() const = 0;
  virtual Rect outer_frame() const = 0;  // with the decorations; all zero while not on screen
  virtual WindowFlags flags() const = 0;
  virtual std::optional<Monitor> current_monitor() const = 0;
  virtual void set_maximized(bool maximized) = 0;
  virtual void present() = 0;
  // Closes the window without asking the page.
  virtual void destroy() = 0;
};

enum class MessageKind { info, warning, error };

// A message box with one button (ok) or two (ok and cancel). The ok button is the
// default; roles tell the toolkit which is which.
struct MessageBox {
  enum class Buttons { ok, ok_cancel, yes_no };
  std::string parent;  // window label; none with that label: no parent
  std::string text;
  std::string title;  // empty: none
  MessageKind kind = MessageKind::info;
  Buttons buttons = Buttons::ok;
  std::string ok_label, cancel_label;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileChooser {
  enum class Mode { open, open_folder, save };
  std::string parent;
  std::optional<std::string> title;
  Mode mode = Mode::open;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> folder;    // shown first
  std::optional<std::string> name;                // save: the name typed in for the user
  std::optional<std::filesystem::path> selected;  // open: the file selected at first
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // The window with this label, or nullptr.
  virtual std::unique_ptr<NativeWindow> find(const std::string& label) = 0;
  virtual std::vector<std::string> labels() = 0;

  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Monitor> monitor_at(Point point) = 0;
  virtual std::optional<Point> pointer_position() = 0;
  virtual bool prefers_dark_theme() = 0;
  // Whether there is a display to show dialogs on (a page host may run without one).
  virtual bool has_display() = 0;

  // The dialogs are shown and return at once; done runs once when the dialog closes, with
  // whether ok was pressed, or the picked paths (nullopt when cancelled). A dialog that goes
  // with its window answers as cancelled. done runs inside the toolkit's signal and must
  // not throw.
  virtual void show_message(const MessageBox& box, std::function<void(bool ok)> done) = 0;
  virtual void show_file_chooser(const FileChooser& chooser,
                                 std::function<void(std::optional<std::vector<std::string>> picked)> done) = 0;
};

// GTK: the windows of fw::run_desktop and GTK dialogs.
WindowBackend& gtk_window_backend();

}  // namespace fw
