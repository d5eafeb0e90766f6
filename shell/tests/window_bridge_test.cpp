// The real WebKitGTK window with the program's bridge, services and own commands, showing
// a small fixture page from the program's scheme: calls and their answers as the page
// sees them, events into the page, navigation away (to the web or to a local file, as a
// dropped file would) refused, close ends the loop with 0.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "app.hpp"
#include "child_process.hpp"
#include "paths.hpp"
#include "main_thread.hpp"
#include "test_support.hpp"
#include "window.hpp"

namespace {

namespace fs = std::filesystem;

const char* const kFixturePage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>fixture</title></head><body>
<p>Fixture page</p>
<script>
const call = (cmd, args) => window.webkit.messageHandlers.ostrel.postMessage({ cmd, args }).then(JSON.parse)
  .then(value => ({ ok: true, value }), error => ({ ok: false, error: error.message }));
window.__ostrelEvent = (name, payload) => { document.title = 'event:' + JSON.stringify({ name, payload }); };
(async () => {
  const r = {};
  r.key = await call('get_db_key', {});
  r.greet = await call('greet', { name: 'Ann' });
  r.missing = await call('greet', {});
  r.unknown = await call('GET_DB_KEY', {});
  r.refused = await call('plugin:fs|seek', {});
  r.log = await call('plugin:log|log', { level: 3, message: 'fixture page says hello' });
  r.origin = window.location.origin;
  r.secure = window.isSecureContext;
  r.alertReplaced = !String(window.alert).includes('[native code]');
  document.title = 'done:' + JSON.stringify(r);
})();
</script></body></html>)HTML";

class WindowBridge : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  void SetUp() override {
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("OSTREL_DB_PASSPHRASE", testsupport::kTestPassphrase, 1);
  }
  // The program's windows, with the web view's folders in the test's folder.
  fw::DesktopOptions window_options(const shell::App& app) const {
    fw::DesktopOptions options;
    options.scheme = shell::kAppScheme;
    options.windows = app.context.config.windows;
    options.website_data_dir = dir / "data" / "webview";
    options.website_cache_dir = dir / "cache" / "webview";
    return options;
  }
};

std::string title_of(const char* label) {
  fw::WebWindow* w = fw::find_window(label);
  const char* title = w ? webkit_web_view_get_title(w->view) : nullptr;
  return title ? title : "";
}

