#pragma once
// How a transport gets the page's files: one handler answers each request.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// request: the URL as the transport has it, a full address on the program's origin
// (the window) or a path with its query (the page host).
using AssetHandler = std::function<AssetResponse(std::string_view request)>;

// The Content-Security-Policy every page of the program is served with (the window's scheme
// and the page host answer with the same asset responses): scripts only from the program's own files (no inline script, no inline
// handler, no eval), images from the program, data: and blob:, connections only to the
// program's own origin (the page host's /invoke and /events), no frames but the print
// frame's own empty document, no objects, no base address, no form sent anywhere. Styles may
// be inline: the component kit and the editor set style attributes and style elements.
std::string page_content_policy();

// "scheme://host[:port]" of an absolute URL; empty when it has none.
std::string origin_of(std::string_view url);

}  // namespace fw
