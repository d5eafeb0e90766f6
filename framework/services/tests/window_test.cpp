// The services in the real WebKitGTK window and with real GTK dialogs (needs a display).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>

#include "app.hpp"
#include "main_thread.hpp"
#include "service_harness.hpp"
#include "services.hpp"
#include "sql_road.hpp"
#include "window.hpp"

namespace {

namespace fs = std::filesystem;
using fw::Json;

// The visible toplevel dialog of this type, or nullptr.
template <typename Check>
GtkWidget* open_dialog(Check is_type) {
  // If several dialogs match, the last one in the list wins. The tests avoid that case by waiting
  // for one dialog to go before they open the next.
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    auto* widget = GTK_WIDGET(w->data);
    if (is_type(widget) && gtk_widget_get_visible(widget)) found = widget;
  }
  g_list_free(all);
  return found;
}

GtkWidget* message_dialog() { return open_dialog([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); }); }
GtkWidget* file_dialog() { return open_dialog([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); }); }

std::string text_of(GtkWidget* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The file a chooser has selected (it reads folders in the background).
std::string chosen(GtkWidget* chooser) {
  // The name is null while nothing is selected. As "" it lets a caller poll with chosen(chooser)
  // == path, which stays false until the selection has arrived.
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

using harness::spin_until;

class Dialogs : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::shared_ptr<fw::FileScope> scope = std::make_shared<fw::FileScope>(
      std::vector<std::string>{"$APPDATA/*"}, std::vector<std::string>{},
      std::map<std::string, fs::path>{{"$APPDATA", dir / "app"}});
  fw::Service dialog = fw::services::dialog_service(fw::gtk_window_backend(), scope);
  fw::Service files = fw::services::fs_service(scope);

  void SetUp() override {
    harness::test_home();
    // Without a display gtk_init_check returns false, where gtk_init would end the whole test
    // program. A fatal failure in SetUp also keeps the test body from running.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "backups");
    testsupport::write_file(dir / "app/ostrel.db", "database");
    testsupport::write_file(dir / "backups/old.db", "old backup");
  }
};

TEST_F(Dialogs, MessageBoxesAnswerWithTheButtonPressed) {
  struct Case {
    const char* command;
    Json args;
    int response;
    Json answer;
  };
  // Each row opens one box and sends the given GTK response. The last row stands for closing the
  // box without pressing a button, which has to count as no.
  const Case cases[] = {
      {"message", {{"message", "Saved"}, {"kind", "info"}}, GTK_RESPONSE_OK, nullptr},
      {"confirm", {{"message", "Delete the case?"}}, GTK_RESPONSE_OK, true},
      {"confirm", {{"message", "Delete the case?"}, {"okLabel", "Delete"}}, GTK_RESPONSE_CANCEL, false},
      {"ask", {{"message", "Restore now?"}, {"kind", "warning"}}, GTK_RESPONSE_YES, true},
      {"ask", {{"message", "Restore now?"}}, GTK_RESPONSE_NO, false},
      {"confirm", {{"message", "Closed by the window manager"}}, GTK_RESPONSE_DELETE_EVENT, false},
  };
  for (const auto& c : cases) {
    // The call is started and left pending, because its answer depends on the response sent
    // further down; waiting for it here would block the step that produces it.
    harness::Pending call(dialog, c.command, c.args);
    ASSERT_TRUE(spin_until([] { return message_dialog() != nullptr; })) << c.command;
    EXPECT_FALSE(call.answered());  // open until the user answers
    GtkWidget* box = message_dialog();
    EXPECT_EQ(text_of(box), c.args["message"].get<std::string>());
    gtk_dialog_response(GTK_DIALOG(box), c.response);
    auto answer = call.wait();
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value, c.answer) << c.command << " " << c.args.dump();
    // The next round takes whatever message box is visible, so the old one has to be gone first;
    // otherwise the response could go to the wrong box.
    spin_until([] { return message_dialog() == nullptr; });
  }
}