// Polls fn on the main loop until it returns true.
void every_100ms(std::function<bool()> fn) {
  auto* task = new std::function<bool()>(std::move(fn));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 100,
      [](gpointer data) -> gboolean { return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE; },
      task, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

// Shows the window until its page's title reads "done:<JSON>" (30 s at most), closes it and
// returns that JSON; null when the page never finished.
fw::Json what_the_page_found(fw::DesktopOptions& options, shell::App& app) {
  fw::Json found;
  int ticks = 0;
  options.setup = [&] {
    every_100ms([&] {
      std::string title = title_of("main");
      if (title.rfind("done:", 0) == 0) found = fw::Json::parse(title.substr(5));
      if (found.is_object() || ++ticks > 300) {
        gtk_window_close(fw::find_window("main")->window);
        return true;
      }
      return false;
    });
    return shell::setup_app(app);
  };
  EXPECT_EQ(fw::run_desktop(options, app.bridge, app.emitter), 0);
  return found;
}

TEST_F(WindowBridge, PageCallsEventsNavigationAndClose) {
  auto app = shell::build_app(shell::build_context(), shell::kAppOrigin);
  fw::DesktopOptions options = window_options(*app);
  std::vector<std::string> requests;
  options.assets = [&requests](std::string_view request) {
    requests.emplace_back(request);
    return fw::AssetResponse{200, "text/html", {{"Access-Control-Allow-Origin", shell::kAppOrigin}}, kFixturePage};
  };

  // A live server elsewhere, so a navigation to it would succeed if it were let through.
  httplib::Server elsewhere;
  elsewhere.Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>elsewhere</body></html>", "text/html");
  });
  int away_port = elsewhere.bind_to_any_port("127.0.0.1");
  std::thread away_thread([&] { elsewhere.listen_after_bind(); });
  while (!elsewhere.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  testsupport::write_file(dir / "dropped.html", "<html><body>dropped</body></html>");
  const std::string away_script =
      "window.location.href = 'http://127.0.0.1:" + std::to_string(away_port) + "/away';";

  fw::Json results;
  std::string event_title, uri_after_navigation;
  int step = 0, ticks = 0;
  options.setup = [&] {
    every_100ms([&] {
      if (++ticks > 300) {  // 30 s
        fw::request_exit(2);
        return true;
      }
      fw::WebWindow* main = fw::find_window("main");
      std::string title = title_of("main");
      switch (step) {
        case 0:
          if (title.rfind("done:", 0) != 0) return false;
          results = fw::Json::parse(title.substr(5));
          app->emitter.emit("test://ping", fw::Json{{"n", 1}});
          step = 1;
          return false;
        case 1:
          if (title.rfind("event:", 0) != 0) return false;
          event_title = title.substr(6);
          // A page leaving for a live web server, and a local file opened the way a
          // dropped file is.
          webkit_web_view_evaluate_javascript(main->view, away_script.c_str(), -1, nullptr, nullptr, nullptr,
                                              nullptr, nullptr);
          webkit_web_view_load_uri(main->view, ("file://" + (dir / "dropped.html").string()).c_str());
          step = 2;
          ticks = 280;  // look again two seconds later
          return false;
        default:
          if (ticks < 300 - 1) return false;
          uri_after_navigation = webkit_web_view_get_uri(main->view);
          // As when the user clicks the close button: no page listener, so it closes.
          gtk_window_close(main->window);
          return true;
      }
    });
    return shell::setup_app(*app);
  };

  int code = fw::run_desktop(options, app->bridge, app->emitter);
  elsewhere.stop();
  away_thread.join();
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(results.is_object()) << "the fixture page did not finish";
  EXPECT_EQ(results["key"], fw::Json({{"ok", true}, {"value", testsupport::kTestPassphrase}}));
  EXPECT_EQ(results["greet"], fw::Json({{"ok", true}, {"value", "Hello, Ann! You've been greeted from C++!"}}));
  EXPECT_EQ(results["missing"]["error"],
            "invalid args `name` for command `greet`: command greet missing required key name");
  EXPECT_EQ(results["unknown"]["error"], "Command GET_DB_KEY not found");
  EXPECT_EQ(results["refused"]["error"], "Command plugin:fs|seek not allowed by ACL");
  EXPECT_EQ(results["log"]["ok"], true);
  EXPECT_EQ(results["origin"], "quarvel://localhost");
  EXPECT_EQ(results["secure"], true);
  EXPECT_EQ(results["alertReplaced"], true);
  EXPECT_EQ(event_title, R"({"name":"test://ping","payload":{"n":1}})");
  EXPECT_EQ(uri_after_navigation, "quarvel://localhost/index.html");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0], "quarvel://localhost/index.html");
  std::string log = testsupport::read_file(dir / "state" / "com.ostrel.quarvel" / "logs" / "Quarvel.log");
  EXPECT_NE(log.find("[webview][INFO] fixture page says hello"), std::string::npos) << log;
}

const char* const kPolicyPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>policy</title><script src="/probe.js"></script></head><body></body></html>)HTML";

// Served as a file of the program, so the policy lets it run; what it tries is not.
const char* const kPolicyProbe = R"JS(
const refused = [];
document.addEventListener('securitypolicyviolation', (event) => refused.push(event.effectiveDirective));
addEventListener('DOMContentLoaded', () => {
  document.body.insertAdjacentHTML('beforeend',
    '<img id="handler" src="missing.png" onerror="window.__handlerRan = true"><img id="outside" src="http://127.0.0.1:9/x.png">');
  const script = document.createElement('script');
  script.textContent = 'window.__scriptRan = true';
  document.body.append(script);
  const settled = (id) => new Promise((done) => {
    const img = document.getElementById(id);
    if (img.complete) return done();
    img.addEventListener('error', done);
    img.addEventListener('load', done);
  });
  Promise.all([settled('handler'), settled('outside')]).then(() => setTimeout(() => {
    document.title = 'done:' + JSON.stringify({ handler: !!window.__handlerRan, script: !!window.__scriptRan, refused: [...new Set(refused)].sort() });
  }));
});
)JS";

