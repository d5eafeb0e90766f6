#pragma once
// The GLib main loop owns the window and every GTK object; work from other threads
// reaches it through here.
#include <functional>

namespace fw {

// Runs fn on the thread of the default GLib main context: inline when the caller is
// that thread, else queued for the next loop iteration. Never waits.
void run_on_main(std::function<void()> fn);

// Runs fn on that thread once, ms milliseconds from now; callable from any thread.
void run_on_main_after(int ms, std::function<void()> fn);

// Runs the main loop on the calling thread until request_exit; returns its code.
int run_main_loop();

// Ends the main loop with this exit code; callable from any thread.
void request_exit(int code);

}  // namespace fw
