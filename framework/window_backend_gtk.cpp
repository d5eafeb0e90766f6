// The window backend on GTK 3: the windows of run_desktop, the display's monitors and
// pointer, and GTK dialogs answered from their "response" signal (the main loop, and the
// page, go on while one is open).
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>

#include "window.hpp"
#include "window_backend.hpp"

namespace fw {

namespace {

// Translates GTK and GDK values into the plain structs of the backend interface, and shows dialogs
// without blocking the caller. A lookup by label wraps the window found by find_window in a thin
// object that asks GTK afresh on each call, so nothing about a window is cached here. Both kinds
// of dialog are built by their show method and handed to run_dialog, which limits their size,
// shows them and returns. The answer arrives later from the main loop, and until then the callback
// lives with the dialog's signal connection.
Rect rect_of(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

// A null monitor gives nullopt, so callers pass the result of a GDK lookup straight in without
// checking it first.
std::optional<Monitor> monitor_of(GdkMonitor* m) {
  if (!m) return std::nullopt;
  GdkRectangle r{};
  gdk_monitor_get_geometry(m, &r);
  const char* model = gdk_monitor_get_model(m);
  return Monitor{model ? std::optional<std::string>(model) : std::nullopt, rect_of(r), gdk_monitor_get_scale_factor(m)};
}

// Holds a reference to the WebWindow and does not own it, so an object of this class must not be
// used once that window is destroyed.
class GtkNativeWindow final : public NativeWindow {
 public:
  explicit GtkNativeWindow(WebWindow& w) : w_(w), widget_(GTK_WIDGET(w.window)) {}

  std::string label() const override { return w_.label; }
  std::string title() const override {
    const char* t = gtk_window_get_title(w_.window);
    // GTK returns null for a window with no title, and a std::string must not be built from a null
    // pointer.
    return t ? t : "";
  }
  int scale_factor() const override { return gtk_widget_get_scale_factor(widget_); }
  Size inner_size() const override {
    Size s;
    gtk_window_get_size(w_.window, &s.width, &s.height);
    return s;
  }
  Point inner_position() const override {
    Point p;
    // Without a GdkWindow the point keeps its zeros, so (0, 0) can also mean that the window is
    // not realized yet.
    if (GdkWindow* gdk = gdk_window()) gdk_window_get_origin(gdk, &p.x, &p.y);
    return p;
  }
  Rect outer_frame() const override {
    GdkRectangle r{};
    if (GdkWindow* gdk = gdk_window()) gdk_window_get_frame_extents(gdk, &r);
    return rect_of(r);
  }
  WindowFlags flags() const override {
    GdkWindow* gdk = gdk_window();
    // An unrealized window has no state bits, so minimized, fullscreen and always_on_top read
    // false. The other flags come from GTK itself and are meaningful even then.
    GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    WindowFlags f;
    f.maximized = gtk_window_is_maximized(w_.window);
    f.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    f.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    f.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
    f.focused = gtk_window_is_active(w_.window);
    f.visible = gtk_widget_get_visible(widget_);
    f.decorated = gtk_window_get_decorated(w_.window);
    f.enabled = gtk_widget_get_sensitive(widget_);
    f.closable = gtk_window_get_deletable(w_.window);
    f.resizable = gtk_window_get_resizable(w_.window);
    return f;
  }
  std::optional<Monitor> current_monitor() const override {
    GdkWindow* gdk = gdk_window();
    return gdk ? monitor_of(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk)) : std::nullopt;
  }
  void set_maximized(bool maximized) override {
    if (maximized) {
      gtk_window_maximize(w_.window);
    } else {
      gtk_window_unmaximize(w_.window);
    }
  }
  void present() override { gtk_window_present(w_.window); }
  void destroy() override { w_.destroy(); }

 private:
  // Null until GTK has realized the widget, so each caller has to handle that case.
  GdkWindow* gdk_window() const { return gtk_widget_get_window(widget_); }
  WebWindow& w_;
  GtkWidget* widget_;
};

// An unknown label gives null, which GTK takes as a dialog without a parent.
GtkWindow* parent_of(const std::string& label) {
  WebWindow* w = find_window(label);
  return w ? w->window : nullptr;
}

// Room left around a dialog for a window manager's frame.
constexpr int kDialogMargin = 24;

// The work area of the monitor a dialog shows on: its parent's, else the primary or first one.
std::optional<GdkRectangle> work_area_of(GtkWindow* parent) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* parent_window = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  // A parent that is not realized yet has no GdkWindow to locate, so it falls through to the
  // primary monitor just as a missing parent does.
  GdkMonitor* monitor = parent_window ? gdk_display_get_monitor_at_window(display, parent_window) : nullptr;
  // Some displays name no primary monitor, hence the further step to monitor 0.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// GTK sizes a file chooser from the font (about 1100 by 820) and centres a dialog that is
// taller than the screen above its top edge, which puts its buttons out of reach. A dialog is
// kept within the work area instead; GTK places it there.
void fit_to_work_area(GtkWindow* dialog) {
  // The parent is read back from the dialog, so it must have been set before this call; both show
  // methods pass it when they create the dialog.
  auto area = work_area_of(gtk_window_get_transient_for(dialog));
  if (!area) return;
  GdkGeometry hints{};
  // The margin is taken from both sides: a 1920 by 1080 work area allows 1872 by 1032. The lower
  // bound of 1 keeps a tiny area, such as 40 wide (40 - 48 = -8), from giving a negative limit.
  hints.max_width = std::max(1, area->width - 2 * kDialogMargin);
  hints.max_height = std::max(1, area->height - 2 * kDialogMargin);
  // GDK_HINT_MAX_SIZE tells GTK to read the two maximum fields alone, so the zeros left in the
  // rest of the struct set no limit.
  gtk_window_set_geometry_hints(dialog, nullptr, &hints, GDK_HINT_MAX_SIZE);
}

// Shows the dialog; done(dialog, response) runs once, from the response or, for a dialog
// destroyed without one (its window went away), with no dialog and GTK_RESPONSE_DELETE_EVENT.
void run_dialog(GtkWidget* dialog, std::function<void(GtkDialog*, int response)> done) {
  // Belongs to the signal connection, whose destroy notify deletes it. Both the response handler
  // and that notify call answer, and the flag lets just the first one through.
  struct Pending {
    std::function<void(GtkDialog*, int)> done;
    bool answered = false;
    void answer(GtkDialog* d, int response) {
      if (answered) return;
      // Set before done is called, so a callback that causes the dialog to be destroyed cannot be
      // answered a second time.
      answered = true;
      done(d, response);
    }
  };
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        // The answer comes before the destruction because done may still read from the dialog, as
        // the file chooser does for its picked paths.
        static_cast<Pending*>(data)->answer(d, response);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new Pending{std::move(done)},
      +[](gpointer data, GClosure*) {
        auto* p = static_cast<Pending*>(data);
        // Runs whenever the connection is released. After a normal response this does nothing; for
        // a dialog destroyed unanswered it delivers the cancellation, with a null dialog because
        // the widget can no longer be used.
        p->answer(nullptr, GTK_RESPONSE_DELETE_EVENT);
        delete p;
      },
      GConnectFlags(0));
  // Done before showing, so that the limit already applies to the first size GTK picks.
  fit_to_work_area(GTK_WINDOW(dialog));
  gtk_widget_show_all(dialog);
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    // The new filter starts with a floating reference that the chooser takes over when it is
    // added, so it is not released here.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // The extension "png" becomes the pattern "*.png"; a file that matches one of the patterns
    // passes the filter.
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

GtkFileChooserAction action_of(FileChooser::Mode mode) {
  switch (mode) {
    case FileChooser::Mode::open_folder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case FileChooser::Mode::save:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case FileChooser::Mode::open:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

class GtkBackend final : public WindowBackend {
 public:
  // Makes a new wrapper on each call. Deleting the wrapper leaves the window open.
  std::unique_ptr<NativeWindow> find(const std::string& label) override {
    WebWindow* w = find_window(label);
    return w ? std::make_unique<GtkNativeWindow>(*w) : nullptr;
  }
  std::vector<std::string> labels() override {
    std::vector<std::string> out;
    for (WebWindow* w : all_windows()) out.push_back(w->label);
    return out;
  }

  std::vector<Monitor> monitors() override {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> out;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      if (auto m = monitor_of(gdk_display_get_monitor(display, i))) out.push_back(*m);
    }
    return out;
  }
  std::optional<Monitor> primary_monitor() override {
    return monitor_of(gdk_display_get_primary_monitor(gdk_display_get_default()));
  }
  std::optional<Monitor> monitor_at(Point p) override {
    // For a point outside every monitor GDK picks one close by, so an answer does not prove that
    // the point is on screen.
    return monitor_of(gdk_display_get_monitor_at_point(gdk_display_get_default(), p.x, p.y));
  }
  std::optional<Point> pointer_position() override {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    Point p;
    gdk_device_get_position(pointer, nullptr, &p.x, &p.y);
    return p;
  }
  bool has_display() override { return gdk_display_get_default() != nullptr; }
  bool prefers_dark_theme() override {
    // g_object_get writes a gboolean, which is an int, through this pointer; a C++ bool would be
    // too small to receive it.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
  }

  void show_message(const MessageBox& box, std::function<void(bool ok)> done) override {
    struct Roles {
      int ok, cancel;
    };
    // The button kind selects response codes, while the visible texts come from the box's labels.
    // Code that compares responses has to use these roles, since yes_no answers with
    // GTK_RESPONSE_YES and not GTK_RESPONSE_OK.
    const Roles roles = box.buttons == MessageBox::Buttons::yes_no ? Roles{GTK_RESPONSE_YES, GTK_RESPONSE_NO}
                                                                   : Roles{GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL};
    // The text goes through "%s" so that a percent sign in it, as in "50% done", is not read as a
    // format. GTK adds no buttons of its own, as they are added below with the caller's labels.
    // Destroying the parent destroys the dialog too, which run_dialog reports as a delete event.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent_of(box.parent), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               message_type(box.kind), GTK_BUTTONS_NONE, "%s", box.text.c_str());
    if (!box.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
    // Cancel is added first, which places ok after it in the button row.
    if (box.buttons != MessageBox::Buttons::ok) gtk_dialog_add_button(GTK_DIALOG(dialog), box.cancel_label.c_str(), roles.cancel);
    gtk_dialog_add_button(GTK_DIALOG(dialog), box.ok_label.c_str(), roles.ok);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), roles.ok);
    // Anything but the ok code counts as a refusal: cancel, closing the dialog, or losing the
    // parent. The dialog argument is ignored because it may be null.
    run_dialog(dialog, [done = std::move(done), ok = roles.ok](GtkDialog*, int response) { done(response == ok); });
  }

  void show_file_chooser(const FileChooser& request,
                         std::function<void(std::optional<std::vector<std::string>>)> done) override {
    bool save = request.mode == FileChooser::Mode::save;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.title ? request.title->c_str() : nullptr, parent_of(request.parent), action_of(request.mode),
        "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    // Takes effect in save mode, where GTK asks before an existing file is accepted.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, request.filters);
    if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
    if (request.name) gtk_file_chooser_set_current_name(chooser, request.name->c_str());
    // Selecting a file also moves the chooser to that file's folder, so when both are given this
    // wins over the folder set above.
    if (request.selected) gtk_file_chooser_set_filename(chooser, request.selected->c_str());
    run_dialog(dialog, [done = std::move(done)](GtkDialog* d, int response) {
      // The null check covers a dialog destroyed without a response, when there is no chooser left
      // to ask.
      if (!d || response != GTK_RESPONSE_ACCEPT) return done(std::nullopt);
      std::vector<std::string> picked;
      // The caller owns both the list and each string in it, so every path is copied before its
      // string is freed, and the list nodes are freed after the loop.
      GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
      for (GSList* f = files; f; f = f->next) {
        picked.emplace_back(static_cast<char*>(f->data));
        g_free(f->data);
      }
      g_slist_free(files);
      done(std::move(picked));
    });
  }
};

}  // namespace

WindowBackend& gtk_window_backend() {
  // Created on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static GtkBackend backend;
  return backend;
}

}  // namespace fw
