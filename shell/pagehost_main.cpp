// ostrel_pagehost: the page and the same bridge as the desktop program, served on
// 127.0.0.1 for tests and development. Never started by the desktop program.
//   ostrel_pagehost [--port N]     (0 or none: any free port)
// Prints PAGEHOST_URL=<address with the run's token> once listening; ends on SIGTERM,
// SIGINT or when its standard input (a pipe or terminal) closes.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app.hpp"
#include "commands.hpp"
#include "main_thread.hpp"
#include "pagehost.hpp"
#include "paths.hpp"

namespace {

int parse_port(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    if (arg == "--port" && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.rfind("--port=", 0) == 0) {
      value = arg.substr(7);
    } else {
      continue;
    }
    char* end = nullptr;
    long port = std::strtol(value.c_str(), &end, 10);
    if (!end || *end || port < 0 || port > 65535) {
      std::fprintf(stderr, "invalid --port %s\n", value.c_str());
      std::exit(2);
    }
    return static_cast<int>(port);
  }
  return 0;
}

gboolean on_stop_signal(gpointer) {
  fw::request_exit(0);
  return G_SOURCE_REMOVE;
}

gboolean on_stdin(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & (G_IO_HUP | G_IO_ERR)) {
    fw::request_exit(0);
    return G_SOURCE_REMOVE;
  }
  char buffer[256];
  gsize read = 0;
  GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    fw::request_exit(0);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Only a pipe or a terminal can close; /dev/null would end the host at once.
void watch_stdin() {
  struct stat st {};
  if (fstat(STDIN_FILENO, &st) != 0) return;
  if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !isatty(STDIN_FILENO)) return;
  GIOChannel* channel = g_io_channel_unix_new(STDIN_FILENO);
  g_io_channel_set_encoding(channel, nullptr, nullptr);
  g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  g_io_channel_unref(channel);
}

}  // namespace

int main(int argc, char** argv) {
  int port = parse_port(argc, argv);
  // Dialogs need a display; without one the host still serves everything else.
  gtk_init_check(nullptr, nullptr);
  ctx::AppContext context = shell::build_context();
  // The host shares the data folder with the desktop program and other hosts: it holds the
  // folder's use, so none of them removes a temporary file it is writing.
  shell::FolderUse use;
  if (auto folder = base::app_data_dir(); !folder.empty()) use = shell::use_data_folder(folder);
  try {
    fw::PageHost host(port);
    auto app = shell::build_app(std::move(context), host.origin());
    shell::log_removed_leftovers(*app, use);
    if (auto error = shell::setup_app(*app)) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", error->c_str());
      return 101;
    }
    host.start(app->bridge, app->emitter, shell::page_assets(host.origin()));
    g_unix_signal_add(SIGTERM, on_stop_signal, nullptr);
    g_unix_signal_add(SIGINT, on_stop_signal, nullptr);
    watch_stdin();
    std::printf("PAGEHOST_URL=%s\n", host.url().c_str());
    std::fflush(stdout);
    int code = fw::run_main_loop();
    host.stop();
    shell::close_commands();
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the page host: %s\n", e.what());
    return 101;
  }
}
