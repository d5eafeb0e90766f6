// update_feed_testing: the loopback HTTPS feed of the browser roads, built from the same
// fixtures as the update service's suite. Prints one line
//   UPDATE_FEED={"endpoint", "ca", "pubkey", "package"}
// (the package file holds what the feed serves), then "REQUEST <path>" for every request.
// Reads one JSON command a line on standard input and answers each with "OK":
//   {"offer": {"version", "date"?, "notes"?, "signature": "good"|"tampered"|"other"|"none"|"old"},
//    "pieces": n, "hold": bool}   a release whose package is n pieces of 64 KiB ("old": signed
//                                 as version 0.0.1, whatever is offered); held pieces
//                                 go out one per {"release": true}
//   {"none": true}                 204, no update
//   {"status": n}                  the feed answers with that HTTP status (500: a failed check)
// Ends when standard input closes.
#include <cstdio>
#include <iostream>
#include <mutex>

#include "update_feed.hpp"
#include "updater.hpp"

int main() {
  try {
    updatefeed::SigningKey key, other_key;
    updatefeed::Feed feed;
    testsupport::TempDir dir;
    const auto package_file = dir / "package";
    std::mutex out;
    auto say = [&](const std::string& line) {
      std::lock_guard lock(out);
      std::cout << line << std::endl;
    };
    feed.on_request = [&](const std::string& path) { say("REQUEST " + path); };
    say("UPDATE_FEED=" + fw::Json{{"endpoint", feed.url()},
                                  {"ca", updatefeed::certificates().ca.string()},
                                  {"pubkey", key.pubkey()},
                                  {"package", package_file.string()}}
                             .dump());
    for (std::string line; std::getline(std::cin, line);) {
      fw::Json command = fw::Json::parse(line);
      if (command.contains("offer")) {
        const fw::Json& offer = command["offer"];
        feed.piece_bytes = fw::services::kUpdatePieceBytes;
        feed.package = updatefeed::sample_package(command.value("pieces", 3) * feed.piece_bytes);
        feed.hold_pieces = command.value("hold", false);
        testsupport::write_file(package_file, feed.package);
        std::string kind = offer.value("signature", "good");
        std::string signed_bytes = feed.package;
        if (kind == "tampered") signed_bytes[signed_bytes.size() / 2] ^= 1;
        const std::string version = offer.at("version").get<std::string>();
        std::string signature = kind == "none"    ? ""
                                : kind == "other" ? other_key.signature(signed_bytes, version)
                                : kind == "old"   ? key.signature(signed_bytes, "0.0.1")
                                                  : key.signature(signed_bytes, version);
        feed.offer(version, signature, offer.value("date", ""),
                   offer.value("notes", ""));
      } else if (command.contains("none")) {
        feed.status = 204;
      } else if (command.contains("status")) {
        feed.status = command.at("status").get<int>();
      } else if (command.contains("release")) {
        feed.release_piece();
      } else {
        throw std::runtime_error("unknown command: " + line);
      }
      say("OK");
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "update_feed_testing: %s\n", e.what());
    return 1;
  }
}
