// The update service against a loopback HTTPS feed with a CA made for the test and a
// minisign key pair made by the test: what counts as an update, what is refused before
// any request, and that a package runs only when its signature holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "faulty_file_system.hpp"
#include "service_harness.hpp"
#include "test_support.hpp"
#include "update_feed.hpp"
#include "updater.hpp"

namespace fs = std::filesystem;
namespace svc = fw::services;

namespace {

using updatefeed::b64;
using updatefeed::certificates;
using updatefeed::Feed;
using updatefeed::SigningKey;

// Each test gets its own key pair, feed and folder, because gtest builds the fixture anew for
// each. The settings tie them together: they name this feed as endpoint, this key as the one to
// verify with, the test CA as the one to trust, and a shell script in place of the real start of
// an installer. Whether a package ran is then read from the copy the script leaves in received.
class Updater : public ::testing::Test {
 protected:
  SigningKey key;
  Feed feed;
  // Declared before the two paths below, whose initializers use it.
  testsupport::TempDir dir;
  fs::path received = dir / "received";
  fs::path launcher = dir / "launcher.sh";
  void SetUp() override {
    // The stub installer: keeps a copy of the file it was given and its mode.
    testsupport::write_file(launcher, "#!/bin/sh\ncp \"$1\" '" + received.string() + "'\nstat -c %a \"$1\" > '" +
                                          received.string() + ".mode'\n");
    // The script has to be executable, and a file just written is not.
    fs::permissions(launcher, fs::perms::owner_all);
    feed.package = updatefeed::sample_package();
  }
  svc::UpdaterSettings settings(const std::string& endpoint) {
    svc::UpdaterSettings s;
    s.endpoints = {endpoint};
    s.pubkey = key.pubkey();
    // The version the offers are measured against: 0.3.152 is newer, 0.3.150 older.
    s.current_version = "0.3.151";
    s.product_name = "Sample";
    // Names the folders and files of a download; update_folders() and descriptors_of_the_package()
    // look for names that begin with or contain it.
    s.file_prefix = "sample";
    s.ca_file = certificates().ca.string();
    s.launcher = launcher.string();
    return s;
  }
  svc::UpdaterSettings settings() { return settings(feed.url()); }
  // Lists what downloads have left in the temporary folder. rfind() from position 0 can match at
  // the start alone, so this is a prefix test.
  std::vector<fs::path> update_folders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(g_get_tmp_dir())) {
      if (e.path().filename().string().rfind("sample-update-", 0) == 0) out.push_back(e.path());
    }
    return out;
  }
};

TEST_F(Updater, OnlyANewerVersionIsAnUpdate) {
  EXPECT_FALSE(svc::check_feed(settings()));  // 204
  // The running version itself, an older one, and one whose last number is larger but whose middle
  // number is smaller: 0.2.999 comes before 0.3.151.
  for (const char* version : {"0.3.151", "0.3.150", "v0.2.999"}) {
    feed.offer(version, key.signature(feed.package, version));
    EXPECT_FALSE(svc::check_feed(settings())) << version;
  }
  feed.offer("0.3.152", key.signature(feed.package, "0.3.152"));
  auto release = svc::check_feed(settings());
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, "0.3.152");
  EXPECT_EQ(release->body, "Faster reports");
  EXPECT_EQ(release->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(release->url, feed.url("/package"));
  // Numbers are compared, not text: 10 is more than 3, though "0.10" sorts before "0.3". The
  // missing signature does not matter to check_feed(), which reports the release all the same.
  feed.offer("0.10.0", "");
  EXPECT_TRUE(svc::check_feed(settings()));
  // A version of two parts is an error, not the quiet answer of no update.
  feed.offer("0.4", "");
  EXPECT_THROW(svc::check_feed(settings()), std::runtime_error);
}

TEST_F(Updater, RefusesWhatIsNotVerifiedHttps) {
  auto refused = [&](svc::UpdaterSettings s, const char* why) {
    SCOPED_TRACE(why);
    EXPECT_THROW(svc::check_feed(s), std::runtime_error);
  };
  std::string http = feed.url();
  // Swaps the five characters of "https" for "http" and keeps the address and port, so a request
  // that did go out would reach the feed's port.
  http.replace(0, 5, "http");
  refused(settings(http), "plain http feed");
  // The count is still zero: the refusal comes from the settings, before the feed is asked.
  EXPECT_EQ(feed.requests.load(), 0);
  auto insecure = settings();
  insecure.insecure_transport = true;
  refused(insecure, "insecure transport switched on");
  EXPECT_EQ(feed.requests.load(), 0);

  auto untrusted = settings();
  untrusted.ca_file = "";
  refused(untrusted, "certificate of a CA the system does not trust");
  // This feed's certificate comes from the same CA, which the settings trust, so the name in it is
  // the one thing that does not fit.
  Feed wrong_host(false);
  auto other = settings(wrong_host.url());
  refused(other, "certificate for another host");

  feed.status = 302;
  // The first request is proper HTTPS here; what is refused is the step to the plain address.
  feed.redirect = http;
  refused(settings(), "redirect to http");
  feed.status = 500;
  refused(settings(), "server error");
}