// The window's scheme answers with the headers of the program's own page (its content
// policy among them), and WebKit holds the page to them: an inline handler, an inline
// script and an outside image are refused.
TEST_F(WindowBridge, ThePolicyOfTheServedPageHolds) {
  auto app = shell::build_app(shell::build_context(), shell::kAppOrigin);
  fw::DesktopOptions options = window_options(*app);
  const auto served = shell::page_assets(shell::kAppOrigin)(std::string(shell::kAppOrigin) + "/index.html").headers;
  options.assets = [served](std::string_view request) {
    const bool probe = request.ends_with("/probe.js");
    auto headers = served;
    std::erase_if(headers, [](const auto& header) { return header.first == "Content-Type"; });
    return fw::AssetResponse{200, probe ? "text/javascript" : "text/html", headers, probe ? kPolicyProbe : kPolicyPage};
  };
  const fw::Json found = what_the_page_found(options, *app);
  ASSERT_TRUE(found.is_object()) << "the probe did not finish";
  EXPECT_EQ(found["handler"], false);
  EXPECT_EQ(found["script"], false);
  EXPECT_EQ(found["refused"], fw::Json::parse(R"(["img-src", "script-src-attr", "script-src-elem"])")) << found.dump();
}

// A long select asked for in parts: its rows come ahead to window.__ostrelPart, the reply
// counts them before the last rows; joined they are the whole answer. A short one comes whole.
const char* const kPartsPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>parts</title></head><body><script>
const post = (message) => window.webkit.messageHandlers.ostrel.postMessage(message);
const parts = [];
window.__ostrelPart = (id, rows) => parts.push([id, JSON.parse(rows)]);
(async () => {
  const db = JSON.parse(await post({ cmd: 'plugin:sql|load', args: { db: 'sqlite:' + location.hash.slice(1) } }));
  const query = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) SELECT i, 'r\u00e9sultat ' || i AS t FROM n";
  const whole = JSON.parse(await post({ cmd: 'plugin:sql|select', args: { db, query, values: [] } }));
  const reply = await post({ cmd: 'plugin:sql|select', args: { db, query, values: [] }, parts: 7 });
  const colon = reply.indexOf(':');
  const joined = parts.flatMap(([, rows]) => rows).concat(JSON.parse(reply.slice(colon + 1)));
  const short = await post({ cmd: 'plugin:sql|select', args: { db, query: 'SELECT 1 AS one', values: [] }, parts: 8 });
  document.title = 'done:' + JSON.stringify({ sent: Number(reply.slice(0, colon)), came: parts.length,
    ids: [...new Set(parts.map(([id]) => id))], rows: whole.length, same: JSON.stringify(joined) === JSON.stringify(whole), short });
})().catch((error) => (document.title = 'done:' + JSON.stringify({ error: String(error && error.message || error) })));
</script></body></html>)HTML";

