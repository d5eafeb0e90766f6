// The window and dialog commands over a small recording backend: what they ask of the
// windowing system and how they answer the page, without a display. The real GTK
// backend runs in window_test.cpp.
#include <glib.h>
#include <gtest/gtest.h>

#include <map>

#include "service_harness.hpp"
#include "services.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using fw::Json;

// What the fake knows of one window. Sizes and positions are in logical pixels, before the scale
// is applied; the tests set and read these fields directly.
struct Window {
  std::string title;
  int scale = 1;
  fw::Size inner;
  fw::Point origin;
  fw::Rect frame;
  fw::WindowFlags flags;
  std::optional<fw::Monitor> monitor;
};

// Stands in for the windowing system. Windows are entries in a map that tests fill and inspect,
// and dialogs are recorded rather than shown: the request goes into a list and its callback into a
// slot, where it stays until the test plays the user and calls it.
class RecordingBackend : public fw::WindowBackend {
 public:
  std::map<std::string, Window> windows;
  std::vector<fw::Monitor> screens;
  std::optional<fw::Point> pointer;
  bool display = true;
  std::vector<fw::MessageBox> boxes;
  std::vector<fw::FileChooser> choosers;
  // Holds a callback while a box is waiting for its answer. Tests wait for it to be set and empty
  // it when they answer, so the next wait cannot be met by an old one. answer_chooser works the
  // same way.
  std::function<void(bool)> answer_box;
  std::function<void(std::optional<std::vector<std::string>>)> answer_chooser;

  // Returns a new handle for a known label and null for an unknown one. The handle keeps the
  // label, not the entry, so it sees later changes to the window.
  std::unique_ptr<fw::NativeWindow> find(const std::string& label) override {
    return windows.count(label) ? std::make_unique<Handle>(*this, label) : nullptr;
  }
  std::vector<std::string> labels() override {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows) out.push_back(label);
    return out;
  }
  std::vector<fw::Monitor> monitors() override { return screens; }
  // The first screen counts as the primary one, so the order in screens matters.
  std::optional<fw::Monitor> primary_monitor() override {
    return screens.empty() ? std::nullopt : std::optional(screens.front());
  }
  std::optional<fw::Monitor> monitor_at(fw::Point p) override {
    for (const auto& m : screens) {
      const fw::Rect& g = m.geometry;
      // The left and top edges belong to a monitor, the right and bottom ones do not: with screens
      // side by side, x = 1919 is on the first and x = 1920 on the second, never on both.
      if (p.x >= g.x && p.x < g.x + g.width && p.y >= g.y && p.y < g.y + g.height) return m;
    }
    return std::nullopt;
  }
  std::optional<fw::Point> pointer_position() override { return pointer; }
  bool prefers_dark_theme() override { return false; }
  bool has_display() override { return display; }
  // Does not call done, so the command stays open while the test looks at the box.
  void show_message(const fw::MessageBox& box, std::function<void(bool)> done) override {
    boxes.push_back(box);
    answer_box = std::move(done);
  }
  void show_file_chooser(const fw::FileChooser& chooser,
                         std::function<void(std::optional<std::vector<std::string>>)> done) override {
    choosers.push_back(chooser);
    answer_chooser = std::move(done);
  }

 private:
  // A view of one map entry, looked up by label at each call. Once the window is destroyed,
  // label() still answers from its own copy, while the getters that go through w() throw
  // std::out_of_range.
  class Handle : public fw::NativeWindow {
   public:
    Handle(RecordingBackend& backend, std::string label) : backend_(backend), label_(std::move(label)) {}
    std::string label() const override { return label_; }
    std::string title() const override { return w().title; }
    int scale_factor() const override { return w().scale; }
    fw::Size inner_size() const override { return w().inner; }
    fw::Point inner_position() const override { return w().origin; }
    fw::Rect outer_frame() const override { return w().frame; }
    fw::WindowFlags flags() const override { return w().flags; }
    std::optional<fw::Monitor> current_monitor() const override { return w().monitor; }
    void set_maximized(bool maximized) override { w().flags.maximized = maximized; }
    void present() override { w().flags.focused = true; }
    void destroy() override { backend_.windows.erase(label_); }

   private:
    // Const, yet gives a changeable window: the entry belongs to the backend, which the handle
    // refers to, and the setters use the same lookup.
    Window& w() const { return backend_.windows.at(label_); }
    RecordingBackend& backend_;
    std::string label_;
  };
};

