// The window bridge in the real window (the program's own bridge and services under WebKitGTK).
//   window_bench <scratch folder> [blocks of 50 calls each]
//     the round trip beside its anchor, a fetch of a static file over the program's scheme; the
//     page alternates the two and this program prints "BRIDGE <bridge ms> <fetch ms>".
//   window_bench <scratch folder> lists <keyed database> [runs]
//     the patient directory's statements on a filled database, every row of each handed whole to
//     a bare page (no parts, nothing drawn) beside the engine making them with none handed over;
//     prints table rows without a goal (what users see is the directory drawn, in page mode).
//   window_bench <scratch folder> page <filled home> <figure set> <driver script> [runs]
//     the program's own page on the filled home, driven from inside by the driver script
//     (bench/window-pages.js, which names its figure sets, after bench/bare-work.js beside it):
//     each drawing figure beside a bare page in the same window doing the same work (the goal),
//     and beside its statements sent again through the same bridge (told only); prints table rows.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "app.hpp"
#include "main_thread.hpp"
#include "window.hpp"

namespace {

// A page that loads the database, runs `body` (which leaves its medians in `figures`) and
// leaves them for this program to read (see Run).
std::string bench_page(const std::string& db, const std::string& body) {
  return R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>bench</title></head><body><script>
// Taken once, as the page's bridge takes it: a later look-up may hand a handler without the
// window's bridge script on it.
const handler = window.webkit.messageHandlers.ostrel;
const call = (cmd, args) => handler.postMessage({ cmd, args }).then(JSON.parse);
// A select's rows made into objects as the page's bridge makes them (names once, then lists).
const objects = (items) => {
  const rows = [];
  let names = [];
  for (const item of items) {
    if (!Array.isArray(item)) names = item.columns;
    else {
      const row = {};
      for (let i = 0; i < names.length; i++) row[names[i]] = item[i];
      rows.push(row);
    }
  }
  return rows;
};
const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
(async () => {
  try {
    const db = await call('plugin:sql|load', { db: )HTML" +
         fw::Json(db).dump() + " });\n" + body + R"HTML(
    window.__benchResults = JSON.stringify(figures);
    document.title = 'done';
  } catch (error) {
    document.title = 'failed:' + (error && error.message ? error.message : error);
  }
})();
</script></body></html>)HTML";
}

std::string bridge_page(const std::string& db, int rounds) {
  return bench_page(db, R"JS(
    // The page's clock ticks in whole milliseconds: time blocks of 50 and take their mean.
    const bridge = [], fetched = [];
    for (let i = 0; i < )JS" + std::to_string(rounds) + R"JS(; i++) {
      let t = performance.now();
      for (let j = 0; j < 50; j++) await call('plugin:sql|select', { db, query: 'SELECT 1', values: [] });
      bridge.push((performance.now() - t) / 50);
      t = performance.now();
      for (let j = 0; j < 50; j++) await (await fetch('/static.txt', { cache: 'no-store' })).text();
      fetched.push((performance.now() - t) / 50);
    }
    const figures = [median(bridge), median(fetched)];)JS");
}

// The directory's two searches: every patient ("All Time") and a first-name prefix.
std::string lists_page(const std::string& db, int runs) {
  return bench_page(db, R"JS(
    const key = await call('get_db_key', {});
    await call('plugin:sql|execute', { db, query: `PRAGMA key = '${key.replace(/'/g, "''")}'`, values: [] });
    await call('plugin:sql|execute', { db, query: 'PRAGMA cipher_compatibility = 3', values: [] });
    const figures = [];
    // The directory's own statement (ui/patients/patientsMixin.ts patientSearch).
    const columns = 'patient_id, title, first_name, last_name, sex, years, months, days, mobile, address, registered_on';
    for (const [label, where, values] of [
      ['"All Time"', '', []],
      ['"Filter", first-name prefix', " WHERE first_name LIKE ? ESCAPE '\\'", ['Rai%']],
    ]) {
      const query = `SELECT ${columns} FROM patient${where} ORDER BY patient_id DESC`;
      const ours = [], engine = [];
      let found = 0;
      for (let run = 0; run < )JS" + std::to_string(runs) + R"JS(; run++) {
        let t = performance.now();
        const rows = objects(await call('plugin:sql|select', { db, query, values }));
        found = rows.length;
        if (found && rows[found - 1].patient_id === undefined) throw new Error('rows without their columns');
        ours.push(performance.now() - t);
        t = performance.now();
        await call('plugin:sql|select', { db, query: `WITH made AS MATERIALIZED (${query}) SELECT count(*) AS n FROM made`, values });
        engine.push(performance.now() - t);
      }
      figures.push([label, found, median(ours), median(engine)]);
    })JS");
}

// A setting of the settings file installed beside this program ("name = value").
std::string build_setting(const std::string& name) {
  std::ifstream file(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ostrel.conf");
  for (std::string line; std::getline(file, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trimmed = [](std::string text) {
      text.erase(0, text.find_first_not_of(" \t"));
      text.erase(text.find_last_not_of(" \t\r") + 1);
      return text;
    };
    if (trimmed(line.substr(0, eq)) == name) return trimmed(line.substr(eq + 1));
  }
  return "";
}

std::string script_at(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (source.empty()) throw std::runtime_error("no script at " + path.string());
  return source;
}

// The driver with its setup, after the bare page's work it shares with the Chromium figures.
std::string driver_script(const std::string& path, const std::string& figures, int runs) {
  const fw::Json setup = {{"admin", {"quarvel", build_setting("admin_initial_password")}}, {"figures", figures}, {"runs", runs}};
  return script_at(std::filesystem::path(path).parent_path() / "bare-work.js") + "\nwindow.__benchSetup = " +
         setup.dump() + ";\n" + script_at(path);
}

// A page tells its end in its title: "done" once its medians are in window.__benchResults (JSON
// text; a title holds only the first thousand characters), or "failed:<text>".
struct Run {
  std::string title;
  std::string results;
  int ticks = 0;
  int limit = 3000;  // ticks of 100 ms
};

void read_results(WebKitWebView* view, Run* run) {
  webkit_web_view_evaluate_javascript(
      view, "window.__benchResults", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          static_cast<Run*>(data)->results = text;
          g_free(text);
        }
        if (value) g_object_unref(value);
        fw::request_exit(0);
      },
      run);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_bench <scratch folder> [blocks]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::string mode = argc > 2 ? argv[2] : "";
  const bool lists = argc > 3 && mode == "lists";
  const bool pages = argc > 5 && mode == "page";
  const int rounds = pages ? (argc > 6 ? std::atoi(argv[6]) : 5)
                     : lists ? (argc > 4 ? std::atoi(argv[4]) : 5)
                             : argc > 2 ? std::atoi(argv[2]) : 15;
  for (const char* folder : {"data", "state", "cache"}) std::filesystem::create_directories(dir / folder);
  // The page's own database is the filled home's; the web view's storage stays in the scratch folder.
  const std::filesystem::path home = pages ? std::filesystem::absolute(argv[3]) : dir;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  if (pages) setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  // The web view paints as the desktop program's does.
  fw::choose_page_painting();
  const auto db = lists ? std::filesystem::absolute(argv[3]) : dir / "data" / "bench.db";
  if (!lists) std::ofstream{db};  // an empty file is an empty database

  auto app = shell::build_app(shell::build_context(), shell::kAppOrigin);
  fw::DesktopOptions options;
  options.scheme = shell::kAppScheme;
  options.windows = app->context.config.windows;
  options.website_data_dir = dir / "data" / "webview";
  options.website_cache_dir = dir / "cache" / "webview";
  const std::string html = lists ? lists_page("sqlite:" + db.string(), rounds) : bridge_page("sqlite:" + db.string(), rounds);
  if (pages) {
    options.assets = shell::page_assets(shell::kAppOrigin);
    app->bridge.add_service(fw::Service{"bench", {}, driver_script(argv[5], argv[4], rounds), {}});
  } else options.assets = [&html](std::string_view request) {
    const std::vector<std::pair<std::string, std::string>> cors{{"Access-Control-Allow-Origin", shell::kAppOrigin}};
    if (request.find("static.txt") != std::string_view::npos) return fw::AssetResponse{200, "text/plain", cors, "static"};
    return fw::AssetResponse{200, "text/html", cors, html};
  };
  Run run;
  if (pages) run.limit = 12000;  // every figure of a filled home, seven times
  options.setup = [&] {
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
          auto* run = static_cast<Run*>(data);
          fw::WebWindow* w = fw::find_window("main");
          const char* title = w ? webkit_web_view_get_title(w->view) : nullptr;
          run->title = title ? title : "";
          if (run->title == "done") {
            read_results(w->view, run);
            return G_SOURCE_REMOVE;
          }
          if (run->title.rfind("failed:", 0) == 0 || ++run->ticks > run->limit) {
            fw::request_exit(0);
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        &run);
    return shell::setup_app(*app);
  };
  fw::run_desktop(options, app->bridge, app->emitter);
  if (run.title != "done" || run.results.empty()) {
    std::fprintf(stderr, "the page did not finish: %s\n", run.title.c_str());
    return 1;
  }
  const auto medians = fw::Json::parse(run.results);
  if (pages) {
    // A figure may name its own anchor and a goal of its own (a time, or why there is none);
    // beside its statements it is told only where the bare page's row carries its goal.
    for (const auto& figure : medians) {
      const std::string label = figure.at("label").get<std::string>();
      const bool bare = figure.contains("bare");
      const std::string anchor = figure.value("anchorText", std::string("its statements alone through the window's bridge"));
      const std::string goal = figure.value("goal", std::string(bare ? "told only: goal on its bare-page row" : ""));
      std::printf("BENCH\t%s in the real window (%d statements) / %s\t%.1f\t%.1f\tms\t%s\n", label.c_str(),
                  figure.at("statements").get<int>(), anchor.c_str(), figure.at("ours").get<double>(),
                  figure.at("anchor").get<double>(), goal.c_str());
      if (bare) {
        std::fprintf(stderr, "bare page of %s: %s\n", label.c_str(), figure.at("bareWork").get<std::string>().c_str());
        std::printf("BENCH\t%s in the real window / a bare page in the real window doing the same work\t%.1f\t%.1f\tms\t"
                    "<= 1.2\n",
                    label.c_str(), figure.at("ours").get<double>(), figure.at("bare").get<double>());
      }
    }
    return 0;
  }
  if (lists) {
    for (const auto& figure : medians) {
      std::printf("BENCH\tpatient directory %s, every one of the %d patients handed to a bare page through the real "
                  "window's bridge / the engine alone\t%.1f\t%.1f\tms\tnone: nothing is drawn\n",
                  figure[0].get<std::string>().c_str(), figure[1].get<int>(), figure[2].get<double>(),
                  figure[3].get<double>());
    }
    return 0;
  }
  std::printf("BRIDGE %.3f %.3f\n", medians[0].get<double>(), medians[1].get<double>());
  return 0;
}
