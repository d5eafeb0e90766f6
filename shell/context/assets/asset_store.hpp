#pragma once
// The page's files, compiled into the program as brotli streams, and the handler that
// answers every request of the window (or the page host) for them.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ctx {

// The page's origin in the desktop window. Its browser storage belongs to it: never change it.
inline constexpr std::string_view kPageOrigin = "quarvel://localhost";

// One answer of the asset handler. headers always carries Access-Control-Allow-Origin
// and Content-Type (content_type repeats the latter for transports that set it apart).
struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One stored file: its key ("/" + path in the build output) and its brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const unsigned char> stream;
};

// A set of stored files, sorted by key (bytewise) so a lookup is an exact-match search.
using AssetTable = std::span<const AssetEntry>;

// The table built from ui/ when the program was built.
AssetTable embedded_assets();

// The decompressed bytes of the entry whose key equals `key` exactly; nullopt when there
// is none or its stream does not decompress.
std::optional<std::string> lookup_asset(std::string_view key);
std::optional<std::string> lookup_asset(AssetTable table, std::string_view key);

// Answers one request. `request` is the URL as the transport has it: a full address on
// `origin` ("quarvel://localhost/assets/x.js?v=1") or just its path and query
// ("/assets/x.js?v=1"). `origin` goes into Access-Control-Allow-Origin: the window passes
// nothing, the page host its own "http://127.0.0.1:<port>".
AssetResponse serve_asset(std::string_view request, std::string_view origin = kPageOrigin);
AssetResponse serve_asset(AssetTable table, std::string_view request,
                          std::string_view origin = kPageOrigin);

// The default window icon: 32 x 32 pixels, 8-bit RGBA (not premultiplied), rows from top
// to bottom, 4,096 bytes. For GTK: gdk_pixbuf_new_from_data(data, GDK_COLORSPACE_RGB, TRUE,
// 8, 32, 32, 32 * 4, nullptr, nullptr).
inline constexpr int kWindowIconSize = 32;
std::span<const unsigned char> window_icon_rgba();

}  // namespace ctx