using harness::spin_until;

// The service is driven through its commands and the emitter, and the effects are read from the
// backend. Backend and emitter are declared before the service that is built on them, so they
// outlive it.
class WindowCommands : public ::testing::Test {
 protected:
  RecordingBackend backend;
  fw::Emitter emitter;
  // How long a page has to act on a close request before the service closes the window itself;
  // short, so that the tests can wait it out.
  static constexpr int kFallbackMs = 50;
  fw::Service window = fw::services::window_service(backend, emitter, kFallbackMs);

  void SetUp() override {
    // A window at scale 2 on a scale-2 panel, and a second monitor at scale 1 to its right.
    const fw::Monitor panel{"Panel", {0, 0, 1920, 1080}, 2};
    // Has no name, which the page gets as null, and starts where the panel ends.
    const fw::Monitor side{std::nullopt, {1920, 0, 1280, 1024}, 1};
    backend.screens = {panel, side};
    backend.pointer = fw::Point{100, 50};
    // In the order of the fields: title, scale, inner size, origin, outer frame, flags, monitor.
    // Inner and outer values differ so that a mix-up shows.
    Window main{"Front desk", 2, {800, 600}, {10, 20}, {5, 0, 810, 640}, {}, panel};
    main.flags.resizable = true;
    backend.windows["main"] = main;
  }
};

// The backend speaks logical pixels and the page gets physical ones, so sizes and positions come
// back multiplied by the scale: the inner size 800 x 600 at scale 2 is answered as 1600 x 1200,
// the pointer at 100, 50 as 200, 100.
TEST_F(WindowCommands, AnswerInThePagesPixels) {
  struct Case {
    const char* command;
    Json args;
    Json answer;
  };
  // 1920 x 1080 at scale 2.
  const Json panel = {{"name", "Panel"},
                      {"size", {{"width", 3840}, {"height", 2160}}},
                      {"position", {{"x", 0}, {"y", 0}}},
                      {"scaleFactor", 2}};
  // Each monitor counts at its own scale, not the window's.
  const Json side = {{"name", nullptr},
                     {"size", {{"width", 1280}, {"height", 1024}}},
                     {"position", {{"x", 1920}, {"y", 0}}},
                     {"scaleFactor", 1}};
  // Calls without a label are answered for the main window. Of the two points, x = 2000 falls
  // within the side monitor's 1920 to 3199, and x = 9000 lies beyond both, which is answered with
  // null and not with an error.
  const Case cases[] = {
      {"title", Json::object(), "Front desk"},
      {"scale_factor", {{"label", "main"}}, 2},
      {"inner_size", Json::object(), {{"width", 1600}, {"height", 1200}}},
      {"outer_size", Json::object(), {{"width", 1620}, {"height", 1280}}},
      {"inner_position", Json::object(), {{"x", 20}, {"y", 40}}},
      {"outer_position", Json::object(), {{"x", 10}, {"y", 0}}},
      {"cursor_position", Json::object(), {{"x", 200}, {"y", 100}}},
      {"is_maximizable", Json::object(), true},
      {"is_maximized", Json::object(), false},
      {"current_monitor", Json::object(), panel},
      {"primary_monitor", Json::object(), panel},
      {"available_monitors", Json::object(), {panel, side}},
      {"monitor_from_point", {{"x", 2000}, {"y", 10}}, side},
      {"monitor_from_point", {{"x", 9000}, {"y", 10}}, nullptr},
      {"get_all_windows", Json::object(), {"main"}},
  };
  for (const auto& c : cases) {
    auto answer = harness::call(window, c.command, c.args);
    ASSERT_TRUE(answer.ok) << c.command << ": " << answer.error();
    EXPECT_EQ(answer.value, c.answer) << c.command << " " << c.args.dump();
  }
  // A label without a window is an error that names it.
  EXPECT_EQ(harness::call(window, "title", {{"label", "report"}}).error(), "window not found: report");
}

