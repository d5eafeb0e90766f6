/*
 * Carries out update checks and installs as jobs on a small worker pool, since their network, disk
 * and installer steps block. A check fetches the feed, stores a newer release under a fresh number
 * and gives that number to the page; an install looks the number up, so the page never supplies an
 * address or a signature. An install judges the signed version, downloads, syncs, verifies, makes
 * the file runnable and runs it, and this order must hold. Failures inside a job are thrown and
 * become one log line and one rejection.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "args.hpp"
#include "file_system.hpp"
#include "updater.hpp"
#include "worker_pool.hpp"

extern char** environ;

namespace fw::services {

namespace fs = std::filesystem;

namespace {

constexpr int kInfo = 3;
constexpr int kWarn = 4;
// 1 MiB for the feed and 1 GiB for the package. Going over either makes the write callback return
// 0, which curl takes as an order to abort.
constexpr long kFeedLimit = 1 << 20;
constexpr curl_off_t kPackageLimit = curl_off_t(1) << 30;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::string base64_decode(const std::string& text, const char* what) {
  // Decoded bytes are fewer than the characters of their base64, so text.size() is room enough;
  // the string is cut to the real length afterwards. Line breaks are skipped, and because no end
  // pointer is asked for, any other trailing character makes the decoding fail.
  std::string out(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\r\n",
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    fail(std::string(what) + " is not valid base64");
  }
  out.resize(length);
  return out;
}

// Blank lines are dropped and CRLF endings accepted, so positions in the result count lines with
// content. parse_signature relies on that for its four fixed positions.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// minisign public key: "Ed", the 8-byte key id, the 32-byte Ed25519 key.
struct PublicKey {
  std::string key_id;
  std::string key;
};

// The setting is base64 of a whole key file whose key line is base64 again, hence two decodings.
// The first line that is not a comment decides: it must hold 2 + 8 + 32 = 42 bytes, with the id at
// offset 2 and the key from 10 on.
PublicKey parse_public_key(const std::string& pubkey) {
  for (const auto& line : lines_of(base64_decode(pubkey, "the update public key"))) {
    if (starts_with(line, "untrusted comment:")) continue;
    std::string raw = base64_decode(line, "the update public key");
    if (raw.size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || raw.compare(0, 2, "Ed") != 0) break;
    return {raw.substr(2, 8), raw.substr(10)};
  }
  fail("the update public key is not a minisign public key");
}

// minisign signature file: untrusted comment, "Ed"/"ED" + key id + signature, trusted
// comment, global signature over the signature and the trusted comment.
struct Signature {
  bool prehashed = false;
  std::string key_id, signature, trusted_comment, global_signature;
};

Signature parse_signature(const std::string& signature) {
  auto lines = lines_of(base64_decode(signature, "the update signature"));
  if (lines.size() < 4 || !starts_with(lines[0], "untrusted comment:") || !starts_with(lines[2], "trusted comment: ")) {
    fail("the update signature is not a minisign signature");
  }
  std::string raw = base64_decode(lines[1], "the update signature");
  std::string global = base64_decode(lines[3], "the update signature");
  // 74 bytes for the first and 64 for the second. The sizes must be settled here, because
  // ed25519_ok hands bare pointers to libsodium, which reads a fixed number of signature bytes.
  if (raw.size() != 2 + 8 + crypto_sign_BYTES || global.size() != crypto_sign_BYTES) {
    fail("the update signature is not a minisign signature");
  }
  Signature s;
  // "ED" marks a signature over the file's hash, "Ed" one over the file itself.
  if (raw.compare(0, 2, "ED") == 0) {
    s.prehashed = true;
  } else if (raw.compare(0, 2, "Ed") != 0) {
    fail("the update signature uses an unknown algorithm");
  }
  s.key_id = raw.substr(2, 8);
  s.signature = raw.substr(10);
  s.trusted_comment = lines[2].substr(std::strlen("trusted comment: "));
  s.global_signature = global;
  return s;
}

bool ed25519_ok(const std::string& signature, const std::string& message, const std::string& key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// What is signed: the file itself, or its BLAKE2b-512 hash; read from disk either way.
std::string signed_message(const fs::path& file, bool prehashed) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail("cannot read the downloaded package");
  if (!prehashed) return std::string(std::istreambuf_iterator<char>(in), {});
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  // The last read is usually short and ends the loop; gcount says how much of the buffer is fresh,
  // so old bytes are not hashed again. Reaching the end also sets failbit, which is why bad() is
  // what tells a read error.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) fail("cannot read the downloaded package");
  std::string hash(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
  return hash;
}

// Both libraries need this before other use, and jobs may arrive on two threads at once. A failure
// is remembered, so later calls fail too instead of trying again. sodium_init returns 1 when it
// has already run, hence the test for >= 0.
void init_libraries() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = sodium_init() >= 0 && curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!ready) fail("the update service could not start its libraries");
}

std::vector<unsigned long> version_parts(std::string text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.erase(0, 1);
  std::vector<unsigned long> parts;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = i < 2 ? text.find('.', at) : text.size();
    std::string part = end == std::string::npos ? "" : text.substr(at, end - at);
    // At most nine digits keep std::stoul within range even where unsigned long has 32 bits.
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) {
      fail("invalid version: " + text);
    }
    parts.push_back(std::stoul(part));
    at = end + 1;
  }
  return parts;
}

// Only https, for the address itself and for every redirect.
void require_https(const std::string& url, const UpdaterSettings& settings) {
  if (settings.insecure_transport) fail("insecure transport for updates is not allowed");
  // curl's own URL parser does the reading, so this check and the transfer see the address alike.
  // An address without a scheme is refused, because no default scheme is allowed in the flags.
  CURLU* parsed = curl_url();
  char* scheme = nullptr;
  bool https = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
               curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme &&
               std::string(scheme) == "https";
  curl_free(scheme);
  curl_url_cleanup(parsed);
  if (!https) fail("the update address must use https: " + url);
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Sets what the feed and the package request have in common; the caller adds the write callback
// and its target. curl copies string options, so agent may go out of scope on return.
Easy secure_request(const std::string& url, const UpdaterSettings& settings) {
  require_https(url, settings);
  Easy curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) fail("cannot start an update request");
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
  // Keeps curl from using signals for its timeouts, which does not go together with worker
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled transfer ends instead of hanging: under 1 byte/s for 60 s.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  std::string agent = settings.product_name + "/" + settings.current_version;
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  return curl;
}

void perform(CURL* c, const char* what) {
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) fail(std::string(what) + " failed: " + (error[0] ? error : curl_easy_strerror(rc)));
}

long status_of(CURL* c) {
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::string text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

Release parse_feed(const std::string& body) {
  // With exceptions off, a syntax error gives a discarded value, for which is_object() is false,
  // so broken JSON ends in the same message.
  Json feed = Json::parse(body, nullptr, false);
  if (!feed.is_object()) fail("the update feed is not a JSON object");
  Release release;
  release.version = text_member(feed, "version");
  release.body = text_member(feed, "notes");
  release.date = text_member(feed, "pub_date");
  auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object() || !platforms->contains(kUpdateTarget) ||
      !(*platforms)[kUpdateTarget].is_object()) {
    fail(std::string("the update feed offers nothing for ") + kUpdateTarget);
  }
  const Json& target = (*platforms)[kUpdateTarget];
  release.url = text_member(target, "url");
  release.signature = text_member(target, "signature");
  // A missing signature passes here and is refused by check_signed_release; the date and notes may
  // stay empty.
  if (release.version.empty() || release.url.empty()) fail("the update feed lacks a version or an address");
  return release;
}

// A private folder for one download, removed with everything in it.
struct PrivateFolder {
  fs::path path;
  explicit PrivateFolder(const std::string& prefix) {
    // mkdtemp replaces the six X in place and creates the folder with mode 0700.
    std::string name = (fs::path(g_get_tmp_dir()) / (prefix + "-update-XXXXXX")).string();
    if (!::mkdtemp(name.data())) fail(std::string("cannot create a folder for the update: ") + std::strerror(errno));
    path = name;
  }
  ~PrivateFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The write callback gets this through a bare pointer, so it must outlive the transfer. piece
// counts the bytes not yet reported; what is left of them at the end is for the caller to report.
struct Download {
  int fd = -1;
  curl_off_t received = 0;
  std::size_t piece = 0;
  std::function<void(std::size_t)> progress;
  bool write_failed = false;
};

size_t write_package(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  size_t total = size * count;
  d->received += static_cast<curl_off_t>(total);
  if (d->received > kPackageLimit) return 0;
  // A write may take fewer bytes than offered, so the loop goes on from where it stopped; one
  // interrupted by a signal is simply repeated.
  for (size_t done = 0; done < total;) {
    ssize_t n = base::real_file_system().write(d->fd, data + done, total - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      d->write_failed = true;
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  d->piece += total;
  // With 60 KiB pending, a block of 10 KiB makes 70: one event for 64 KiB goes out and 6 KiB wait.
  while (d->piece >= kUpdatePieceBytes) {
    d->piece -= kUpdatePieceBytes;
    d->progress(kUpdatePieceBytes);
  }
  return total;
}

// Runs the package (or, in test builds, the launcher with its path) directly, no shell,
// and waits for it.
void run_installer(const fs::path& package, const std::string& launcher) {
  std::vector<std::string> args;
  if (!launcher.empty()) args.push_back(launcher);
  args.push_back(package.string());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so they are taken once args is complete; a later
  // push_back could move the strings.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) fail(std::string("cannot start the installer: ") + std::strerror(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("the installer ended with " + (WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status))
                                                          : "signal " + std::to_string(WTERMSIG(status))));
  }
}

// Shared by both commands. The mutex guards releases and next_rid; settings does not change after
// construction and is read without it.
struct UpdaterState {
  UpdaterSettings settings;
  std::mutex mutex;
  std::map<long long, Release> releases;
  long long next_rid = 1;
  explicit UpdaterState(UpdaterSettings s) : settings(std::move(s)) {}
  void log(int level, const std::string& text) const {
    if (settings.log) settings.log(level, text);
  }
};

// Download, verify, install; returns the number of events sent.
int download_and_install(UpdaterState& state, long long rid, const Release& release) {
  const UpdaterSettings& settings = state.settings;
  int events = 0;
  auto emit = [&](const char* event, Json data) {
    ++events;
    if (settings.emitter) settings.emitter->emit(kUpdaterEvent, {{"rid", rid}, {"event", event}, {"data", data}});
  };
  // An older package that was once signed must not come back under a newer number.
  check_signed_release(release, settings.current_version, settings.pubkey);
  Easy curl = secure_request(release.url, settings);
  PrivateFolder folder(settings.file_prefix);
  fs::path package = folder.path / (settings.file_prefix + "-installer");
  auto& files = settings.files ? *settings.files : base::real_file_system();
  Download d;
  // O_EXCL refuses a file that already exists, and mode 0600 keeps the package from being runnable
  // until its signature has been checked.
  d.fd = files.open(package, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (d.fd < 0) fail(std::string("cannot create the update file: ") + std::strerror(errno));
  curl_off_t length = -1;
  bool started = false;
  // First runs when 64 KiB are in or, for a smaller package, after the transfer. The headers have
  // arrived by then, so the length can be asked for; -1, when the server sent none, becomes null.
  d.progress = [&](std::size_t piece) {
    if (!started) {
      curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      emit("Started", {{"contentLength", length < 0 ? Json(nullptr) : Json(length)}});
      started = true;
    }
    emit("Progress", {{"chunkLength", piece}, {"contentLength", length < 0 ? Json(nullptr) : Json(length)}});
  };
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_package);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &d);
  // A status of 400 or more now fails the transfer, so an error page is not taken for the package.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  try {
    perform(curl.get(), "the update download");
    if (d.write_failed) fail("cannot write the update file");
    // Reports the remainder. A package of 150 KiB gives "Started", "Progress" for 65536, 65536 and
    // 22528 bytes, and "Finished", so the count is 5.
    if (d.piece > 0) d.progress(d.piece);
    // Progress is not called for a transfer without a single byte, so started also tells whether
    // anything came.
    if (!started) fail("the update package is empty");
  } catch (...) {
    files.close(d.fd);
    throw;
  }
  // Closed whether or not the sync held: a failed update leaves no descriptor open.
  const bool synced = files.sync(d.fd) == 0;
  if (files.close(d.fd) != 0 || !synced) fail("cannot write the update file");
  verify_package(package, release.signature, settings.pubkey);
  state.log(kInfo, "update " + release.version + " downloaded and its signature verified");
  // Sent before the installer runs, so the page can see "Finished" and still get a rejection when
  // the installer fails.
  emit("Finished", Json::object());
  if (::chmod(package.c_str(), 0700) != 0) fail("cannot make the update runnable");
  run_installer(package, settings.launcher);
  state.log(kInfo, "update " + release.version + " installed");
  return events;
}

// Checks and downloads run here, off the main thread; it lives as long as the program.
WorkerPool& update_workers() {
  static WorkerPool pool(2);
  return pool;
}

}  // namespace

bool is_newer_version(const std::string& offered, const std::string& current) {
  // The parts compare as numbers from left to right, so 1.10.0 is newer than 1.9.9, which
  // comparing text would get wrong. Equal versions give false, and a malformed one on either side
  // throws.
  return version_parts(offered) > version_parts(current);
}

namespace {

// The signature with its trusted comment checked: by the configured key, and the comment as
// it was signed. Needs no package, so a release can be judged before anything is downloaded.
Signature checked_signature(const std::string& signature, const PublicKey& key) {
  Signature sig = parse_signature(signature);
  if (sig.key_id != key.key_id) fail("the update was signed with another key");
  // The global signature covers the 64 signature bytes followed by the comment. That ties the
  // comment to this one package signature, so a comment from another release does not pass with
  // it.
  if (!ed25519_ok(sig.global_signature, sig.signature + sig.trusted_comment, key.key)) {
    fail("the update signature's trusted comment does not match");
  }
  return sig;
}

}  // namespace

void verify_package(const fs::path& file, const std::string& signature, const std::string& pubkey) {
  init_libraries();
  PublicKey key = parse_public_key(pubkey);
  Signature sig = checked_signature(signature, key);
  if (!ed25519_ok(sig.signature, signed_message(file, sig.prehashed), key.key)) {
    fail("the update package does not match its signature");
  }
}

std::string signed_version(const std::string& signature, const std::string& pubkey) {
  init_libraries();
  Signature sig = checked_signature(signature, parse_public_key(pubkey));
  // The trusted comment is tab-separated "name:value" fields.
  std::istringstream fields(sig.trusted_comment);
  // The first matching field wins: "version:1.4.0" yields "1.4.0". An empty value is returned as
  // it is and then refused by version_parts.
  for (std::string field; std::getline(fields, field, '\t');) {
    if (starts_with(field, "version:")) return field.substr(std::strlen("version:"));
  }
  fail("the update signature names no version");
}

void check_signed_release(const Release& release, const std::string& current_version, const std::string& pubkey) {
  if (release.signature.empty()) fail("the update has no signature");
  const std::string version = signed_version(release.signature, pubkey);
  // Compared as numbers, so a signed "1.4.0" matches an offered "v1.4.0".
  if (version_parts(version) != version_parts(release.version)) {
    fail("the update package is signed as version " + version + ", not the offered " + release.version);
  }
  if (!is_newer_version(version, current_version)) {
    fail("the update package's version " + version + " is not newer than this program's " + current_version);
  }
}

std::optional<Release> check_feed(const UpdaterSettings& settings) {
  init_libraries();
  if (settings.endpoints.empty()) fail("no update address is configured");
  const std::string& url = settings.endpoints.front();
  Easy curl = secure_request(url, settings);
  std::string body;
  // The plus turns the lambda into a plain function pointer. curl_easy_setopt is variadic, so it
  // would not make that conversion itself.
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * count > static_cast<size_t>(kFeedLimit)) return size_t(0);
    out->append(data, size * count);
    return size * count;
  });
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  // curl does not copy header lists, so this one must live through perform and is freed on both
  // ways out.
  struct curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  try {
    perform(curl.get(), "the update check");
  } catch (...) {
    curl_slist_free_all(headers);
    throw;
  }
  curl_slist_free_all(headers);
  // Error statuses arrive here instead of failing in perform, as this request does not set
  // CURLOPT_FAILONERROR, and the message can name the number. 204 is handled before parsing
  // because it carries no body.
  long status = status_of(curl.get());
  if (status == 204) return std::nullopt;
  if (status != 200) fail("the update server answered " + std::to_string(status));
  Release release = parse_feed(body);
  if (!is_newer_version(release.version, settings.current_version)) return std::nullopt;
  return release;
}

Service updater_service(UpdaterSettings settings) {
  // The command closures and the jobs made from them each hold a share, so the state outlives the
  // Service while a job is still running.
  auto state = std::make_shared<UpdaterState>(std::move(settings));
  Service s;
  s.name = "updater";
  s.commands["check"] = [state](const Invocation&, const Responder& responder) {
    update_workers().submit([state, responder] {
      try {
        auto release = check_feed(state->settings);
        if (!release) {
          state->log(kInfo, "update check: no newer release");
          return responder.resolve(nullptr);
        }
        long long rid;
        {
          // The lock covers the counter and the map, not the network request before it. Each offer
          // gets a new number, and earlier numbers stay valid.
          std::lock_guard lock(state->mutex);
          rid = state->next_rid++;
          state->releases[rid] = *release;
        }
        state->log(kInfo, "update check: release " + release->version + " offered");
        responder.resolve({{"rid", rid},
                           {"version", release->version},
                           {"currentVersion", state->settings.current_version},
                           {"date", release->date.empty() ? Json(nullptr) : Json(release->date)},
                           {"body", release->body}});
      } catch (const std::exception& e) {
        state->log(kWarn, std::string("update check failed: ") + e.what());
        responder.reject(e.what());
      }
    });
  };
  s.commands["download_and_install"] = [state](const Invocation& call, const Responder& responder) {
    long long rid = Args(call).integer("rid");
    Release release;
    {
      std::lock_guard lock(state->mutex);
      auto it = state->releases.find(rid);
      if (it == state->releases.end()) return responder.reject("no update with this id was offered");
      // Copied under the lock so that the long download runs without it and other checks can go
      // on. The entry stays in the map, so a failed install can be tried again with the same rid.
      release = it->second;
    }
    update_workers().submit([state, rid, release, responder] {
      try {
        int events = download_and_install(*state, rid, release);
        responder.resolve({{"events", events}});
      } catch (const std::exception& e) {
        state->log(kWarn, std::string("update installation failed: ") + e.what());
        responder.reject(e.what());
      }
    });
  };
  return s;
}

UpdaterSettings updater_test_settings(UpdaterSettings settings) {
#ifdef OSTREL_TEST_HOOKS
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  // The address and the key are replaced only by a non-empty variable. The CA file and the
  // launcher below are taken as they come, so an unset variable clears them.
  if (!env("OSTREL_TEST_UPDATE_ENDPOINT").empty()) settings.endpoints = {env("OSTREL_TEST_UPDATE_ENDPOINT")};
  if (!env("OSTREL_TEST_UPDATE_PUBKEY").empty()) settings.pubkey = env("OSTREL_TEST_UPDATE_PUBKEY");
  settings.ca_file = env("OSTREL_TEST_UPDATE_CA");
  settings.launcher = env("OSTREL_TEST_UPDATE_LAUNCHER");
#endif
  return settings;
}

}  // namespace fw::services
