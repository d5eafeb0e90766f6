/*
 * Assembles the application context from values fixed at build time: window, service settings,
 * version and command permissions. generated_context fills the configuration first, then checks
 * the development address and parses the version, so a malformed value throws before a context
 * exists. The result is returned by value and shares no state with this code.
 */
#include "app_context.hpp"

#include <charconv>
#include <stdexcept>

#include "paths.hpp"

// Deployment values come from the build (CMake cache), never from this file.
#ifndef OSTREL_APP_VERSION
#error "OSTREL_APP_VERSION must be set by the build"
#endif
#ifndef OSTREL_UPDATE_ENDPOINT
#error "OSTREL_UPDATE_ENDPOINT must be set by the build"
#endif
#ifndef OSTREL_UPDATE_PUBKEY
#error "OSTREL_UPDATE_PUBKEY must be set by the build"
#endif

namespace ctx {

std::string SemVer::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

SemVer parse_semver(const std::string& text) {
  SemVer v;
  unsigned long* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') throw std::invalid_argument("invalid version: " + text);
      ++p;
    }
    // No leading zeros, as in semantic versioning.
    if (p != end && *p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9') {
      // "1.02.3" is refused here, while "0.1.0" passes because its zero is followed by a dot.
      throw std::invalid_argument("invalid version: " + text);
    }
    // from_chars takes no sign or white space for an unsigned type and reports overflow through
    // ec, so "1.-2.3" and a number too large for unsigned long both fail.
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) throw std::invalid_argument("invalid version: " + text);
    p = next;
  }
  // Text left after the third number, as in "1.2.3-beta", is refused.
  if (p != end) throw std::invalid_argument("invalid version: " + text);
  return v;
}

namespace {

// The development server address must be an absolute http(s) URL with a host.
void check_url(const std::string& url) {
  auto scheme_end = url.find("://");
  std::string scheme = scheme_end == std::string::npos ? "" : url.substr(0, scheme_end);
  if ((scheme != "http" && scheme != "https") || url.size() == scheme_end + 3) {
    throw std::invalid_argument("invalid URL: " + url);
  }
}

AppConfig app_config() {
  AppConfig config;
  config.product_name = "Quarvel";
  config.version = OSTREL_APP_VERSION;
  config.identifier = base::kAppIdentifier;

  fw::WindowConfig main;
  main.label = "main";
  main.title = "Quarvel";
  main.url = "index.html";
  main.width = 1280;
  main.height = 720;
  main.min_width = 800;
  main.min_height = 600;
  main.devtools = true;
  config.windows.push_back(main);

  // A list of pairs that start with text becomes a JSON object keyed by service name. The
  // endpoints are spelled as an array so that a single address still forms a list.
  config.plugins = {
      {"fs", {{"requireLiteralLeadingDot", true}}},
      {"store", nullptr},
      {"updater",
       {{"dangerousInsecureTransportProtocol", false},
        {"endpoints", fw::Json::array({OSTREL_UPDATE_ENDPOINT})},
        {"pubkey", OSTREL_UPDATE_PUBKEY}}},
  };
  config.dev_url = "http://localhost:1420";
  config.frontend_dist = "../dist";
  return config;
}

}  // namespace

AppContext generated_context() {
  AppConfig config = app_config();
  check_url(config.dev_url);
  // The package takes its own name and parsed version here, before config is moved away in the
  // next statement.
  PackageInfo package{config.product_name, parse_semver(config.version)};
  return AppContext{std::move(config), std::move(package), CommandAuthority(default_permission_table())};
}

AppContext context_thread_main() { return generated_context(); }

}  // namespace ctx