TEST_F(WindowCommands, ToggleMaximizeOnlyResizesAResizableWindow) {
  struct Case {
    bool resizable, maximized, after;
  };
  // A window that cannot be resized stays as it is, and the command still succeeds.
  for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    backend.windows["main"].flags.resizable = c.resizable;
    backend.windows["main"].flags.maximized = c.maximized;
    ASSERT_TRUE(harness::call(window, "internal_toggle_maximize").ok);
    EXPECT_EQ(backend.windows["main"].flags.maximized, c.after) << c.resizable << c.maximized;
  }
}

TEST_F(WindowCommands, DestroyAnswersFirstAndAnUnansweredCloseEndsTheWindow) {
  // A pending call lets the answer and the end of the window be watched one after the other. The
  // page that asks may live in the window it destroys, so it has to get its answer first.
  harness::Pending destroy(window, "destroy", Json::object());
  ASSERT_TRUE(spin_until([&] { return destroy.answered(); }));
  EXPECT_EQ(destroy.wait().value, nullptr);
  // Waited for rather than checked at once, since the window goes after the answer.
  EXPECT_TRUE(spin_until([&] { return backend.windows.empty(); }));

  // The user closes a window whose page listens but never destroys it.
  backend.windows["report"] = Window{};
  // The service hears the close request through the emitter, as it was given the same one.
  emitter.emit(fw::kCloseRequestedEvent, Json{{"label", "report"}});
  EXPECT_TRUE(backend.windows.count("report"));  // the page is given its time
  EXPECT_TRUE(spin_until([&] { return backend.windows.empty(); }));
  // A window the page destroyed meanwhile is simply gone.
  emitter.emit(fw::kCloseRequestedEvent, Json{{"label", "report"}});
  // The condition is never true, so this just lets 150 ms pass, three times the fallback. The
  // timer has then run for a label that is no longer in the map.
  spin_until([] { return false; }, std::chrono::milliseconds(3 * kFallbackMs));
  EXPECT_TRUE(backend.windows.empty());
}

// Adds the dialog service to the same backend, whose main window lends the dialogs their parent
// and title. The scope starts with empty lists, so a picked file that it allows later got there
// through the dialog.
class DialogCommands : public WindowCommands {
 protected:
  testsupport::TempDir dir;
  std::shared_ptr<fw::FileScope> scope =
      std::make_shared<fw::FileScope>(std::vector<std::string>{}, std::vector<std::string>{},
                                      std::map<std::string, fs::path>{});
  fw::Service dialog = fw::services::dialog_service(backend, scope);
};

TEST_F(DialogCommands, MessageBoxesTakeTheMainWindowsTitleAndTheirButtons) {
  using B = fw::MessageBox::Buttons;
  // What the page sends and what the box should then hold.
  struct Case {
    const char* command;
    Json args;
    B buttons;
    const char* title;
    const char* ok;
    const char* cancel;
    fw::MessageKind kind;
  };
  // A missing title falls back to the main window's, a missing kind to info, and okLabel replaces
  // the default button text as it stands. In the default labels the underscore marks the GTK
  // shortcut letter.
  const Case cases[] = {
      {"message", {{"message", "Saved"}}, B::ok, "Front desk", "_OK", "", fw::MessageKind::info},
      {"ask", {{"message", "Restore?"}, {"title", "Restore"}, {"kind", "warning"}}, B::yes_no, "Restore", "_Yes", "_No",
       fw::MessageKind::warning},
      {"confirm", {{"message", "Delete?"}, {"okLabel", "Delete"}, {"kind", "error"}}, B::ok_cancel, "Front desk",
       "Delete", "_Cancel", fw::MessageKind::error},
  };
  for (const auto& c : cases) {
    harness::Pending call(dialog, c.command, c.args);
    ASSERT_TRUE(spin_until([&] { return backend.answer_box != nullptr; })) << c.command;
    // The list grows over the cases, so the box of this call is the last one.
    const fw::MessageBox& box = backend.boxes.back();
    EXPECT_EQ(box.parent, "main");
    EXPECT_EQ(box.text, c.args["message"].get<std::string>());
    EXPECT_EQ(box.buttons, c.buttons) << c.command;
    EXPECT_EQ(box.title, c.title) << c.command;
    EXPECT_EQ(box.ok_label, c.ok) << c.command;
    EXPECT_EQ(box.cancel_label, c.cancel) << c.command;
    EXPECT_EQ(box.kind, c.kind) << c.command;
    EXPECT_FALSE(call.answered());
    // Empties the slot before the callback runs, so the next case waits for its own box.
    std::exchange(backend.answer_box, nullptr)(true);
    // A plain message has nothing to decide and answers null, even though the backend reported
    // true; the other two pass the choice on.
    EXPECT_EQ(call.wait().value, std::string(c.command) == "message" ? Json(nullptr) : Json(true));
  }
}