// The same copy is tried before and after the save dialog, so the dialog must be what admitted the
// target. The open dialog then does this for a source file outside $APPDATA.
TEST_F(Dialogs, PickedFilesJoinTheFileScope) {
  const std::string backup = (dir / "backups/ostrel-backup.db").string();
  const std::string restore = (dir / "backups/old.db").string();
  auto copy = [&](const std::string& from, const std::string& to) {
    return harness::call(files, "copy_file", {{"fromPath", from}, {"toPath", to}});
  };
  const std::string live = (dir / "app/ostrel.db").string();
  EXPECT_EQ(copy(live, backup).error(), "forbidden path: " + backup);

  // Save dialog: the user types a name in the backups folder.
  harness::Pending save(dialog, "save", {{"title", "Save backup"}, {"defaultPath", backup}});
  ASSERT_TRUE(spin_until([] { return file_dialog() != nullptr; }));
  GtkWidget* chooser = file_dialog();
  // The dialog can be visible before its default name is selected. Accepting too early could
  // answer with no file or another one.
  ASSERT_TRUE(spin_until([&] { return chosen(chooser) == backup; }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(save.wait().value, backup);
  ASSERT_TRUE(copy(live, backup).ok);
  EXPECT_EQ(testsupport::read_file(backup), "database");
  // The next file_dialog() must find the new chooser, not this one on its way out.
  spin_until([] { return file_dialog() == nullptr; });

  // Open dialog: the picked file may be copied over the database.
  harness::Pending open(dialog, "open", {{"filters", {{{"name", "Database"}, {"extensions", {"db"}}}}}});
  ASSERT_TRUE(spin_until([] { return file_dialog() != nullptr; }));
  chooser = file_dialog();
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), restore.c_str());
  ASSERT_TRUE(spin_until([&] { return chosen(chooser) == restore; }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(open.wait().value, restore);
  ASSERT_TRUE(copy(restore, live).ok);
  EXPECT_EQ(testsupport::read_file(dir / "app/ostrel.db"), "old backup");
  spin_until([] { return file_dialog() == nullptr; });

  // Cancelled: nothing picked, nothing admitted.
  const std::string other = (dir / "backups/other.db").string();
  harness::Pending cancelled(dialog, "save", {{"defaultPath", other}});
  ASSERT_TRUE(spin_until([] { return file_dialog() != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(file_dialog()), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(cancelled.wait().value, nullptr);
  // The path was proposed as defaultPath, so this shows that proposing a path does not admit it.
  EXPECT_EQ(copy(live, other).error(), "forbidden path: " + other);
}

// The page: runs the road's calls in order, then window.alert("x"), then listens to the
// close request and never answers it. It reports through its title.
std::string road_page(const std::vector<road::Step>& steps) {
  // The calls are pasted into the script as a JSON literal, which JavaScript reads as an array. An
  // argument holding a closing script tag would end the script early, so the steps must not
  // contain one.
  Json calls = Json::array();
  for (const auto& s : steps) calls.push_back({{"cmd", s.command}, {"args", s.args}});
  return R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>road</title></head><body><script>
const call = (cmd, args) => window.webkit.messageHandlers.ostrel.postMessage({ cmd, args }).then(JSON.parse)
  .then(value => ({ ok: true, value }), error => ({ ok: false, error: error.message }));
(async () => {
  const answers = [];
  for (const step of )HTML" +
         calls.dump() + R"HTML() answers.push(await call(step.cmd, step.args));
  window.alert('x');
  const afterAlert = Date.now();
  const listening = await call('plugin:event|listen', { event: 'window://close-requested', handler: 1 });
  document.title = 'done:' + JSON.stringify({ answers, afterAlert, listening });
})();
</script></body></html>)HTML";
}

// Runs the app's own bridge and window on a test page. A timer watches the title, answers the
// alert box and asks the window to close, which ends run_desktop; the checks follow after that.
TEST(DesktopWindow, PageRoadAlertAndCloseFallback) {
  testsupport::TempDir dir;
  setenv("HOME", dir.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  setenv("OSTREL_DB_PASSPHRASE", testsupport::kTestPassphrase, 1);
  const auto steps = road::steps(road::make_database(dir / "data"));

  auto app = shell::build_app(shell::build_context(), shell::kAppOrigin);
  fw::DesktopOptions options;
  options.scheme = shell::kAppScheme;
  options.windows = app->context.config.windows;
  options.website_data_dir = dir / "data/webview";
  options.website_cache_dir = dir / "cache/webview";
  const std::string page = road_page(steps);
  // Whatever path is asked for, the answer is this page. The lambda keeps a reference, so page has
  // to outlive run_desktop.
  options.assets = [&page](std::string_view) { return fw::AssetResponse{200, "text/html", {}, page}; };

  // Stays null when the page never finishes, which the is_object check after the run turns into a
  // clear message.
  Json report;
  std::string alert_text;
  bool alert_open_while_page_went_on = false;
  std::chrono::steady_clock::time_point close_asked, closed;
  options.setup = [&] {
    // On the heap because the timer goes on after setup has returned; the timer's destroy callback
    // deletes it. It refers to the test's locals, so they must live until run_desktop is done.
    auto* poll = new std::function<bool()>([&, ticks = 0]() mutable {
      // 600 ticks of 50 ms. The exit code 2 then fails the check for 0 after the run.
      if (++ticks > 600) {  // 30 s
        fw::request_exit(2);
        return true;
      }
      fw::WebWindow* main = fw::find_window("main");
      const char* title = main ? webkit_web_view_get_title(main->view) : nullptr;
      // False keeps the timer going: there may be no window or title yet, and the page starts out
      // with the title "road".
      if (!title || std::string(title).rfind("done:", 0) != 0) return false;
      report = Json::parse(std::string(title).substr(5));
      // The page went on past window.alert while the box is still open.
      if (GtkWidget* box = message_dialog()) {
        alert_open_while_page_went_on = true;
        alert_text = text_of(box);
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
      }
      // As when the user clicks the close button: the page listens and never answers.
      close_asked = std::chrono::steady_clock::now();
      // gtk_window_close sends a close request instead of destroying the window, so the app's
      // handling of that request takes part. The time from here until run_desktop returns is what
      // gets measured.
      gtk_window_close(main->window);
      return true;
    });
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        [](gpointer data) -> gboolean {
          return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        poll, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
    return shell::setup_app(*app);
  };

  int code = fw::run_desktop(options, app->bridge, app->emitter);
  closed = std::chrono::steady_clock::now();
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(report.is_object()) << "the page did not finish";
  ASSERT_EQ(report["answers"].size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(report["answers"][i], steps[i].answer) << steps[i].command << " " << steps[i].args.dump();
  }
  EXPECT_TRUE(alert_open_while_page_went_on);
  EXPECT_EQ(alert_text, "x");
  // Shows that the page was listening, so the delay below is measured with a listener in place.
  EXPECT_EQ(report["listening"], Json({{"ok", true}, {"value", 1}}));
  auto held = std::chrono::duration_cast<std::chrono::milliseconds>(closed - close_asked).count();
  // Slack of 100 ms below and 5 s above absorbs timer rounding and a slow machine.
  EXPECT_GE(held, fw::services::kCloseFallbackMs - 100);  // held for the page ...
  EXPECT_LT(held, fw::services::kCloseFallbackMs + 5000);  // ... but not for ever
}

// The page paints on the CPU only where no GPU is reachable: a display-only card or a render
// node's name on something else does not count as one.
TEST(DesktopWindow, RenderNodeDecidesThePainting) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;  // files in the folder; none and no folder when `missing`
    bool missing;
    bool gpu;
  };
  // A lone renderD129 has to count, so the number is not fixed at 128; card0 alone must not.
  const Case cases[] = {
      {"no folder", {}, true, false},
      {"empty folder", {}, false, false},
      {"display card only", {"card0"}, false, false},
      {"render node", {"card0", "renderD128"}, false, true},
      {"second render node only", {"renderD129"}, false, true},
  };
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    const fs::path dri = dir / "dri";
    if (!c.missing) fs::create_directories(dri);
    for (const auto& entry : c.entries) testsupport::write_file(dri / entry, "");
    EXPECT_EQ(fw::has_render_node(dri), c.gpu) << c.name;
  }
}

// The steps share one variable of the process's environment, so it is cleared before the first and
// after the last.
TEST(DesktopWindow, PaintsOnTheCpuOnlyWithoutAGpuAndKeepsTheUsersChoice) {
  constexpr const char* kSetting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  testsupport::TempDir dir;
  fs::create_directories(dir / "gpu");
  testsupport::write_file(dir / "gpu/renderD128", "");
  fs::create_directories(dir / "none");
  auto setting = [&] { const char* value = std::getenv(kSetting); return std::string(value ? value : "(unset)"); };

  ::unsetenv(kSetting);
  fw::choose_page_painting(dir / "gpu");
  EXPECT_EQ(setting(), "(unset)");
  fw::choose_page_painting(dir / "none");
  EXPECT_EQ(setting(), "1");
  ::setenv(kSetting, "0", 1);
  fw::choose_page_painting(dir / "none");
  // The value set beforehand survives although this folder has no render node.
  EXPECT_EQ(setting(), "0");
  ::unsetenv(kSetting);
}

}  // namespace
