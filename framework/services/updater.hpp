#pragma once
// "updater": the signed in-place update. The feed is reached over HTTPS only (certificate
// and host verified, no redirect away from HTTPS); a package runs only after its minisign
// signature (Ed25519, key id and trusted comment) checked out over the bytes on disk.
//   check {} -> null when there is no newer release, else
//            {rid, version, currentVersion, date, body}
//   download_and_install {rid} -> {events: n}. Refuses, before any request, a release whose
//            signed trusted comment names another version than the offered one, or one not
//            newer than the program's. Streams the package to a private temporary
//            file, emits kUpdaterEvent {rid, event, data} for "Started" {contentLength},
//            "Progress" {chunkLength, contentLength} per piece and, once the signature
//            holds, "Finished"; then runs the package (mode 0700, no shell, no argument)
//            and waits for it. n counts the events, so the page can wait for all of them.
// Feed: 204 is no update; 200 is {version, notes, pub_date, platforms: {target: {url,
// signature}}}. An equal or older version counts as no update.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "events.hpp"
#include "services.hpp"

namespace base {
class FileSystem;
}

namespace fw::services {

inline constexpr const char* kUpdaterEvent = "updater://download";
inline constexpr const char* kUpdateTarget = "linux-x86_64";
// Bytes per "Progress" event, so the count does not hang on how the network cuts the stream.
inline constexpr std::size_t kUpdatePieceBytes = 64 * 1024;

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  std::string current_version;
  std::string product_name;  // the user agent is "<product_name>/<current_version>"
  std::string file_prefix;   // the download's folder and file: "<prefix>-update-*", "<prefix>-installer"
  bool insecure_transport = false;  // dangerousInsecureTransportProtocol; refused when true
  Emitter* emitter = nullptr;
  ServiceLog log;
  // Test builds only (see updater_test_settings): an extra trusted CA and a program that
  // is run with the package's path in place of the package itself.
  std::string ca_file;
  std::string launcher;
  // The file calls of the download; the real ones unless a test fails one of them.
  base::FileSystem* files = nullptr;
};

struct Release {
  std::string version, date, body, url, signature;
};

// The newer release the feed offers, or nullopt. Throws std::runtime_error.
std::optional<Release> check_feed(const UpdaterSettings& settings);

// Throws std::runtime_error unless signature (base64 of a minisign signature file) is a
// valid signature of file by the key in pubkey (base64 of a minisign public-key file),
// its trusted comment included.
void verify_package(const std::filesystem::path& file, const std::string& signature, const std::string& pubkey);

// The version named in signature's trusted comment (its "version:" field), once that comment
// checks out against pubkey. Throws std::runtime_error.
std::string signed_version(const std::string& signature, const std::string& pubkey);

// Throws std::runtime_error unless release's signature names the version the feed offers and
// that version is newer than current_version.
void check_signed_release(const Release& release, const std::string& current_version, const std::string& pubkey);

// MAJOR.MINOR.PATCH (a leading "v" allowed); throws for any other text.
bool is_newer_version(const std::string& offered, const std::string& current);

Service updater_service(UpdaterSettings settings);

// The settings with the test build's overrides from the environment (feed address,
// public key, CA file, launcher); in other builds the settings unchanged.
UpdaterSettings updater_test_settings(UpdaterSettings settings);

}  // namespace fw::services
