// The update service against a loopback HTTPS feed with a CA made for the test and a
// minisign key pair made by the test: what counts as an update, what is refused before
// any request, and that a package runs only when its signature holds.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "service_harness.hpp"
#include "test_support.hpp"
#include "updater.hpp"

namespace fs = std::filesystem;
namespace svc = fw::services;

namespace {

std::string b64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A minisign key pair and its signatures, as the release tooling writes them.
struct SigningKey {
  std::string key_id = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  SigningKey() {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    crypto_sign_keypair(pk, sk);
    randombytes_buf(key_id.data(), key_id.size());
  }
  std::string sign(const std::string& message) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    return sig;
  }
  std::string pubkey() const {
    std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return b64("untrusted comment: minisign public key\n" + b64(raw) + "\n");
  }
  std::string signature(const std::string& package, bool prehashed = true,
                        const std::string& comment = "timestamp:1765800000\tfile:quarvel-installer") const {
    std::string message = package;
    if (prehashed) {
      message.assign(crypto_generichash_BYTES_MAX, '\0');
      crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(package.data()), package.size(), nullptr, 0);
    }
    std::string sig = sign(message);
    std::string global = sign(sig + comment);
    return b64("untrusted comment: signature from minisign secret key\n" + b64((prehashed ? "ED" : "Ed") + key_id + sig) +
               "\ntrusted comment: " + comment + "\n" + b64(global) + "\n");
  }
};

void openssl(const std::vector<std::string>& args) {
  auto result = testsupport::run_program("/usr/bin/openssl", args);
  if (result.exit_code != 0) throw std::runtime_error("openssl failed: " + result.err);
}

// A test CA and a certificate for 127.0.0.1 signed by it (and one for another host).
struct TestCertificates {
  testsupport::TempDir dir;
  fs::path ca = dir / "ca.pem", cert = dir / "server.pem", key = dir / "server.key";
  fs::path other_cert = dir / "other.pem", other_key = dir / "other.key";
  TestCertificates() {
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    openssl(with({"req", "-x509"}, with(ec, {"-keyout", (dir / "ca.key").string(), "-out", ca.string(), "-days", "2",
                                              "-subj", "/CN=Quarvel Test CA", "-addext",
                                              "basicConstraints=critical,CA:TRUE", "-addext",
                                              "keyUsage=critical,keyCertSign,cRLSign"})));
    auto issue = [&](const fs::path& out, const fs::path& out_key, const std::string& san) {
      fs::path csr = dir / (out.stem().string() + ".csr"), ext = dir / (out.stem().string() + ".ext");
      testsupport::write_file(ext, "subjectAltName=" + san + "\n");
      openssl(with({"req"}, with(ec, {"-keyout", out_key.string(), "-out", csr.string(), "-subj", "/CN=feed"})));
      openssl({"x509", "-req", "-in", csr.string(), "-CA", ca.string(), "-CAkey", (dir / "ca.key").string(),
               "-CAcreateserial", "-out", out.string(), "-days", "2", "-extfile", ext.string()});
    };
    issue(cert, key, "IP:127.0.0.1");
    issue(other_cert, other_key, "DNS:other.invalid");
  }
};

const TestCertificates& certificates() {
  static TestCertificates made;
  return made;
}

// The loopback feed: answers what the test sets, counts requests.
class Feed {
 public:
  explicit Feed(bool right_host = true)
      : server_(right_host ? certificates().cert.c_str() : certificates().other_cert.c_str(),
                right_host ? certificates().key.c_str() : certificates().other_key.c_str()) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      if (req.path == "/updates/download/latest") {
        res.status = status;
        if (status == 200) res.set_content(feed.dump(), "application/json");
        if (status == 302) res.set_header("Location", redirect);
      } else if (req.path == "/package") {
        res.set_content(package, "application/octet-stream");
      } else {
        res.status = 404;
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Feed() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path = "/updates/download/latest") const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  void offer(const std::string& version, const std::string& signature, const std::string& date = "2026-12-01T10:00:00Z") {
    status = 200;
    feed = {{"version", version},
            {"notes", "Faster reports"},
            {"pub_date", date},
            {"platforms", {{svc::kUpdateTarget, {{"url", url("/package")}, {"signature", signature}}}}}};
  }
  std::atomic<int> requests{0};
  int status = 204;
  fw::Json feed;
  std::string package, redirect;

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

class Updater : public ::testing::Test {
 protected:
  SigningKey key;
  Feed feed;
  testsupport::TempDir dir;
  fs::path received = dir / "received";
  fs::path launcher = dir / "launcher.sh";
  void SetUp() override {
    // The stub installer: keeps a copy of the file it was given and its mode.
    testsupport::write_file(launcher, "#!/bin/sh\ncp \"$1\" '" + received.string() + "'\nstat -c %a \"$1\" > '" +
                                          received.string() + ".mode'\n");
    fs::permissions(launcher, fs::perms::owner_all);
    feed.package = std::string(200 * 1024, '\0');
    for (size_t i = 0; i < feed.package.size(); ++i) feed.package[i] = static_cast<char>(i * 7919 % 251);
  }
  svc::UpdaterSettings settings(const std::string& endpoint) {
    svc::UpdaterSettings s;
    s.endpoints = {endpoint};
    s.pubkey = key.pubkey();
    s.current_version = "0.3.151";
    s.ca_file = certificates().ca.string();
    s.launcher = launcher.string();
    return s;
  }
  svc::UpdaterSettings settings() { return settings(feed.url()); }
  std::vector<fs::path> update_folders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(g_get_tmp_dir())) {
      if (e.path().filename().string().rfind("quarvel-update-", 0) == 0) out.push_back(e.path());
    }
    return out;
  }
};

