// The anchor of the start and memory figures: the least a WebKitGTK window needs to show
// one static page from its own scheme, in the program window's size, painted as the program
// paints on this machine. Prints "DRAWN" once the page has painted its form; then idles until killed.
//   minimal_window <data folder>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "page_painting.hpp"

#include <cstdio>
#include <string>

namespace {

const char kPage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>minimal</title>
<style>body { font-family: sans-serif; background: #f5f7fa; } form { width: 320px; margin: 120px auto; }</style>
</head><body>
<form><h2>Sign in</h2><p><input placeholder="Username"></p><p><input type="password" placeholder="Password"></p>
<button type="button">Sign In</button></form>
<script>
requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.drawn.postMessage('')));
</script></body></html>)HTML";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* body = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, body, sizeof kPage - 1, "text/html");
  g_object_unref(body);
}

void drawn(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  std::printf("DRAWN\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_window <data folder>\n");
    return 2;
  }
  // It paints as the desktop program does on this machine, so the two are compared like for like.
  fw::choose_page_painting();
  gtk_init(&argc, &argv);
  const std::string folder = argv[1];
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (folder + "/data").c_str(), "base-cache-directory", (folder + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "minimal");
  webkit_web_context_register_uri_scheme(context, "minimal", serve, nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::drawn", G_CALLBACK(drawn), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "drawn");
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Minimal");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "minimal://localhost/index.html");
  gtk_main();
  return 0;
}
