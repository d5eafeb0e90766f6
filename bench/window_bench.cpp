// The window bridge's round trip in the real window, beside its anchor: a fetch of a static
// file over the program's scheme. The page alternates the two and reports both medians;
// this program prints "BRIDGE <bridge ms> <fetch ms>" among the log lines.
//   window_bench <scratch folder> [blocks of 50 calls each]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app.hpp"
#include "main_thread.hpp"
#include "window.hpp"

namespace {

std::string page(const std::string& db, int rounds) {
  return R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"><title>bench</title></head><body><script>
const call = (cmd, args) => window.webkit.messageHandlers.ostrel.postMessage({ cmd, args });
const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
(async () => {
  try {
    const db = await call('plugin:sql|load', { db: )HTML" +
         fw::Json(db).dump() + R"HTML( });
    // The page's clock ticks in whole milliseconds: time blocks of 50 and take their mean.
    const bridge = [], fetched = [];
    for (let i = 0; i < )HTML" +
         std::to_string(rounds) + R"HTML(; i++) {
      let t = performance.now();
      for (let j = 0; j < 50; j++) await call('plugin:sql|select', { db, query: 'SELECT 1', values: [] });
      bridge.push((performance.now() - t) / 50);
      t = performance.now();
      for (let j = 0; j < 50; j++) await (await fetch('/static.txt', { cache: 'no-store' })).text();
      fetched.push((performance.now() - t) / 50);
    }
    document.title = 'done:' + JSON.stringify([median(bridge), median(fetched)]);
  } catch (error) {
    document.title = 'failed:' + (error && error.message ? error.message : error);
  }
})();
</script></body></html>)HTML";
}

struct Run {
  std::string title;
  int ticks = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_bench <scratch folder> [blocks]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  for (const char* folder : {"data", "state", "cache"}) std::filesystem::create_directories(dir / folder);
  setenv("HOME", dir.c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  const auto db = dir / "data" / "bench.db";
  std::ofstream{db};  // an empty file is an empty database

  auto app = shell::build_app(shell::build_context(), fw::kAppOrigin);
  fw::DesktopOptions options;
  options.windows = app->context.config.windows;
  options.website_data_dir = dir / "data" / "webview";
  options.website_cache_dir = dir / "cache" / "webview";
  const std::string html = page("sqlite:" + db.string(), rounds);
  options.assets = [&html](std::string_view request) {
    const std::vector<std::pair<std::string, std::string>> cors{{"Access-Control-Allow-Origin", fw::kAppOrigin}};
    if (request.find("static.txt") != std::string_view::npos) return fw::AssetResponse{200, "text/plain", cors, "static"};
    return fw::AssetResponse{200, "text/html", cors, html};
  };
  Run run;
  options.setup = [&] {
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
          auto* run = static_cast<Run*>(data);
          fw::WebWindow* w = fw::find_window("main");
          const char* title = w ? webkit_web_view_get_title(w->view) : nullptr;
          run->title = title ? title : "";
          if (run->title.rfind("done:", 0) == 0 || run->title.rfind("failed:", 0) == 0 || ++run->ticks > 600) {
            fw::request_exit(0);
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        &run);
    return shell::setup_app(*app);
  };
  fw::run_desktop(options, app->bridge, app->emitter);
  if (run.title.rfind("done:", 0) != 0) {
    std::fprintf(stderr, "the page did not finish: %s\n", run.title.c_str());
    return 1;
  }
  const auto medians = fw::Json::parse(run.title.substr(5));
  std::printf("BRIDGE %.3f %.3f\n", medians[0].get<double>(), medians[1].get<double>());
  return 0;
}
