#include "main_thread.hpp"

#include <glib.h>

#include <atomic>

namespace fw {

namespace {
std::atomic<int> exit_code{0};
GMainLoop* loop = nullptr;
std::atomic<bool> exit_requested{false};
}  // namespace

void run_on_main(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int run_main_loop() {
  loop = g_main_loop_new(nullptr, FALSE);
  if (!exit_requested) g_main_loop_run(loop);
  g_main_loop_unref(loop);
  loop = nullptr;
  return exit_code;
}

void request_exit(int code) {
  exit_code = code;
  exit_requested = true;
  run_on_main([] {
    if (loop) g_main_loop_quit(loop);
  });
}

}  // namespace fw