TEST_F(DialogCommands, TheDefaultPathPlacesTheChooser) {
  using M = fw::FileChooser::Mode;
  // Has to exist: the first case gives this path alone and expects it to be taken as the folder,
  // not as a file name inside its parent.
  fs::create_directories(dir / "backups");
  const fs::path folder = dir / "backups";
  const std::string in_folder = folder.string();
  // A path without a folder starts in Documents (the suite's user-dirs.dirs names one).
  const fs::path documents = harness::test_home() / "Documents";
  struct Case {
    const char* command;
    Json args;
    M mode;
    bool multiple;
    std::optional<fs::path> folder;
    std::optional<std::string> name;
    std::optional<fs::path> selected;
  };
  // The last part of a path becomes the suggested name when saving and the selected file when
  // opening. The file old.db is never created, so the selection does not depend on it being there.
  // Saving ignores multiple and directory; opening follows both.
  const Case cases[] = {
      {"save", {{"defaultPath", in_folder}}, M::save, false, folder, {}, {}},
      {"save", {{"defaultPath", in_folder + "/new.db"}}, M::save, false, folder, "new.db", {}},
      {"save", {{"defaultPath", "new.db"}, {"multiple", true}, {"directory", true}}, M::save, false, documents, "new.db", {}},
      {"open", {{"defaultPath", in_folder + "/old.db"}}, M::open, false, folder, {}, folder / "old.db"},
      {"open", {{"defaultPath", ""}, {"directory", true}, {"multiple", true}}, M::open_folder, true, documents, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    harness::Pending call(dialog, c.command, c.args);
    ASSERT_TRUE(spin_until([&] { return backend.answer_chooser != nullptr; }));
    const fw::FileChooser& chooser = backend.choosers.back();
    EXPECT_EQ(chooser.parent, "main");
    EXPECT_EQ(chooser.mode, c.mode);
    EXPECT_EQ(chooser.multiple, c.multiple);
    EXPECT_EQ(chooser.folder, c.folder);
    EXPECT_EQ(chooser.name, c.name);
    EXPECT_EQ(chooser.selected, c.selected);
    // No value stands for a cancelled chooser, which the page sees as null.
    std::exchange(backend.answer_chooser, nullptr)(std::nullopt);
    EXPECT_EQ(call.wait().value, nullptr);
  }

  // Filters keep their well-formed parts.
  harness::Pending call(dialog, "open",
                        {{"filters", Json::array({{{"name", "Database"}, {"extensions", {"db", 3, "sqlite"}}}, "junk"})}});
  ASSERT_TRUE(spin_until([&] { return backend.answer_chooser != nullptr; }));
  const auto& filters = backend.choosers.back().filters;
  // The text "junk" is no filter and is dropped whole, while the first filter loses just the
  // number among its extensions.
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].name, "Database");
  EXPECT_EQ(filters[0].extensions, (std::vector<std::string>{"db", "sqlite"}));
  std::exchange(backend.answer_chooser, nullptr)(std::nullopt);
  // Lets the command finish before the fixture it works on is taken down.
  call.wait();
}

