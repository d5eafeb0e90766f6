#include "window.hpp"

#include <jsc/jsc.h>
#include <libsoup/soup.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "chooser_folders.hpp"
#include "main_thread.hpp"
#include "page_scripts.hpp"

namespace fw {

namespace {

// The boot-clock time of this process's exec in ms (its start time in /proc, in clock ticks),
// or -1 when start timing is off.
double start_timing_origin() {
  static const double origin = [] {
    if (!std::getenv("OSTREL_START_TIMING")) return -1.0;
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The start time is field 22; the command name (field 2) may hold spaces, so count after it.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 22; ++i) rest >> field;
    unsigned long long ticks = 0;
    rest >> ticks;
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }();
  return origin;
}

std::map<std::string, WebWindow*>& registry() {
  static std::map<std::string, WebWindow*> windows;
  return windows;
}

// JSON text for the page; invalid UTF-8 in a value is replaced, never thrown on.
std::string to_json_text(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

// "<scheme>://localhost", set once before the first window opens.
std::string& app_origin() {
  static std::string origin;
  return origin;
}

// Only the program's own pages (and the blank documents the page makes for frames
// and printing) may be shown; everything else, dropped files included, is refused.
bool may_navigate(const std::string& uri) {
  if (origin_of(uri) == app_origin()) return true;
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  return uri.rfind("blob:" + app_origin() + "/", 0) == 0;
}

struct Shared {
  Bridge* bridge = nullptr;
  Emitter* emitter = nullptr;
  const DesktopOptions* options = nullptr;
};

struct WindowState {
  WebWindow window;
  Shared* shared = nullptr;
  // Counts the documents the view has shown; the current one names the calls' page.
  unsigned document = 0;
  std::string page() const { return window.label + "#" + std::to_string(document); }
  // Known only to the top frame's bridge script: a message without it came from a sub-frame.
  std::string frame_secret = random_secret();
  int sink_id = 0;
  GtkWidget* placeholder = nullptr;  // until the first page has loaded
};

// The spinner's turning arc, drawn with cairo: GTK's own spinner draws a themed SVG icon, which
// loads the SVG library into the process (about 6 MB kept for the process's whole life) for a
// sign shown only until the first page has loaded.
constexpr double kSpinnerTurnSeconds = 1.4;

gboolean draw_spinner(GtkWidget* widget, cairo_t* cr, gpointer) {
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const double line = 4.0;
  const double radius = std::min(width, height) / 2.0 - line;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  const double seconds = clock ? static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1e6 : 0.0;
  const double start = std::fmod(seconds / kSpinnerTurnSeconds, 1.0) * 2.0 * G_PI;
  cairo_set_source_rgb(cr, 0x40 / 255.0, 0x9e / 255.0, 0xff / 255.0);
  cairo_set_line_width(cr, line);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, width / 2.0, height / 2.0, radius, start, start + 1.5 * G_PI);
  cairo_stroke(cr);
  return TRUE;
}

gboolean turn_spinner(GtkWidget* widget, GdkFrameClock*, gpointer) {
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

// The page's full-screen loading overlay drawn natively: dark over the blank view, a spinner and
// the text in the page's primary colour.
GtkWidget* loading_placeholder(const std::string& text) {
  static GtkCssProvider* style = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider,
                                    ".ostrel-loading { background-color: rgba(0, 0, 0, 0.7); }"
                                    ".ostrel-loading label { color: #409eff; font-size: 14px; }",
                                    -1, nullptr);
    return provider;
  }();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_set_halign(box, GTK_ALIGN_FILL);
  gtk_widget_set_valign(box, GTK_ALIGN_FILL);
  GtkWidget* spinner = gtk_drawing_area_new();
  gtk_widget_set_size_request(spinner, 42, 42);
  g_signal_connect(spinner, "draw", G_CALLBACK(draw_spinner), nullptr);
  gtk_widget_add_tick_callback(spinner, turn_spinner, nullptr, nullptr);
  GtkWidget* label = gtk_label_new(text.c_str());
  for (GtkWidget* w : {box, label}) {
    GtkStyleContext* context = gtk_widget_get_style_context(w);
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(style), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "ostrel-loading");
  GtkWidget* centre = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_set_valign(centre, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(centre, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(centre, TRUE);
  gtk_box_pack_start(GTK_BOX(centre), spinner, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(centre), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), centre, TRUE, TRUE, 0);
  return box;
}

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shared = static_cast<Shared*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  note_start_step(std::string("asset ") + (uri ? uri : ""));
  AssetResponse answer = shared->options->assets ? shared->options->assets(uri ? uri : "")
                                                 : AssetResponse{404, "text/plain", {}, "no page"};
  gsize size = answer.body.size();
  gpointer bytes = g_memdup2(answer.body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The call a message of the top frame carries ({frame, call}, frame the window's secret); null
// for any other message. Compared without stopping at the first difference.
JSCValue* top_frame_call(JSCValue* message, const std::string& secret) {
  if (!jsc_value_is_object(message)) return nullptr;
  JSCValue* frame = jsc_value_object_get_property(message, "frame");
  char* given = jsc_value_is_string(frame) ? jsc_value_to_string(frame) : nullptr;
  g_object_unref(frame);
  bool same = given && std::strlen(given) == secret.size();
  unsigned char diff = 0;
  for (std::size_t i = 0; same && i < secret.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
  g_free(given);
  if (!same || diff != 0) return nullptr;
  return jsc_value_object_get_property(message, "call");
}

// Reads {cmd, args} from the page's message. WebKit hands typed arrays over as plain
// objects, so this transport carries JSON arguments only (the page sends bytes as base64).
// Arguments that cannot be read leave their refusal in error.
Invocation read_call(JSCValue* value, std::string& error) {
  Invocation call;
  if (!jsc_value_is_object(value)) return call;
  JSCValue* cmd = jsc_value_object_get_property(value, "cmd");
  if (jsc_value_is_string(cmd)) {
    char* text = jsc_value_to_string(cmd);
    call.command = text;
    g_free(text);
  }
  g_object_unref(cmd);
  JSCValue* args = jsc_value_object_get_property(value, "args");
  if (!jsc_value_is_undefined(args) && !jsc_value_is_null(args)) {
    char* json = jsc_value_to_json(args, 0);
    if (json) {
      ParsedJson parsed = parse_call_json(json);
      g_free(json);
      if (parsed.error.empty()) call.args = std::move(parsed.value);
      else error = std::move(parsed.error);
    } else {
      error = "the call's arguments cannot be read as JSON";
    }
  }
  g_object_unref(args);
  return call;
}

// The number a page gives a call whose long rows it reads as they come (`parts`); 0 for none.
gint64 parts_id_of(JSCValue* value) {
  if (!jsc_value_is_object(value)) return 0;
  JSCValue* parts = jsc_value_object_get_property(value, "parts");
  gint64 id = jsc_value_is_number(parts) ? static_cast<gint64>(jsc_value_to_double(parts)) : 0;
  g_object_unref(parts);
  return id > 0 ? id : 0;
}

// A view that may be gone by the time it is used (GWeakRef may be cleared on any thread).
struct WeakView {
  GWeakRef ref;
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
  ~WeakView() { g_weak_ref_clear(&ref); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;
};

// A text as a GVariant string over its own buffer, held until the variant lets it go: a part is
// handed on as written, not copied first.
GVariant* string_variant_of(std::shared_ptr<const JsonText> text) {
  auto* held = new std::shared_ptr<const JsonText>(std::move(text));
  return g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, (*held)->c_str(), (*held)->size() + 1, FALSE,
      [](gpointer data) { delete static_cast<std::shared_ptr<const JsonText>*>(data); }, held);
}

// A part of a long select's rows, to the page that asked for it, as JSON text: the page parses
// each part while the engine makes the rest. Only the program's own page gets rows.
void deliver_part(WebKitWebView* view, gint64 id, std::shared_ptr<const JsonText> rows) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || origin_of(uri) != app_origin()) return;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "id", g_variant_new_int64(id));
  g_variant_builder_add(&arguments, "{sv}", "rows", string_variant_of(std::move(rows)));
  webkit_web_view_call_async_javascript_function(view, "window.__ostrelPart && window.__ostrelPart(id, rows)", -1,
                                                 g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

const char* chars_of(const std::string& text) { return text.c_str(); }
const char* chars_of(const std::shared_ptr<const JsonText>& text) { return text->c_str(); }

gboolean on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // Every frame has the message handler; only the top frame's bridge script knows the secret.
  JSCValue* value = top_frame_call(message, state->frame_secret);
  if (!value) {
    webkit_script_message_reply_return_error_message(reply, "Calls are answered only to the window's top frame");
    return TRUE;
  }
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> held(value, g_object_unref);
  std::string unreadable;
  Invocation call = read_call(value, unreadable);
  note_start_step("call " + call.command);
  const char* uri = webkit_web_view_get_uri(state->window.view);
  call.source.window_label = state->window.label;
  call.source.origin = origin_of(uri ? uri : "");
  call.source.main_frame = true;
  call.source.page = state->page();

  webkit_script_message_reply_ref(reply);
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  // The answer's JSON text (or error text) goes to the page on the main thread; `text` holds
  // it until then (a string, or a select's own buffer, read where it was written). The page
  // gets the text and parses it itself: a value built here would be copied into the web
  // process object by object, which took seconds for a long list. A call read in parts gets
  // "<parts sent>:" before its last rows, so the page can tell that none is missing.
  const gint64 parts_id = parts_id_of(value);
  auto send = [reply, context, parts_id](bool ok, auto text, size_t parts_sent) {
    run_on_main([reply, context, ok, text = std::move(text), parts_id, parts_sent] {
      if (ok) {
        const std::string counted = parts_id ? std::to_string(parts_sent) + ":" + chars_of(text) : std::string();
        JSCValue* result = jsc_value_new_string(context, parts_id ? counted.c_str() : chars_of(text));
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
      } else {
        webkit_script_message_reply_return_error_message(reply, chars_of(text));
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  };
  // Parts and the answer are written one after another by the call's one worker, and reach the
  // page in that order (each through the main thread).
  // The view is held weakly: the sink dies on the worker, and a view let go there (the window
  // closed meanwhile) would end off the main thread.
  auto parts_sent = std::make_shared<size_t>(0);
  Responder::PartSink part_sink;
  if (parts_id) {
    auto view = std::make_shared<WeakView>(state->window.view);
    part_sink = [view, parts_id, parts_sent](JsonText rows) {
      ++*parts_sent;
      auto text = std::make_shared<const JsonText>(std::move(rows));
      run_on_main([view, parts_id, text] {
        if (auto* live = static_cast<WebKitWebView*>(g_weak_ref_get(&view->ref))) {
          deliver_part(live, parts_id, text);
          g_object_unref(live);
        }
      });
    };
  }
  Responder responder(
      [send, parts_sent](bool ok, Json answer) {
        send(ok, ok ? to_json_text(answer) : (answer.is_string() ? answer.get<std::string>() : to_json_text(answer)),
             *parts_sent);
      },
      [send, parts_sent](JsonText json_text) {
        send(true, std::make_shared<const JsonText>(std::move(json_text)), *parts_sent);
      },
      std::move(part_sink));
  if (!unreadable.empty()) {
    responder.reject(unreadable);
    return TRUE;
  }
  state->shared->bridge->handle(call, responder);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && may_navigate(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  Emitter* emitter = state->shared->emitter;
  if (!emitter->has_listener(kCloseRequestedEvent)) return FALSE;
  // The page ends the window itself ("plugin:window|destroy") when it is done.
  emitter->emit(kCloseRequestedEvent, Json{{"label", state->window.label}});
  return TRUE;
}

// A new document replaces the old one: what the old one held is let go. The first document's
// own loading state stands once it has loaded, so the window's placeholder goes then.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  static const char* const steps[] = {"load started", "load redirected", "load committed", "load finished"};
  note_start_step(steps[event]);
  auto* state = static_cast<WindowState*>(data);
  if (event == WEBKIT_LOAD_FINISHED && state->placeholder) {
    gtk_widget_destroy(state->placeholder);
    state->placeholder = nullptr;
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  state->shared->bridge->page_closed(state->page());
  ++state->document;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  state->shared->bridge->page_closed(state->page());
  state->shared->emitter->remove_sink(state->sink_id);
  registry().erase(state->window.label);
  delete state;
  if (registry().empty()) request_exit(0);
}

void deliver_event(WebWindow* window, const std::string& event, const Json& payload) {
  const char* uri = webkit_web_view_get_uri(window->view);
  if (!uri || origin_of(uri) != app_origin()) return;
  std::string script = "window.__ostrelEvent && window.__ostrelEvent(" + to_json_text(Json(event)) + ", " +
                       to_json_text(payload) + ");";
  webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// A page's file input opens its chooser where the user keeps such files (Pictures for
// images), not in the program's working folder as the web view's own chooser would.
void on_web_chooser_response(GtkDialog* dialog, int response, gpointer data) {
  auto* request = WEBKIT_FILE_CHOOSER_REQUEST(data);
  GSList* files = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (files) {
    std::vector<gchar*> names;
    for (GSList* f = files; f; f = f->next) names.push_back(static_cast<gchar*>(f->data));
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, names.data());
    g_slist_free_full(files, g_free);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  g_object_unref(request);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  bool images = types && *types;
  for (auto* type = types; type && *type; ++type) images = images && g_str_has_prefix(*type, "image/");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))),
                                                  GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) gtk_file_chooser_add_filter(chooser, filter);
  gtk_file_chooser_set_current_folder(chooser, chooser_start_folder(images).c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_web_chooser_response), g_object_ref(request));
  gtk_widget_show(dialog);
  return TRUE;
}

void open_window(const WindowConfig& config, WebKitWebContext* context, Shared* shared) {
  auto* state = new WindowState;
  state->shared = shared;
  state->window.label = config.label;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // First, so it binds the handler before any other script of the page runs.
  std::vector<std::string> scripts{top_frame_bridge_script(state->frame_secret)};
  for (const auto& source : shared->bridge->page_scripts()) scripts.push_back(source);
  for (const auto& source : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
                   G_CALLBACK(on_page_message), state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandlerName, nullptr);

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  state->window.view = view;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, config.devtools);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  webkit_settings_set_enable_javascript(settings, TRUE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  state->window.window = GTK_WINDOW(window);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  const auto& options = *shared->options;
  if (!options.icon_rgba.empty() && options.icon_size > 0) {
    // The pixbuf reads the caller's bytes, which live as long as the options.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(options.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               options.icon_size, options.icon_size, options.icon_size * 4,
                                               nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  if (options.loading_text.empty()) {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  } else {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    state->placeholder = loading_placeholder(options.loading_text);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), state->placeholder);
    gtk_container_add(GTK_CONTAINER(window), overlay);
  }
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), state);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), state);

  registry()[config.label] = &state->window;
  WebWindow* handle = &state->window;
  state->sink_id = shared->emitter->add_sink([handle](const std::string& event, const Json& payload) {
    auto label = handle->label;
    run_on_main([label, event, payload] {
      if (WebWindow* w = find_window(label)) deliver_event(w, event, payload);
    });
  });

  std::string url = app_origin() + "/" + config.url;
  webkit_web_view_load_uri(view, url.c_str());
  if (config.visible) {
    gtk_widget_show_all(window);
    if (config.focus) gtk_window_present(GTK_WINDOW(window));
  }
  note_start_step("window " + config.label + " shown");
}

}  // namespace