TEST_F(Updater, OnlyANewerVersionIsAnUpdate) {
  EXPECT_FALSE(svc::check_feed(settings()));  // 204
  for (const char* version : {"0.3.151", "0.3.150", "v0.2.999"}) {
    feed.offer(version, key.signature(feed.package));
    EXPECT_FALSE(svc::check_feed(settings())) << version;
  }
  feed.offer("0.3.152", key.signature(feed.package));
  auto release = svc::check_feed(settings());
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, "0.3.152");
  EXPECT_EQ(release->body, "Faster reports");
  EXPECT_EQ(release->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(release->url, feed.url("/package"));
  feed.offer("0.10.0", "");
  EXPECT_TRUE(svc::check_feed(settings()));
  feed.offer("0.4", "");
  EXPECT_THROW(svc::check_feed(settings()), std::runtime_error);
}

TEST_F(Updater, RefusesWhatIsNotVerifiedHttps) {
  auto refused = [&](svc::UpdaterSettings s, const char* why) {
    SCOPED_TRACE(why);
    EXPECT_THROW(svc::check_feed(s), std::runtime_error);
  };
  std::string http = feed.url();
  http.replace(0, 5, "http");
  refused(settings(http), "plain http feed");
  EXPECT_EQ(feed.requests.load(), 0);
  auto insecure = settings();
  insecure.insecure_transport = true;
  refused(insecure, "insecure transport switched on");
  EXPECT_EQ(feed.requests.load(), 0);

  auto untrusted = settings();
  untrusted.ca_file = "";
  refused(untrusted, "certificate of a CA the system does not trust");
  Feed wrong_host(false);
  auto other = settings(wrong_host.url());
  refused(other, "certificate for another host");

  feed.status = 302;
  feed.redirect = http;
  refused(settings(), "redirect to http");
  feed.status = 500;
  refused(settings(), "server error");
}

TEST_F(Updater, SignatureTable) {
  fs::path file = dir / "package";
  testsupport::write_file(file, feed.package);
  std::string tampered = feed.package;
  tampered[1000] ^= 1;
  SigningKey other;
  std::string good = key.signature(feed.package);
  std::string bad_comment;
  {
    // A signature whose trusted comment was changed after signing.
    std::string decoded(good.size(), '\0');
    size_t n = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), good.data(), good.size(),
                      nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL);
    decoded.resize(n);
    auto at = decoded.find("timestamp:");
    decoded.replace(at, 10, "timestamp!");
    bad_comment = b64(decoded);
  }
  struct Case {
    const char* name;
    std::string signature;
    bool ok;
  } cases[] = {
      {"prehashed", good, true},
      {"legacy, over the whole file", key.signature(feed.package, false), true},
      {"one byte changed", key.signature(tampered), false},
      {"another key", other.signature(feed.package), false},
      {"trusted comment changed", bad_comment, false},
      {"no signature", "", false},
      {"not base64", "%%%", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ok) {
      EXPECT_NO_THROW(svc::verify_package(file, c.signature, key.pubkey()));
    } else {
      EXPECT_THROW(svc::verify_package(file, c.signature, key.pubkey()), std::runtime_error);
    }
  }
}

TEST_F(Updater, InstallsOnlyAVerifiedPackage) {
  fw::Emitter emitter;
  std::vector<std::string> events;
  emitter.add_sink([&](const std::string& name, const fw::Json& payload) {
    if (name == svc::kUpdaterEvent) events.push_back(payload["event"].get<std::string>());
  });
  auto s = settings();
  s.emitter = &emitter;
  fw::Service service = svc::updater_service(s);
  auto offer_and_install = [&](const std::string& signature) {
    feed.offer("0.3.152", signature);
    auto checked = harness::call(service, "check");
    EXPECT_TRUE(checked.ok) << checked.error();
    events.clear();
    return harness::call(service, "download_and_install", {{"rid", checked.value["rid"]}});
  };

  std::string tampered = feed.package;
  tampered[5] ^= 1;
  for (const std::string& signature : {key.signature(tampered), SigningKey().signature(feed.package), std::string()}) {
    auto answer = offer_and_install(signature);
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(fs::exists(received));
    EXPECT_TRUE(update_folders().empty());
    EXPECT_TRUE(std::find(events.begin(), events.end(), "Finished") == events.end());
  }

  auto answer = offer_and_install(key.signature(feed.package));
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(testsupport::read_file(received), feed.package);
  EXPECT_EQ(testsupport::read_file(fs::path(received.string() + ".mode")), "700\n");
  // 200 KiB in 64 KiB pieces: four of them.
  EXPECT_EQ(events, (std::vector<std::string>{"Started", "Progress", "Progress", "Progress", "Progress", "Finished"}));
  EXPECT_EQ(answer.value["events"], 6);
  EXPECT_TRUE(update_folders().empty());

  EXPECT_FALSE(harness::call(service, "download_and_install", {{"rid", 999}}).ok);
}

}  // namespace