// A chooser that names no folder starts where the user keeps such files, never in the
// program's working folder: images in Pictures, anything else in Documents, else home.
TEST_F(DialogCommands, ChoosersNamingNoFolderStartInTheUsersFolders) {
  const fs::path home = harness::test_home();
  const fs::path dirs_file = home / ".config/user-dirs.dirs";
  // The file belongs to the home folder the whole suite shares, and other tests rely on the
  // Documents entry in it, so its content is put back at the end.
  const std::string kept = testsupport::read_file(dirs_file);
  // Created because a folder that is named but does not exist is passed over.
  fs::create_directories(home / "Pictures");
  const Json backup_filter = Json::array({{{"name", "Database Files"}, {"extensions", {"db"}}}});
  // The mixed case is on purpose part of the test: PNG has to count as an image just like jpg.
  const Json image_filter = Json::array({{{"name", "Images"}, {"extensions", {"PNG", "jpg", "jpeg"}}}});
  const std::string both = "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  struct Case {
    const char* what;
    std::string user_dirs;
    const char* command;
    Json args;
    fs::path folder;
  };
  // Pictures is chosen when the filter holds image types alone; png next to pdf leads to
  // Documents. Where the folder named in the file is missing, the chooser starts in the home
  // folder.
  const Case cases[] = {
      {"a backup's save", both, "save", {{"defaultPath", "ostrel_backup.db"}, {"filters", backup_filter}}, home / "Documents"},
      {"a restore's open", both, "open", {{"filters", backup_filter}}, home / "Documents"},
      {"an image's open", both, "open", {{"filters", image_filter}}, home / "Pictures"},
      {"images and other files", both, "open",
       {{"filters", Json::array({{{"name", "Files"}, {"extensions", {"png", "pdf"}}}})}}, home / "Documents"},
      {"a Pictures folder that is not there", "XDG_PICTURES_DIR=\"$HOME/Gone\"\n", "open", {{"filters", image_filter}}, home},
      {"a Documents folder that is not there", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", "save", {{"defaultPath", "a.db"}}, home},
      {"neither folder there", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\nXDG_PICTURES_DIR=\"$HOME/Gone\"\n", "open", {}, home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::write_file(dirs_file, c.user_dirs);
    // GLib keeps the folders it has read, so without this call the new file would go unnoticed.
    g_reload_user_special_dirs_cache();
    harness::Pending call(dialog, c.command, c.args);
    ASSERT_TRUE(spin_until([&] { return backend.answer_chooser != nullptr; }));
    EXPECT_EQ(backend.choosers.back().folder, c.folder);
    std::exchange(backend.answer_chooser, nullptr)(std::nullopt);
    call.wait();
  }
  testsupport::write_file(dirs_file, kept);
  // Without it, later tests would still see the folders of the last case.
  g_reload_user_special_dirs_cache();
}

TEST_F(DialogCommands, PickedFilesJoinTheScopeAndAnswerByMode) {
  const std::string a = (dir / "a.db").string(), b = (dir / "b.db").string();
  using Picked = std::optional<std::vector<std::string>>;
  struct Case {
    const char* command;
    bool multiple;
    Picked picked;
    Json answer;
  };
  // Cancelling gives null in both modes. An empty pick gives an empty list when several files were
  // allowed and null when one was; a single file is answered as text, not as a list of one.
  const Case cases[] = {
      {"open", false, std::nullopt, nullptr},
      {"open", true, std::nullopt, nullptr},
      {"open", true, std::vector<std::string>{}, Json::array()},
      {"open", false, std::vector<std::string>{}, nullptr},
      {"open", true, std::vector<std::string>{a, b}, {a, b}},
      {"save", false, std::vector<std::string>{a}, a},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.multiple ? " multiple" : "") + (c.picked ? "" : " cancelled"));
    harness::Pending call(dialog, c.command, {{"multiple", c.multiple}});
    ASSERT_TRUE(spin_until([&] { return backend.answer_chooser != nullptr; }));
    std::exchange(backend.answer_chooser, nullptr)(c.picked);
    EXPECT_EQ(call.wait().value, c.answer);
    // A cancelled case has no value and loops over nothing. The scope is shared by the cases, and
    // the files are never created, so being allowed depends on the path alone.
    for (const auto& p : c.picked.value_or(std::vector<std::string>{})) EXPECT_TRUE(scope->allows(p)) << p;
  }
  // In the same folder but never picked: a pick opens the file itself, not the folder around it.
  EXPECT_FALSE(scope->allows(dir / "c.db"));
}

}  // namespace
