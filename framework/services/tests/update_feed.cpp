/*
 * Builds at run time what an update test needs: minisign-format keys and signatures through
 * libsodium, certificates through the openssl program, and an HTTPS server on a loopback port. A
 * caller sets the package, signs its bytes and hands the signature to offer(); the server's
 * threads read those settings when a request arrives, so they have to be in place before it. A
 * held package waits on a counter that release_piece() raises, and the destructor ends that wait
 * before it joins the server thread.
 */
#include "update_feed.hpp"

#include <stdexcept>

#include "updater.hpp"

namespace fs = std::filesystem;

namespace updatefeed {

std::string b64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating NUL that libsodium writes: 3 bytes give 5, of which
  // 4 are text.
  out.resize(out.size() - 1);
  return out;
}

SigningKey::SigningKey() {
  if (sodium_init() < 0) throw std::runtime_error("sodium");
  crypto_sign_keypair(pk, sk);
  randombytes_buf(key_id.data(), key_id.size());
}

std::string SigningKey::sign(const std::string& message) const {
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
  return sig;
}

std::string SigningKey::pubkey() const {
  // 2 + 8 + 32 = 42 bytes, which become 56 characters; the text around them is then encoded once
  // more.
  std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
  return b64("untrusted comment: minisign public key\n" + b64(raw) + "\n");
}

std::string SigningKey::signature(const std::string& package, const std::string& version, bool prehashed) const {
  return signature_with_comment(package, "timestamp:1765800000\tfile:quarvel-installer\tversion:" + version, prehashed);
}

std::string SigningKey::signature_with_comment(const std::string& package, const std::string& comment,
                                               bool prehashed) const {
  std::string message = package;
  if (prehashed) {
    message.assign(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(package.data()), package.size(), nullptr, 0);
  }
  std::string sig = sign(message);
  // The second signature covers the 64 signature bytes followed by the comment text, so changing
  // the comment, and with it the version, breaks it while the package's own signature still holds.
  std::string global = sign(sig + comment);
  return b64("untrusted comment: signature from minisign secret key\n" + b64((prehashed ? "ED" : "Ed") + key_id + sig) +
             "\ntrusted comment: " + comment + "\n" + b64(global) + "\n");
}

namespace {

void openssl(const std::vector<std::string>& args) {
  auto result = testsupport::run_program("/usr/bin/openssl", args);
  if (result.exit_code != 0) throw std::runtime_error("openssl failed: " + result.err);
}

}  // namespace

TestCertificates::TestCertificates() {
  const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  openssl(with({"req", "-x509"}, with(ec, {"-keyout", (dir / "ca.key").string(), "-out", ca.string(), "-days", "2",
                                            "-subj", "/CN=Quarvel Test CA", "-addext",
                                            "basicConstraints=critical,CA:TRUE", "-addext",
                                            "keyUsage=critical,keyCertSign,cRLSign"})));
  // Makes a key and a request, then has the CA sign it, so the CA's files must exist by now. Both
  // certificates have the same subject; they differ in the subjectAltName, which openssl takes
  // from the extension file.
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

const TestCertificates& certificates() {
  static TestCertificates made;
  return made;
}

std::string sample_package(std::size_t size) {
  std::string package(size, '\0');
  // 7919 leaves 138 modulo 251, so the bytes run 0, 138, 25 and repeat after 251. 64 KiB is no
  // multiple of that: the second such piece starts with 187, so a misplaced piece shows.
  for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7919 % 251);
  return package;
}

Feed::Feed(bool right_host)
    : server_(right_host ? certificates().cert.c_str() : certificates().other_cert.c_str(),
              right_host ? certificates().key.c_str() : certificates().other_key.c_str()) {
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    ++requests;
    if (on_request) on_request(req.path);
    if (req.path == "/updates/download/latest") {
      res.status = status;
      if (status == 200) res.set_content(feed.dump(), "application/json");
      if (status == 302) res.set_header("Location", redirect);
    } else if (req.path == "/package") {
      // httplib calls the provider again with a growing offset until the whole size is out;
      // returning false ends the response. Held, 200 KiB in 64 KiB pieces go out as 64, 64, 64 and
      // 8.
      res.set_content_provider(package.size(), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (!hold_pieces) return sink.write(package.data() + offset, length);
                                 if (!wait_for_piece()) return false;
                                 return sink.write(package.data() + offset, std::min(length, piece_bytes));
                               });
    } else {
      res.status = 404;
    }
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  // The port is bound before the thread starts, so url() has it at once; the wait below returns
  // when the server runs and can be stopped.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

Feed::~Feed() {
  {
    std::lock_guard lock(mutex_);
    // Set and announced before the server stops: a handler still waiting for a piece would
    // otherwise keep join() from returning.
    stopping_ = true;
  }
  released_.notify_all();
  server_.stop();
  thread_.join();
}

std::string Feed::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void Feed::offer(const std::string& version, const std::string& signature, const std::string& date,
                 const std::string& notes) {
  status = 200;
  feed = {{"version", version},
          {"notes", notes},
          {"platforms", {{fw::services::kUpdateTarget, {{"url", url("/package")}, {"signature", signature}}}}}};
  if (!date.empty()) feed["pub_date"] = date;
}

void Feed::release_piece() {
  {
    std::lock_guard lock(mutex_);
    ++pieces_released_;
  }
  released_.notify_all();
}

bool Feed::wait_for_piece() {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [this] { return pieces_released_ > 0 || stopping_; });
  if (stopping_) return false;
  // Releases are counted, so one made before the provider waits is not lost.
  --pieces_released_;
  return true;
}

}  // namespace updatefeed