TEST_F(Updater, SignatureTable) {
  fs::path file = dir / "package";
  testsupport::write_file(file, feed.package);
  std::string tampered = feed.package;
  // Flips one bit of one byte and keeps the size. The file on disk stays as it was, so the
  // signature over this copy is a valid one for other content.
  tampered[1000] ^= 1;
  SigningKey other;
  std::string good = key.signature(feed.package, "0.3.152");
  std::string bad_comment;
  {
    // A signature whose trusted comment was changed after signing.
    std::string decoded(good.size(), '\0');
    // Base64 text is longer than what it encodes, so a buffer of its size is enough; n tells how
    // much of it was filled.
    size_t n = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), good.data(), good.size(),
                      nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL);
    decoded.resize(n);
    auto at = decoded.find("timestamp:");
    // Same length, just the colon differs. The package's signature stays correct, so a refusal has
    // to come from the signature over the trusted comment.
    decoded.replace(at, 10, "timestamp!");
    bad_comment = b64(decoded);
  }
  // Both signature forms are accepted, over the hash and over the whole file; each refused row
  // spoils one thing.
  struct Case {
    const char* name;
    std::string signature;
    bool ok;
  } cases[] = {
      {"prehashed", good, true},
      {"legacy, over the whole file", key.signature(feed.package, "0.3.152", false), true},
      {"one byte changed", key.signature(tampered, "0.3.152"), false},
      {"another key", other.signature(feed.package, "0.3.152"), false},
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

TEST_F(Updater, TheSignedVersionIsTheOfferedOneAndNewer) {
  // The current version is 0.3.151.
  std::string forged_version;
  {
    // A signature whose "version:" field was raised after signing.
    std::string good = key.signature(feed.package, "0.0.1");
    std::string decoded(good.size(), '\0');
    size_t n = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), good.data(), good.size(),
                      nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL);
    decoded.resize(n);
    // The offered 99.0.0 and the comment now agree, and the version is newer, so the comment's own
    // signature is what gives the change away.
    decoded.replace(decoded.find("version:0.0.1"), 13, "version:99.0.0");
    forged_version = b64(decoded);
  }
  // The rows hold what is offered against what is signed. To pass, both must name the same
  // version, with a leading "v" allowed, and it must be newer than 0.3.151.
  struct Case {
    const char* name;
    std::string offered, signature;
    bool ok;
  } cases[] = {
      {"signed as offered, newer", "0.3.152", key.signature(feed.package, "0.3.152"), true},
      {"\"v\" before the offered version", "v0.3.152", key.signature(feed.package, "0.3.152"), true},
      {"an old package offered as newer", "99.0.0", key.signature(feed.package, "0.0.1"), false},
      {"a newer package offered as another", "0.3.152", key.signature(feed.package, "0.4.0"), false},
      {"signed as the running version", "0.3.151", key.signature(feed.package, "0.3.151"), false},
      {"signed as an older version", "0.3.150", key.signature(feed.package, "0.3.150"), false},
      {"no version signed", "0.3.152", key.signature_with_comment(feed.package, "timestamp:1765800000"), false},
      {"version field not a version", "0.3.152", key.signature_with_comment(feed.package, "version:latest"), false},
      {"version raised after signing", "99.0.0", forged_version, false},
      {"no signature", "0.3.152", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No package is given, only the version and the signature text: this check has to decide
    // before there is a file.
    svc::Release release;
    release.version = c.offered;
    release.signature = c.signature;
    if (c.ok) {
      EXPECT_NO_THROW(svc::check_signed_release(release, "0.3.151", key.pubkey()));
    } else {
      EXPECT_THROW(svc::check_signed_release(release, "0.3.151", key.pubkey()), std::runtime_error);
    }
  }

  // Through the service: an old signed package offered as 99.0.0 is refused before its
  // download starts, so nothing is written and nothing runs.
  fw::Service service = svc::updater_service(settings());
  feed.offer("99.0.0", key.signature(feed.package, "0.0.1"));
  auto checked = harness::call(service, "check");
  ASSERT_TRUE(checked.ok) << checked.error();
  // Taken after the check, so a fetch of the package would raise the count.
  const int requests_after_check = feed.requests.load();
  auto answer = harness::call(service, "download_and_install", {{"rid", checked.value["rid"]}});
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("signed as version 0.0.1"), std::string::npos) << answer.error();
  EXPECT_EQ(feed.requests.load(), requests_after_check);
  EXPECT_FALSE(fs::exists(received));
  EXPECT_TRUE(update_folders().empty());
}

