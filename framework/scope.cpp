#include "scope.hpp"

#include <fnmatch.h>

#include <deque>

namespace fw {

namespace fs = std::filesystem;

namespace {

// "." and ".." resolved, no trailing separator.
fs::path lexical_form(const fs::path& path) {
  fs::path p = path.lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

// The path with every symlink on it resolved, also one whose target does not exist
// yet (a write through it would land at the target).
fs::path real_form(const fs::path& path) {
  std::deque<fs::path> rest(path.begin(), path.end());
  fs::path result = "/";
  for (int hops = 0; !rest.empty();) {
    fs::path part = rest.front();
    rest.pop_front();
    if (part.empty() || part == "/" || part == ".") continue;
    if (part == "..") {
      result = result.parent_path();
      continue;
    }
    fs::path next = result / part;
    std::error_code ec;
    if (hops < 40 && fs::is_symlink(fs::symlink_status(next, ec))) {
      ++hops;
      fs::path target = fs::read_symlink(next, ec);
      if (target.is_absolute()) result = "/";
      rest.insert(rest.begin(), target.begin(), target.end());
      continue;
    }
    result = next;
  }
  return result;
}

std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path.relative_path()) {
    if (!part.empty()) out.push_back(part.string());
  }
  return out;
}

// The components of path below base, or nullopt when path is not base or below it.
std::optional<std::vector<std::string>> below(const fs::path& base, const fs::path& path) {
  auto b = components(base), p = components(path);
  if (p.size() < b.size()) return std::nullopt;
  for (size_t i = 0; i < b.size(); ++i) {
    if (b[i] != p[i]) return std::nullopt;
  }
  return std::vector<std::string>(p.begin() + b.size(), p.end());
}

bool glob_parts(const std::vector<std::string>& parts, size_t i, const std::vector<std::string>& names, size_t j,
                bool literal_dot) {
  if (i == parts.size()) return j == names.size();
  if (parts[i] == "**") {
    for (size_t k = j;; ++k) {
      if (glob_parts(parts, i + 1, names, k, literal_dot)) return true;
      if (k == names.size()) return false;
      if (literal_dot && names[k].starts_with(".")) return false;  // "**" never enters a dot folder
    }
  }
  if (j == names.size()) return false;
  if (fnmatch(parts[i].c_str(), names[j].c_str(), literal_dot ? FNM_PERIOD : 0) != 0) return false;
  return glob_parts(parts, i + 1, names, j + 1, literal_dot);
}

}  // namespace

FileScope::FileScope(std::vector<std::string> allow, std::vector<std::string> deny,
                     std::map<std::string, fs::path> variables, bool require_literal_leading_dot)
    : literal_leading_dot_(require_literal_leading_dot) {
  allow_ = compile(allow, variables);
  deny_ = compile(deny, variables);
}

std::vector<FileScope::Pattern> FileScope::compile(const std::vector<std::string>& patterns,
                                                   const std::map<std::string, fs::path>& variables) const {
  std::vector<Pattern> out;
  for (const auto& text : patterns) {
    Pattern pattern;
    std::string rest = text;
    if (text.starts_with("$")) {
      auto slash = text.find('/');
      auto it = variables.find(text.substr(0, slash));
      if (it == variables.end() || it->second.empty() || !it->second.is_absolute()) continue;
      pattern.base = lexical_form(it->second);
      rest = slash == std::string::npos ? "" : text.substr(slash + 1);
    } else {
      if (!text.starts_with("/")) continue;
      pattern.base = "/";
    }
    for (const auto& part : fs::path(rest)) {
      if (!part.empty() && part != "/") pattern.parts.push_back(part.string());
    }
    out.push_back(std::move(pattern));
  }
  return out;
}

bool FileScope::matches(const Pattern& pattern, const fs::path& path) const {
  auto names = below(pattern.base, path);
  return names && glob_parts(pattern.parts, 0, *names, 0, literal_leading_dot_);
}

bool FileScope::allows(const fs::path& path) const {
  if (!path.is_absolute()) return false;
  // The request as written and the file it really reaches: a deny entry matching
  // either refuses; both must be allowed (by the same entry or by two).
  fs::path written = lexical_form(path);
  // Resolved as the system will: a ".." after a symlink leaves the link's target.
  fs::path reached = real_form(path);
  auto matches_either = [&](const Pattern& p) {
    return matches(p, written) || matches({real_form(p.base), p.parts}, reached);
  };
  for (const auto& p : deny_) {
    if (matches_either(p)) return false;
  }
  bool written_in = false, reached_in = false;
  for (const auto& p : allow_) {
    written_in = written_in || matches(p, written);
    reached_in = reached_in || matches({real_form(p.base), p.parts}, reached);
  }
  if (written_in && reached_in) return true;
  std::lock_guard lock(mutex_);
  return admitted_.count(reached) > 0;
}

std::optional<std::string> FileScope::check(const fs::path& path) const {
  if (allows(path)) return std::nullopt;
  return "forbidden path: " + path.string();
}

void FileScope::admit(const fs::path& path) {
  if (!path.is_absolute()) return;
  std::lock_guard lock(mutex_);
  admitted_.insert(real_form(path));
}

std::optional<FileScope::Anchor> FileScope::anchor(const fs::path& path) const {
  if (!allows(path)) return std::nullopt;
  const fs::path written = lexical_form(path);
  for (const auto& p : allow_) {
    if (!matches(p, written)) continue;
    const auto names = below(p.base, written);
    fs::path rest;
    for (const auto& name : *names) rest /= name;
    return Anchor{p.base, rest};
  }
  return Anchor{"/", real_form(path).relative_path()};
}

UrlScope::UrlScope(std::vector<std::string> allow, std::vector<std::string> deny)
    : allow_(std::move(allow)), deny_(std::move(deny)) {}

bool UrlScope::allows(const std::string& url) const {
  auto any = [&](const std::vector<std::string>& patterns) {
    for (const auto& p : patterns) {
      if (fnmatch(p.c_str(), url.c_str(), 0) == 0) return true;
    }
    return false;
  };
  return !any(deny_) && any(allow_);
}

}  // namespace fw