void WebWindow::destroy() {
  if (window) gtk_widget_destroy(GTK_WIDGET(window));
}

WebWindow* find_window(const std::string& label) {
  auto it = registry().find(label);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<WebWindow*> all_windows() {
  std::vector<WebWindow*> out;
  for (const auto& [label, w] : registry()) out.push_back(w);
  return out;
}


void note_start_step(const std::string& step) {
  const double origin = start_timing_origin();
  if (origin < 0) return;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - origin;
  std::fprintf(stderr, "start %.1f %s\n", ms, step.c_str());
}

int run_desktop(const DesktopOptions& options, Bridge& bridge, Emitter& emitter) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running application: cannot open the display\n");
    return 101;
  }
  note_start_step("GTK up");
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options.website_data_dir.c_str(), "base-cache-directory",
      options.website_cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  app_origin() = options.scheme + "://localhost";
  webkit_security_manager_register_uri_scheme_as_secure(security, options.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options.scheme.c_str());

  static Shared shared;  // lives as long as the process, like the windows
  shared = Shared{&bridge, &emitter, &options};
  webkit_web_context_register_uri_scheme(context, options.scheme.c_str(), serve_scheme_request, &shared, nullptr);

  for (const auto& config : options.windows) open_window(config, context, &shared);
  if (options.setup) {
    if (auto error = options.setup()) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", error->c_str());
      return 101;
    }
  }
  note_start_step("setup done");
  if (registry().empty()) return 0;
  return run_main_loop();
}

}  // namespace fw
