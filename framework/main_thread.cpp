/*
 * Runs functions on GLib's default main context and owns the loop that drives it, including its
 * exit code.
 */
#include "main_thread.hpp"

#include <glib.h>

#include <atomic>

namespace fw {

namespace {
std::atomic<int> exit_code{0};
GMainLoop* loop = nullptr;
std::atomic<bool> exit_requested{false};

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }
}  // namespace

void run_on_main(std::function<void()> fn) {
  // On the thread that owns the context fn runs at once, before this returns; otherwise it is
  // queued.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(fn)), delete_task);
}

void run_on_main_after(int ms, std::function<void()> fn) {
  GSource* source = g_timeout_source_new(static_cast<guint>(ms < 0 ? 0 : ms));
  g_source_set_callback(source, run_task, new Task(std::move(fn)), delete_task);
  g_source_attach(source, nullptr);
  // The context holds its own reference after the attach.
  g_source_unref(source);
}

int run_main_loop() {
  loop = g_main_loop_new(nullptr, FALSE);
  // An exit requested before the loop exists finds nothing to quit, so the flag keeps it from
  // starting.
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
