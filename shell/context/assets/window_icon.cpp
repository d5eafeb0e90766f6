/*
 * Hands out the linked-in icon bytes as a non-owning view, without copying.
 */
#include "asset_store.hpp"

extern "C" const unsigned char ostrel_window_icon[];

namespace ctx {

std::span<const unsigned char> window_icon_rgba() {
  return {ostrel_window_icon, static_cast<std::size_t>(kWindowIconSize * kWindowIconSize * 4)};
}

}  // namespace ctx