TEST_F(WindowBridge, ALongSelectComesInPartsToAPageThatReadsThem) {
  auto app = shell::build_app(shell::build_context(), shell::kAppOrigin);
  fw::DesktopOptions options = window_options(*app);
  options.assets = [](std::string_view) { return fw::AssetResponse{200, "text/html", {}, kPartsPage}; };
  const std::string db = (dir / "parts.db").string();
  testsupport::write_file(dir / "parts.db", "");  // an empty file is an empty database
  fw::Json found;
  int ticks = 0;
  bool loaded = false;
  options.setup = [&] {
    every_100ms([&] {
      fw::WebWindow* main = fw::find_window("main");
      if (!loaded) {
        webkit_web_view_load_uri(main->view, (std::string(shell::kAppOrigin) + "/parts.html#" + db).c_str());
        loaded = true;
        return false;
      }
      std::string title = title_of("main");
      if (title.rfind("done:", 0) == 0) found = fw::Json::parse(title.substr(5));
      if (found.is_object() || ++ticks > 300) {
        gtk_window_close(main->window);
        return true;
      }
      return false;
    });
    return shell::setup_app(*app);
  };
  EXPECT_EQ(fw::run_desktop(options, app->bridge, app->emitter), 0);
  ASSERT_TRUE(found.is_object()) << "the page did not finish";
  ASSERT_FALSE(found.contains("error")) << found.dump();
  EXPECT_GT(found["sent"].get<int>(), 1);
  EXPECT_EQ(found["came"], found["sent"]);
  EXPECT_EQ(found["ids"], fw::Json::array({7}));
  EXPECT_EQ(found["rows"], 40001);  // the names, then the rows
  EXPECT_EQ(found["same"], true);
  EXPECT_EQ(found["short"], R"(0:[{"columns":["one"]},[1]])");
}

// A same-origin sub-frame running script of its own: every frame has the message handler, but
// only the top frame's calls are answered, whatever the sub-frame sends.
const char* const kFramesPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>frames</title></head><body><script>
const settle = (promise) => promise.then((text) => ({ ok: true, value: JSON.parse(text) }), (error) => ({ ok: false, error: error.message }));
const call = (cmd, args) => settle(window.webkit.messageHandlers.ostrel.postMessage({ cmd, args }));
(async () => {
  const found = { top: await call('greet', { name: 'Top' }) };
  const inner = new Promise((done) => window.addEventListener('message', (event) => done(event.data)));
  const frame = document.createElement('iframe');
  frame.srcdoc = `<script>
    const handler = window.webkit.messageHandlers.ostrel;
    const settle = (promise) => promise.then((text) => ({ ok: true, value: JSON.parse(text) }), (error) => ({ ok: false, error: error.message }));
    Promise.all([
      settle(handler.postMessage({ cmd: 'greet', args: { name: 'Inner' } })),
      settle(handler.postMessage({ cmd: 'plugin:app|version', args: {} })),
      settle(handler.postMessage({ frame: 'f'.repeat(32), call: { cmd: 'get_db_key', args: {} } })),
    ]).then((calls) => parent.postMessage({ calls, shown: /[0-9a-f]{32}/.test(String(parent.webkit.messageHandlers.ostrel.postMessage)) }, '*'));
  <\/script>`;
  document.body.append(frame);
  Object.assign(found, await inner);
  found.after = await call('get_db_key', {});
  document.title = 'done:' + JSON.stringify(found);
})().catch((error) => (document.title = 'done:' + JSON.stringify({ error: String(error && error.message || error) })));
</script></body></html>)HTML";

TEST_F(WindowBridge, OnlyTheTopFrameIsAnswered) {
  auto app = shell::build_app(shell::build_context(), shell::kAppOrigin);
  fw::DesktopOptions options = window_options(*app);
  options.assets = [](std::string_view) { return fw::AssetResponse{200, "text/html", {}, kFramesPage}; };
  const fw::Json found = what_the_page_found(options, *app);
  ASSERT_TRUE(found.is_object()) << "the page did not finish";
  ASSERT_FALSE(found.contains("error")) << found.dump();
  EXPECT_EQ(found["top"], fw::Json({{"ok", true}, {"value", "Hello, Top! You've been greeted from C++!"}}));
  const fw::Json refused = {{"ok", false}, {"error", "Calls are answered only to the window's top frame"}};
  EXPECT_EQ(found["calls"], fw::Json::array({refused, refused, refused})) << found.dump();
  EXPECT_EQ(found["shown"], false);
  EXPECT_EQ(found["after"], fw::Json({{"ok", true}, {"value", testsupport::kTestPassphrase}}));
}

