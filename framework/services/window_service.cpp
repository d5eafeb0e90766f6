// Queries on the program's windows, their destruction, and the fallback that ends a
// window whose close the page was asked about but never finished.
#include <gtk/gtk.h>

#include "args.hpp"
#include "main_thread.hpp"
#include "services.hpp"
#include "window.hpp"

namespace fw::services {

namespace {

using Query = std::function<Json(WebWindow&)>;

Json xy(double x, double y) { return {{"x", x}, {"y", y}}; }
Json size(double w, double h) { return {{"width", w}, {"height", h}}; }

double scale(WebWindow& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.window)); }

GdkWindowState state(WebWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

GdkRectangle frame(WebWindow& w) {
  GdkRectangle r{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) gdk_window_get_frame_extents(gdk, &r);
  return r;
}

Json monitor(GdkMonitor* m) {
  if (!m) return nullptr;
  GdkRectangle r{};
  gdk_monitor_get_geometry(m, &r);
  double s = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"size", size(r.width * s, r.height * s)},
          {"position", xy(r.x * s, r.y * s)},
          {"scaleFactor", s}};
}

// Runs the query on the main thread against the window the call names ({label}, else
// the calling window).
CommandHandler on_window(Query query) {
  return [query](const Invocation& call, const Responder& responder) {
    std::string label = Args(call).optional_text("label").value_or(call.source.window_label);
    run_on_main([=] {
      WebWindow* w = find_window(label);
      if (!w) return responder.reject("window not found: " + label);
      try {
        responder.resolve(query(*w));
      } catch (const std::exception& e) {
        responder.reject(e.what());
      }
    });
  };
}

void close_later(const std::string& label, int ms) {
  auto* held = new std::string(label);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(ms),
      +[](gpointer data) -> gboolean {
        if (WebWindow* w = find_window(*static_cast<std::string*>(data))) w->destroy();
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { delete static_cast<std::string*>(data); });
}

}  // namespace

Service window_service(Emitter& emitter, int close_fallback_ms) {
  emitter.add_sink([close_fallback_ms](const std::string& event, const Json& payload) {
    if (event != kCloseRequestedEvent) return;
    std::string label = payload.is_object() ? payload.value("label", "main") : "main";
    run_on_main([label, close_fallback_ms] { close_later(label, close_fallback_ms); });
  });

  Service s;
  s.name = "window";
  auto& c = s.commands;
  c["title"] = on_window([](WebWindow& w) {
    const char* t = gtk_window_get_title(w.window);
    return Json(t ? t : "");
  });
  c["scale_factor"] = on_window([](WebWindow& w) { return Json(scale(w)); });
  c["inner_size"] = on_window([](WebWindow& w) {
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    return size(width * scale(w), height * scale(w));
  });
  c["outer_size"] = on_window([](WebWindow& w) {
    GdkRectangle r = frame(w);
    return size(r.width * scale(w), r.height * scale(w));
  });
  c["inner_position"] = on_window([](WebWindow& w) {
    int x = 0, y = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) gdk_window_get_origin(gdk, &x, &y);
    return xy(x * scale(w), y * scale(w));
  });
  c["outer_position"] = on_window([](WebWindow& w) {
    GdkRectangle r = frame(w);
    return xy(r.x * scale(w), r.y * scale(w));
  });
  c["is_maximized"] = on_window([](WebWindow& w) { return Json(bool(gtk_window_is_maximized(w.window))); });
  c["is_minimized"] = on_window([](WebWindow& w) { return Json((state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0); });
  c["is_fullscreen"] = on_window([](WebWindow& w) { return Json((state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0); });
  c["is_always_on_top"] = on_window([](WebWindow& w) { return Json((state(w) & GDK_WINDOW_STATE_ABOVE) != 0); });
  c["is_focused"] = on_window([](WebWindow& w) { return Json(bool(gtk_window_is_active(w.window))); });
  c["is_visible"] = on_window([](WebWindow& w) { return Json(bool(gtk_widget_get_visible(GTK_WIDGET(w.window)))); });
  c["is_decorated"] = on_window([](WebWindow& w) { return Json(bool(gtk_window_get_decorated(w.window))); });
  c["is_enabled"] = on_window([](WebWindow& w) { return Json(bool(gtk_widget_get_sensitive(GTK_WIDGET(w.window)))); });
  c["is_closable"] = on_window([](WebWindow& w) { return Json(bool(gtk_window_get_deletable(w.window))); });
  // GTK has no separate maximize switch: a resizable window can be maximised.
  c["is_resizable"] = on_window([](WebWindow& w) { return Json(bool(gtk_window_get_resizable(w.window))); });
  c["is_maximizable"] = c["is_resizable"];
  c["is_minimizable"] = on_window([](WebWindow&) { return Json(true); });
  c["theme"] = on_window([](WebWindow&) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Json(dark ? "dark" : "light");
  });
  c["current_monitor"] = on_window([](WebWindow& w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    return gdk ? monitor(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk)) : Json(nullptr);
  });
  c["primary_monitor"] = on_window([](WebWindow&) { return monitor(gdk_display_get_primary_monitor(gdk_display_get_default())); });
  c["available_monitors"] = on_window([](WebWindow&) {
    GdkDisplay* display = gdk_display_get_default();
    Json out = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) out.push_back(monitor(gdk_display_get_monitor(display, i)));
    return out;
  });
  c["monitor_from_point"] = [](const Invocation& call, const Responder& responder) {
    Args a(call);
    int x = static_cast<int>(a.integer("x")), y = static_cast<int>(a.integer("y"));
    run_on_main([=] { responder.resolve(monitor(gdk_display_get_monitor_at_point(gdk_display_get_default(), x, y))); });
  };
  c["cursor_position"] = on_window([](WebWindow& w) {
    int x = 0, y = 0;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
    return xy(x * scale(w), y * scale(w));
  });
  c["get_all_windows"] = [](const Invocation&, const Responder& responder) {
    run_on_main([=] {
      Json labels = Json::array();
      for (WebWindow* w : all_windows()) labels.push_back(w->label);
      responder.resolve(labels);
    });
  };
  c["internal_toggle_maximize"] = on_window([](WebWindow& w) {
    if (gtk_window_get_resizable(w.window)) {
      if (gtk_window_is_maximized(w.window)) {
        gtk_window_unmaximize(w.window);
      } else {
        gtk_window_maximize(w.window);
      }
    }
    return Json(nullptr);
  });
  // Answered first: the window, its view and the call's reply go with the destroy.
  c["destroy"] = on_window([](WebWindow& w) {
    run_on_main([label = w.label] {
      if (WebWindow* still = find_window(label)) still->destroy();
    });
    return Json(nullptr);
  });
  return s;
}

}  // namespace fw::services
