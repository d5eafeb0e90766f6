// Opening addresses and files outside the window, with the system's default handler.
// GIO starts the handler program directly, with no shell in between.
#include <gio/gio.h>

#include <stdexcept>

#include "args.hpp"
#include "page_scripts.hpp"
#include "services.hpp"

namespace fw::services {

namespace {

void launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // The text is copied out first, because g_clear_error frees the error that owns it.
    std::string message = error ? error->message : "no program opens it";
    g_clear_error(&error);
    throw std::runtime_error("failed to open " + uri + ": " + message);
  }
}

std::string file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) throw std::runtime_error("not a local path: " + path.string());
  std::string out = uri;
  g_free(uri);
  return out;
}

// Asks the file manager to show the item selected; failing that, opens its folder.
void reveal(const std::filesystem::path& path) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // GLib wants a null error pointer on entry, and this one is used again for the call below.
  // Having no session bus is no failure here: the folder is opened instead.
  g_clear_error(&error);
  if (bus) {
    // "^as" reads a C array up to its null end, so the second element stays null.
    const gchar* uris[] = {nullptr, nullptr};
    std::string uri = file_uri(path);
    uris[0] = uri.c_str();
    // Blocks this thread for up to 5000 ms. An error or a time-out leaves reply null, and control
    // falls through to opening the folder.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    g_clear_error(&error);
    if (reply) {
      g_variant_unref(reply);
      return;
    }
  }
  launch_default(file_uri(path.parent_path()));
}

}  // namespace

Service opener_service(UrlScope scope) {
  Service s;
  s.name = "opener";
  s.commands["open_url"] = sync_command([scope](const Args& a) {
    std::string url = a.text("url");
    if (!scope.allows(url)) throw std::runtime_error("Not allowed to open url " + url);
    launch_default(url);
    return Json(nullptr);
  });
  s.commands["reveal_item_in_dir"] = sync_command([](const Args& a) {
    std::filesystem::path path = a.text("path");
    std::error_code ec;
    // With an error code, exists answers false instead of throwing, so a path that cannot be
    // examined gets the same refusal as a missing one.
    if (!path.is_absolute() || !std::filesystem::exists(path, ec))
      throw std::runtime_error("no such file to show: " + path.string());
    reveal(path);
    return Json(nullptr);
  });
  s.page_script = opener_page_script();
  return s;
}

}  // namespace fw::services
