/*
 * Serves the page's files from a sorted table of brotli streams. A request address is reduced to a
 * decoded path, then to a table key, and the entry found is decompressed anew for each answer.
 * serve_asset tries the path itself, two variations of it and last the entry page, so a 500 comes
 * back just when even that page can't be read. The content type is judged from the requested path
 * and the bytes that were found. Nothing is cached or changed between calls.
 */
#include "asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "log.hpp"
#include "page_assets.hpp"

namespace ctx {
namespace {

constexpr std::string_view kLogTarget = "ostrel_assets";

// Returns the whole text or nothing: a partly decoded file is dropped, and callers treat it like a
// missing entry.
std::optional<std::string> decompress(std::span<const unsigned char> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  std::array<uint8_t, 4096> chunk{};
  // The input position lives outside the loop because the decoder advances it with each call,
  // while the output chunk is reused from its start.
  const uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out now holds the unused room, so the difference is what this round wrote: 4096 -
    // 1000 left gives 3096 bytes. The append comes before the result is checked because the last
    // round can carry output too.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the entry is not what was stored.
      if (available_in != 0) return std::nullopt;
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or a stream cut short
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t utf8_sequence(const std::string& s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  // The first byte fixes the length. 0x80 to 0xc1 can't start a sequence (0xc0 and 0xc1 would be
  // overlong forms of ASCII), and neither can bytes above 0xf4.
  std::size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (length == 0 || i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
  unsigned char second = byte(i + 1);
  if (c == 0xe0 && second < 0xa0) return 0;  // overlong
  if (c == 0xed && second > 0x9f) return 0;  // surrogate
  if (c == 0xf0 && second < 0x90) return 0;  // overlong
  if (c == 0xf4 && second > 0x8f) return 0;  // beyond U+10FFFF
  return length;
}

// Works in two passes, since one character may be spread over several escapes: "%C3%A9" must
// become two bytes before they can be checked as one "é". A malformed escape such as "%2G", or a
// "%" with fewer than two characters after it, stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = utf8_sequence(bytes, i);
    if (length == 0) {
      // One bad byte is replaced and the scan resumes at the next, so the result is valid UTF-8
      // whatever the request held. "%E2%82" gives two replacement characters, one per byte.
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
  return out;
}

// "/" + the components of `path`, with separators ("/", "\"), repeats and "." collapsed.
std::string key_of(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // "//assets/./x.js" becomes "/assets/x.js". Reaching start == size is allowed and yields one
  // empty part, which is skipped; start then passes the size and the loop ends. A ".." is kept as
  // an ordinary part, as the key is matched against the table and not against a folder.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

// The path of a request (steps 1 to 5 of the key derivation): no query or fragment, no
// origin, no trailing "/", percent-decoded, "index.html" for the root, no leading "/".
std::string request_path(std::string_view request, std::string_view origin) {
  // The query is cut before decoding, so an escaped "%3F" stays part of the name: "/a%3Fb?v=1"
  // asks for "a?b".
  request = request.substr(0, request.find_first_of("?#"));
  std::string_view path;
  auto starts_with_origin = [&](std::string_view o) {
    return !o.empty() && request.substr(0, o.size()) == o && (request.size() == o.size() || request[o.size()] == '/');
  };
  if (starts_with_origin(origin))
    path = request.substr(origin.size());
  else if (starts_with_origin(kPageOrigin))
    path = request.substr(kPageOrigin.size());
  else if (!request.empty() && request.front() == '/')
    path = request;  // the page host hands path and query only
  // Removed so that "/docs/" and "/docs" give the same path, and "/" becomes the empty path of the
  // root.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool starts_with_bytes(std::string_view bytes, std::string_view signature) {
  // substr shortens itself to what is there, so bytes shorter than the signature compare unequal
  // and are not read past their end.
  return bytes.substr(0, signature.size()) == signature;
}

// A document that starts (after white space) with one of the HTML openings a browser
// sniffs for, followed by a space or ">".
bool looks_like_html(std::string_view bytes) {
  static constexpr std::string_view kOpenings[] = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",
                                                   "<DIV",           "<FONT", "<TABLE", "<A",     "<STYLE",  "<TITLE",
                                                   "<B",             "<BODY", "<BR",    "<P",     "<!--"};
  std::size_t start = bytes.find_first_not_of(" \t\n\f\r");
  if (start == std::string_view::npos) return false;
  bytes.remove_prefix(start);
  for (std::string_view opening : kOpenings) {
    // The opening needs one more byte behind it, which is read below, so a text that ends right
    // after "<P" doesn't count.
    if (bytes.size() <= opening.size()) continue;
    // The openings are stored in upper case and just the document's side is converted, so
    // "<!doctype html>" matches. An entry added in lower case would not.
    bool same = std::equal(opening.begin(), opening.end(), bytes.begin(), [](char a, char b) {
      return a == std::toupper(static_cast<unsigned char>(b));
    });
    char after = bytes[opening.size()];
    if (same && (after == ' ' || after == '>')) return true;
  }
  return false;
}

std::optional<std::string_view> type_by_signature(std::string_view bytes) {
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with_bytes(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with_bytes(bytes, "wOFF") || starts_with_bytes(bytes, "wOF2")) return "application/font-woff";
  // The length is given because the signature holds zero bytes: taken as a plain literal it would
  // end at the first one, be empty and match every file.
  if (starts_with_bytes(bytes, std::string_view("\x00\x01\x00\x00\x00", 5)) || starts_with_bytes(bytes, "OTTO"))
    return "application/font-sfnt";
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string_view type_by_extension(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"html", "text/html"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"csv", "text/csv"},
      {"ico", "image/vnd.microsoft.icon"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"bin", "application/octet-stream"},
  };
  // The comparison is case-sensitive, and what follows the last dot may include a "/" when the dot
  // is in a folder name. Neither that nor an unknown extension matches, so both end as HTML.
  std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view extension = path.substr(dot + 1);
    for (const auto& [name, type] : kTypes)
      if (name == extension) return type;
  }
  return "text/html";
}

std::string content_type(std::string_view path, std::string_view bytes) {
  // The name is tested first because an SVG may open with "<!-- ", which the signature check would
  // call HTML.
  if (ends_with(path, ".svg")) return "image/svg+xml";
  // The bytes go before the extension so that a fallback is typed by what is sent: "/missing.png"
  // answered with the entry page is text/html, not an image.
  if (auto type = type_by_signature(bytes)) return std::string(*type);
  return std::string(type_by_extension(path));
}

void log_debug(const std::string& message) { fw::log_record(fw::LogLevel::Debug, kLogTarget, message); }

}  // namespace

std::optional<std::string> lookup_asset(AssetTable table, std::string_view key) {
  // A binary search that gives the first key not below the wanted one, so the table must be sorted
  // bytewise; in an unsorted table existing files could be missed. The equality test below then
  // rules out a mere neighbour.
  auto found = std::lower_bound(table.begin(), table.end(), key,
                                [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (found == table.end() || found->key != key) return std::nullopt;
  return decompress(found->stream);
}

AssetResponse serve_asset(AssetTable table, std::string_view request, std::string_view origin) {
  const std::string path = request_path(request, origin);

  // For "/docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html", in
  // that order. Each step runs when the one before gave no body, whether the entry was absent or
  // its stream failed to decompress.
  std::optional<std::string> body = lookup_asset(table, key_of(path));
  if (!body) {
    log_debug("Asset `" + path + "` not found; fallback to " + path + ".html");
    body = lookup_asset(table, key_of(path + ".html"));
  }
  if (!body) {
    log_debug("Asset `" + path + "` not found; fallback to " + path + "/index.html");
    body = lookup_asset(table, key_of(path + "/index.html"));
  }
  if (!body) {
    log_debug("Asset `" + path + "` not found; fallback to index.html");
    body = lookup_asset(table, "/index.html");
  }

  AssetResponse response;
  if (!body) {
    fw::log_record(fw::LogLevel::Error, kLogTarget, "asset not found: " + path);
    response.status = 500;
    response.content_type = "text/plain";
    response.body = "asset not found: " + path;
  } else {
    response.status = 200;
    // The type has to be worked out before the next line moves the body away. It uses the
    // requested path, not the key that matched, so "guide" answered from "/guide.html" has no
    // extension and falls to the HTML default.
    response.content_type = content_type(path, *body);
    response.body = std::move(*body);
  }
  // Filled after both branches, so the 500 answer carries the same three headers, with its own
  // text/plain type.
  response.headers = {{"Access-Control-Allow-Origin", std::string(origin)},
                      {"Content-Type", response.content_type},
                      {"Content-Security-Policy", fw::page_content_policy()}};
  return response;
}

}  // namespace ctx
