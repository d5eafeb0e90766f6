// Queries on the program's windows, their destruction, and the fallback that ends a
// window whose close the page was asked about but never finished.
#include "args.hpp"
#include "main_thread.hpp"
#include "services.hpp"

namespace fw::services {

namespace {

using Query = std::function<Json(NativeWindow&)>;

// The page counts physical pixels; the backend logical ones.
Json xy(Point p, int scale) { return {{"x", double(p.x) * scale}, {"y", double(p.y) * scale}}; }
// Widened to double before multiplying, so the product cannot overflow an int: 800 by 600 at scale
// 2 gives 1600 by 1200.
Json size(int width, int height, int scale) { return {{"width", double(width) * scale}, {"height", double(height) * scale}}; }

// Null stands for no monitor. Size and position are scaled by the monitor's own factor, not by
// that of the window asking.
Json monitor(const std::optional<Monitor>& m) {
  if (!m) return nullptr;
  const Rect& r = m->geometry;
  return {{"name", m->name ? Json(*m->name) : Json(nullptr)},
          {"size", size(r.width, r.height, m->scale_factor)},
          {"position", xy({r.x, r.y}, m->scale_factor)},
          {"scaleFactor", double(m->scale_factor)}};
}

using Flag = bool WindowFlags::*;

}  // namespace

// The close sink and the command handlers hold the backend by reference, so it must outlive both
// the returned service and the emitter's use of the sink.
Service window_service(WindowBackend& backend, Emitter& emitter, int close_fallback_ms) {
  // Looks the label up when it runs and does nothing if the window is gone, so the page's own
  // destroy and the later fallback can both arrive.
  auto destroy = [&backend](const std::string& label) {
    if (auto w = backend.find(label)) w->destroy();
  };
  emitter.add_sink([destroy, close_fallback_ms](const std::string& event, const Json& payload) {
    if (event != kCloseRequestedEvent) return;
    std::string label = payload.is_object() ? payload.value("label", "main") : "main";
    // Nothing cancels this timer. It carries the label rather than a window pointer, since the
    // page may have ended the window before the delay is over.
    run_on_main_after(close_fallback_ms, [destroy, label] { destroy(label); });
  });

  // Runs the query on the main thread against the window the call names ({label}, else
  // the calling window).
  auto on_window = [&backend](Query query) -> CommandHandler {
    return [&backend, query](const Invocation& call, const Responder& responder) {
      std::string label = Args(call).optional_text("label").value_or(call.source.window_label);
      // The label is settled before the hop; query and responder are copied into the task because
      // the handler's references may not last until it runs.
      run_on_main([=, &backend] {
        auto w = backend.find(label);
        if (!w) return responder.reject("window not found: " + label);
        // An exception from the query becomes the call's rejection instead of escaping into the
        // main loop.
        try {
          responder.resolve(query(*w));
        } catch (const std::exception& e) {
          responder.reject(e.what());
        }
      });
    };
  };
  // The outer lambda is used only while the service is built, so capturing by reference is enough;
  // the stored query keeps its own copy of the member pointer.
  auto flag = [&](Flag f) { return on_window([f](NativeWindow& w) { return Json(w.flags().*f); }); };

  Service s;
  s.name = "window";
  auto& c = s.commands;
  c["title"] = on_window([](NativeWindow& w) { return Json(w.title()); });
  c["scale_factor"] = on_window([](NativeWindow& w) { return Json(double(w.scale_factor())); });
  c["inner_size"] = on_window([](NativeWindow& w) {
    Size s = w.inner_size();
    return size(s.width, s.height, w.scale_factor());
  });
  c["outer_size"] = on_window([](NativeWindow& w) {
    Rect r = w.outer_frame();
    return size(r.width, r.height, w.scale_factor());
  });
  c["inner_position"] = on_window([](NativeWindow& w) { return xy(w.inner_position(), w.scale_factor()); });
  c["outer_position"] = on_window([](NativeWindow& w) {
    Rect r = w.outer_frame();
    return xy({r.x, r.y}, w.scale_factor());
  });
  c["is_maximized"] = flag(&WindowFlags::maximized);
  c["is_minimized"] = flag(&WindowFlags::minimized);
  c["is_fullscreen"] = flag(&WindowFlags::fullscreen);
  c["is_always_on_top"] = flag(&WindowFlags::always_on_top);
  c["is_focused"] = flag(&WindowFlags::focused);
  c["is_visible"] = flag(&WindowFlags::visible);
  c["is_decorated"] = flag(&WindowFlags::decorated);
  c["is_enabled"] = flag(&WindowFlags::enabled);
  c["is_closable"] = flag(&WindowFlags::closable);
  // No separate maximize switch: a resizable window can be maximised.
  c["is_resizable"] = flag(&WindowFlags::resizable);
  // Copies the handler just stored, so is_resizable must be assigned first; otherwise this would
  // copy an empty one.
  c["is_maximizable"] = c["is_resizable"];
  // The answer is fixed, but an unknown label is still rejected by on_window.
  c["is_minimizable"] = on_window([](NativeWindow&) { return Json(true); });
  c["theme"] = on_window([&backend](NativeWindow&) { return Json(backend.prefers_dark_theme() ? "dark" : "light"); });
  c["current_monitor"] = on_window([](NativeWindow& w) { return monitor(w.current_monitor()); });
  c["primary_monitor"] = on_window([&backend](NativeWindow&) { return monitor(backend.primary_monitor()); });
  c["available_monitors"] = on_window([&backend](NativeWindow&) {
    // Starts as an array so that no monitors gives [] rather than null.
    Json out = Json::array();
    for (const auto& m : backend.monitors()) out.push_back(monitor(m));
    return out;
  });
  // Needs no window, so it bypasses on_window and ignores any label; a point on no monitor
  // resolves to null.
  c["monitor_from_point"] = [&backend](const Invocation& call, const Responder& responder) {
    Args a(call);
    Point p{static_cast<int>(a.integer("x")), static_cast<int>(a.integer("y"))};
    run_on_main([=, &backend] { responder.resolve(monitor(backend.monitor_at(p))); });
  };
  c["cursor_position"] = on_window([&backend](NativeWindow& w) {
    // With no pointer position known, a default Point is answered instead of an error.
    return xy(backend.pointer_position().value_or(Point{}), w.scale_factor());
  });
  c["get_all_windows"] = [&backend](const Invocation&, const Responder& responder) {
    run_on_main([=, &backend] { responder.resolve(backend.labels()); });
  };
  // A window that is not resizable is left as it is, and the call still resolves with null.
  c["internal_toggle_maximize"] = on_window([](NativeWindow& w) {
    WindowFlags f = w.flags();
    if (f.resizable) w.set_maximized(!f.maximized);
    return Json(nullptr);
  });
  // Answered first: the window, its view and the call's reply go with the destroy.
  c["destroy"] = on_window([destroy](NativeWindow& w) {
    // Passes a copy of the label, not the window reference, which may be dead by the time the task
    // runs.
    run_on_main([destroy, label = w.label()] { destroy(label); });
    return Json(nullptr);
  });
  return s;
}

}  // namespace fw::services