TEST_F(Updater, InstallsOnlyAVerifiedPackage) {
  fw::Emitter emitter;
  std::vector<std::string> events;
  emitter.add_sink([&](const std::string& name, const fw::Json& payload) {
    if (name == svc::kUpdaterEvent) events.push_back(payload["event"].get<std::string>());
  });
  // The emitter is declared before the service that keeps its address, so it is destroyed after
  // it.
  auto s = settings();
  s.emitter = &emitter;
  fw::Service service = svc::updater_service(s);
  auto offer_and_install = [&](const std::string& signature) {
    feed.offer("0.3.152", signature);
    auto checked = harness::call(service, "check");
    EXPECT_TRUE(checked.ok) << checked.error();
    // Drops the events of the attempt before, so the list belongs to this install alone.
    events.clear();
    return harness::call(service, "download_and_install", {{"rid", checked.value["rid"]}});
  };

  std::string tampered = feed.package;
  tampered[5] ^= 1;
  // Signed over other bytes, signed by another key, and not signed at all. The first two name the
  // offered version in their comment, so the version does not give them away.
  for (const std::string& signature :
       {key.signature(tampered, "0.3.152"), SigningKey().signature(feed.package, "0.3.152"), std::string()}) {
    auto answer = offer_and_install(signature);
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(fs::exists(received));
    EXPECT_TRUE(update_folders().empty());
    // Started or Progress may have been sent by the time of the refusal, so the absence of
    // Finished is what counts.
    EXPECT_TRUE(std::find(events.begin(), events.end(), "Finished") == events.end());
  }

  auto answer = offer_and_install(key.signature(feed.package, "0.3.152"));
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(testsupport::read_file(received), feed.package);
  // The script noted the mode of the file it was given: the owner may read, write and run it,
  // nobody else anything.
  EXPECT_EQ(testsupport::read_file(fs::path(received.string() + ".mode")), "700\n");
  // 200 KiB in 64 KiB pieces: four of them.
  EXPECT_EQ(events, (std::vector<std::string>{"Started", "Progress", "Progress", "Progress", "Progress", "Finished"}));
  // One Started, four Progress and one Finished: 1 + 4 + 1 = 6.
  EXPECT_EQ(answer.value["events"], 6);
  EXPECT_TRUE(update_folders().empty());

  // An id that no check handed out is answered with an error.
  EXPECT_FALSE(harness::call(service, "download_and_install", {{"rid", 999}}).ok);
}

// The descriptors this process holds open on a downloaded package (deleted or not); the feed's
// sockets come and go beside them.
int descriptors_of_the_package() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // Linux adds " (deleted)" to the link of a removed file, hence the search within the text. A
    // descriptor closed meanwhile gives an empty path through the error_code form instead of an
    // exception.
    if (fs::read_symlink(entry.path(), error).string().find("sample-installer") != std::string::npos) ++count;
  }
  return count;
}

// A download whose file cannot be written to the disk (each of its file calls failing in turn)
// is refused, runs nothing and leaves no descriptor open and no folder behind.
TEST_F(Updater, AFailedWriteOfTheDownloadRunsNothingAndLeavesNothingOpen) {
  auto install_with = [&](testsupport::FaultyFileSystem& files) {
    auto s = settings();
    s.files = &files;
    fw::Service service = svc::updater_service(s);
    feed.offer("0.3.152", key.signature(feed.package, "0.3.152"));
    auto checked = harness::call(service, "check");
    EXPECT_TRUE(checked.ok) << checked.error();
    return harness::call(service, "download_and_install", {{"rid", checked.value["rid"]}});
  };
  // A first run without a fault records the names of the file calls in order; the loop then fails
  // them one by one by their index. Calls added to the download later are covered without a change
  // here.
  testsupport::FaultyFileSystem learning;
  ASSERT_TRUE(install_with(learning).ok);
  // Makes sure that a failing sync is among the cases below.
  ASSERT_TRUE(std::find(learning.calls.begin(), learning.calls.end(), "sync") != learning.calls.end());
  // The good run left its copy here, which would look like a package run by a failed one.
  fs::remove(received);
  for (std::size_t index = 0; index < learning.calls.size(); ++index) {
    SCOPED_TRACE(learning.calls[index]);
    testsupport::FaultyFileSystem files(index, EIO);
    auto answer = install_with(files);
    ASSERT_FALSE(answer.ok);
    EXPECT_NE(answer.error().find("update file"), std::string::npos) << answer.error();
    EXPECT_FALSE(fs::exists(received));
    EXPECT_TRUE(update_folders().empty());
    EXPECT_EQ(descriptors_of_the_package(), 0);
  }
}

}  // namespace
