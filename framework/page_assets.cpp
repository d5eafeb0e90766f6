/*
 * Supplies the fixed policy text for pages and cuts an absolute URL down to its origin by position
 * alone, without checking that the host or port is well formed.
 */
#include "page_assets.hpp"

#include <cctype>

namespace fw {

std::string page_content_policy() {
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
         "font-src 'self' data:; connect-src 'self'; media-src 'self' data: blob:; worker-src 'self'; "
         "frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::string origin_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (url.substr(colon, 3) != "://") return {};
  auto host_start = colon + 3;
  auto host_end = url.find_first_of("/?#", host_start);
  if (host_end == std::string_view::npos) host_end = url.size();
  if (host_end == host_start) return {};
  std::string origin(url.substr(0, host_end));
  for (std::size_t i = 0; i < colon; ++i) origin[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(origin[i])));
  return origin;
}

}  // namespace fw
