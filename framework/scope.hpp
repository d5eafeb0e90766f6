#pragma once
// The scopes of the file and opener services: which paths and addresses the page may
// touch. Paths are matched on their normalised absolute form, with symlinks resolved,
// so "..", "." and links cannot lead a request out of the allowed folders.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fw {

// Path patterns such as "$APPDATA/**/*": a leading variable names a base folder (taken
// literally, never as a pattern); in the rest "*" and "?" match within one name and
// "**" any number of nested folders. Names are compared case-sensitively, "/" is the
// only separator.
class FileScope {
 public:
  // variables: "$APPDATA" -> folder, ... A pattern naming an unknown variable, or a
  // variable whose folder is empty, matches nothing.
  FileScope(std::vector<std::string> allow, std::vector<std::string> deny,
            std::map<std::string, std::filesystem::path> variables, bool require_literal_leading_dot = true);

  // True when an absolute path lies inside the scope: not denied, and allowed by a
  // pattern or admitted by a dialog pick. A relative path is never inside.
  bool allows(const std::filesystem::path& path) const;

  // nullopt when allowed, else "forbidden path: <path>".
  std::optional<std::string> check(const std::filesystem::path& path) const;

  // A file the user picked in an open or save dialog: inside the scope for the rest of
  // the run (unless denied).
  void admit(const std::filesystem::path& path);

  // Where to open an allowed path from without following links: the folder of an allow
  // entry that admits it and the rest below that folder (a dialog pick: "/" and its
  // resolved form). nullopt when the path is not allowed.
  struct Anchor {
    std::filesystem::path base;
    std::filesystem::path rest;
  };
  std::optional<Anchor> anchor(const std::filesystem::path& path) const;

 private:
  struct Pattern {
    std::filesystem::path base;      // the variable's folder, normalised
    std::vector<std::string> parts;  // the rest, one entry per path component
  };
  std::vector<Pattern> allow_;
  std::vector<Pattern> deny_;
  bool literal_leading_dot_;
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> admitted_;

  std::vector<Pattern> compile(const std::vector<std::string>& patterns,
                               const std::map<std::string, std::filesystem::path>& variables) const;
  bool matches(const Pattern& pattern, const std::filesystem::path& path) const;
};

// Address patterns such as "https://*" ("*" any run of characters, "?" one), matched
// against the whole address.
class UrlScope {
 public:
  UrlScope(std::vector<std::string> allow, std::vector<std::string> deny);
  bool allows(const std::string& url) const;

 private:
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
};

}  // namespace fw
