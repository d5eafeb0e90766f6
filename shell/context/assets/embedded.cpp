// The store's entry points on the table built into the program.
#include "asset_store.hpp"

namespace ctx {

std::optional<std::string> lookup_asset(std::string_view key) { return lookup_asset(embedded_assets(), key); }

AssetResponse serve_asset(std::string_view request, std::string_view origin) {
  return serve_asset(embedded_assets(), request, origin);
}

}  // namespace ctx
