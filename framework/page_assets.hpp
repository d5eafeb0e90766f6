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

// "scheme://host[:port]" of an absolute URL; empty when it has none.
std::string origin_of(std::string_view url);

}  // namespace fw