const char* const kStoragePage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>storage</title></head><body><script>
const before = window.localStorage.getItem('probe');
window.localStorage.setItem('probe', 'kept');
document.title = 'done:' + JSON.stringify({ before });
</script></body></html>)HTML";

// The program's windows on the folders of the environment, every address answered with page:
// the runs below are child processes of their tests.
fw::DesktopOptions child_run_options(const shell::App& app, const char* page) {
  fw::DesktopOptions options;
  options.scheme = shell::kAppScheme;
  options.windows = app.context.config.windows;
  options.website_data_dir = base::app_data_dir() / "webview";
  options.website_cache_dir = fs::path(g_get_user_cache_dir()) / "com.ostrel.quarvel" / "webview";
  options.assets = [page](std::string_view) {
    return fw::AssetResponse{200, "text/html", {{"Access-Control-Allow-Origin", shell::kAppOrigin}}, page};
  };
  return options;
}

// One run of the program's window on the folders of the environment: shows the storage
// page, closes the window as the user does, and prints what the page found.
TEST(WindowStorageRun, DISABLED_OneRun) {
  auto app = shell::build_app(shell::build_context(), shell::kAppOrigin);
  fw::DesktopOptions options = child_run_options(*app, kStoragePage);
  int ticks = 0;
  options.setup = [&] {
    every_100ms([&] {
      std::string title = title_of("main");
      if (title.rfind("done:", 0) == 0) {
        std::printf("STORAGE=%s\n", title.substr(5).c_str());
        gtk_window_close(fw::find_window("main")->window);
        return true;
      }
      if (++ticks > 300) fw::request_exit(2);
      return ticks > 300;
    });
    return shell::setup_app(*app);
  };
  EXPECT_EQ(fw::run_desktop(options, app->bridge, app->emitter), 0);
}

// Whether a label with this text is shown anywhere in the widget's tree.
bool shows_label(GtkWidget* widget, const std::string& text) {
  if (GTK_IS_LABEL(widget) && gtk_widget_is_visible(widget) && text == gtk_label_get_text(GTK_LABEL(widget))) return true;
  if (!GTK_IS_CONTAINER(widget)) return false;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  bool found = false;
  for (GList* c = children; c && !found; c = c->next) found = shows_label(GTK_WIDGET(c->data), text);
  g_list_free(children);
  return found;
}

// Before its first page has loaded (the web view's own process may take seconds to start) the
// window shows the loading text over the view; once the page stands it is gone.
TEST_F(WindowBridge, TheWindowShowsItsLoadingTextUntilThePageHasLoaded) {
  auto app = shell::build_app(shell::build_context(), shell::kAppOrigin);
  fw::DesktopOptions options = window_options(*app);
  options.loading_text = "Please wait...";
  options.assets = [](std::string_view) {
    return fw::AssetResponse{200, "text/html", {{"Access-Control-Allow-Origin", shell::kAppOrigin}}, kFixturePage};
  };
  bool shown_at_first = false, shown_after_load = true;
  int ticks = 0;
  options.setup = [&] {
    GtkWidget* window = GTK_WIDGET(fw::find_window("main")->window);
    shown_at_first = shows_label(window, "Please wait...");
    every_100ms([&, window] {
      if (++ticks > 300) {
        fw::request_exit(2);
        return true;
      }
      fw::WebWindow* main = fw::find_window("main");
      if (title_of("main").rfind("done:", 0) != 0 || webkit_web_view_is_loading(main->view)) return false;
      shown_after_load = shows_label(window, "Please wait...");
      gtk_window_close(GTK_WINDOW(window));
      return true;
    });
    return shell::setup_app(*app);
  };
  EXPECT_EQ(fw::run_desktop(options, app->bridge, app->emitter), 0);
  EXPECT_TRUE(shown_at_first);
  EXPECT_FALSE(shown_after_load);
  // Its spinner is drawn by hand: a themed icon would load the SVG library into the process
  // for good, for a sign that stands a second.
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_EQ(mapped.find("librsvg"), std::string::npos) << "the SVG library is mapped into the program";
}

