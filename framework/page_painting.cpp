/*
 * Checks for a usable render node and, when there is none, turns on WebKit's CPU painting through
 * the environment.
 */
#include "page_painting.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fw {

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  // With the error code, a missing directory gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dri, error)) {
    if (entry.path().filename().string().starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0)
      return true;
  }
  return false;
}

void choose_page_painting(const std::filesystem::path& dri) {
  if (!has_render_node(dri)) ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

}  // namespace fw