// The visible file chooser, or nullptr.
GtkWidget* shown_file_chooser() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  }
  g_list_free(all);
  return found;
}

// One run of the program's window asking for the backup's save dialog, as the page does:
// prints the dialog's frame on the screen once it stands still, keeps a picture of the screen
// and cancels.
TEST(DialogPlacementRun, DISABLED_OneRun) {
  auto app = shell::build_app(shell::build_context(), shell::kAppOrigin);
  fw::DesktopOptions options = child_run_options(*app, kFixturePage);
  fw::Invocation save;
  save.command = "plugin:dialog|save";
  save.args = {{"title", "Save Database Backup"}, {"defaultPath", "quarvel_backup_2026-01-01.db"}};
  save.source = {"main", shell::kAppOrigin, true, "main#1"};
  int ticks = 0;
  std::string last;
  int stable_since = 0;
  options.setup = [&] {
    app->bridge.handle(save, fw::Responder([](bool, fw::Json answer) { std::printf("ANSWER=%s\n", answer.dump().c_str()); }));
    every_100ms([&] {
      if (++ticks > 300) {
        fw::request_exit(2);
        return true;
      }
      GtkWidget* chooser = shown_file_chooser();
      if (!chooser) return false;
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gtk_widget_get_window(chooser), &frame);
      const std::string now = std::to_string(frame.x) + " " + std::to_string(frame.y) + " " +
                              std::to_string(frame.width) + " " + std::to_string(frame.height);
      // Placed once it stays the same for half a second.
      if (now != last) {
        last = now;
        stable_since = ticks;
        return false;
      }
      if (ticks - stable_since < 5) return false;
      std::printf("DIALOG=%s\n", now.c_str());
      std::fflush(stdout);
      fs::create_directories(OSTREL_TEST_ARTIFACTS);
      std::system(("/usr/bin/import -window root " + std::string(OSTREL_TEST_ARTIFACTS) + "/save-dialog-1280x720.png").c_str());
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      gtk_window_close(fw::find_window("main")->window);
      return true;
    });
    return shell::setup_app(*app);
  };
  EXPECT_EQ(fw::run_desktop(options, app->bridge, app->emitter), 0);
}

// On a 1280 by 720 screen without a window manager the save dialog (its Save button at the
// bottom) lies wholly on the screen.
TEST(DialogPlacement, TheSaveDialogFitsASmallScreen) {
  testsupport::TempDir dir;
  const auto env = testsupport::child_env(dir.path());
  auto run = testsupport::run_program("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1280x720x24", SELF_PATH,
                                                            "--gtest_also_run_disabled_tests",
                                                            "--gtest_filter=DialogPlacementRun.*"},
                                      env);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("ANSWER=null"), std::string::npos) << run.out;
  const auto at = run.out.find("DIALOG=");
  ASSERT_NE(at, std::string::npos) << run.out;
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at, "DIALOG=%d %d %d %d", &x, &y, &width, &height), 4) << run.out;
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + width, 1280) << "x " << x << ", width " << width;
  EXPECT_LE(y + height, 720) << "y " << y << ", height " << height;
}

// Browser storage belongs to the program's origin and lives in the application's
// folders, so what the page keeps is there at the next start.
TEST(WindowStorage, SurvivesARestart) {
  testsupport::TempDir dir;
  const auto env = testsupport::child_env(dir.path());
  const std::vector<std::string> args = {"--gtest_also_run_disabled_tests", "--gtest_filter=WindowStorageRun.*"};
  auto first = testsupport::run_program(SELF_PATH, args, env);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_NE(first.out.find(R"(STORAGE={"before":null})"), std::string::npos) << first.out;
  auto second = testsupport::run_program(SELF_PATH, args, env);
  ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
  EXPECT_NE(second.out.find(R"(STORAGE={"before":"kept"})"), std::string::npos) << second.out;
}

}  // namespace
