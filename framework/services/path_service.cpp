/*
 * Answers the page's questions about paths with the rules of std::filesystem. Nothing here looks
 * at the file a path names, so links are not followed and the path need not exist. Commands that
 * normalise go through normal_text; resolve_directory, dirname and extname work on the text as it
 * came.
 */
#include <stdexcept>

#include "args.hpp"
#include "services.hpp"

namespace fw::services {

namespace fs = std::filesystem;

namespace {

// "." and ".." resolved and no trailing separator; an empty result reads ".".
std::string normal_text(const fs::path& path) {
  fs::path p = path.lexically_normal();
  // "/a/b/" keeps its final separator when normalised and so has no file name; its parent path is
  // "/a/b". The root stays as it is.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  std::string text = p.string();
  return text.empty() ? "." : text;
}

}  // namespace

Service path_service(const BaseFolders& folders) {
  Service s;
  s.name = "path";
  s.commands["resolve_directory"] = sync_command([folders](const Args& a) {
    fs::path dir = base_folder(folders, a.text("directory"));
    auto sub = a.optional_text("path");
    // An empty path is left out because joining it would add a trailing separator. An absolute one
    // replaces the base folder.
    return Json((sub && !sub->empty() ? dir / *sub : dir).string());
  });
  s.commands["resolve"] = sync_command([](const Args& a) {
    fs::path p = fs::current_path();
    for (const auto& part : a.texts("paths")) p /= part;  // an absolute part starts anew
    return Json(normal_text(p));
  });
  s.commands["normalize"] = sync_command([](const Args& a) { return Json(normal_text(a.text("path"))); });
  s.commands["join"] = sync_command([](const Args& a) {
    // Starts empty, so relative parts stay relative: "a", "..", "b" gives "b".
    fs::path p;
    for (const auto& part : a.texts("paths")) p /= part;
    return Json(normal_text(p));
  });
  s.commands["dirname"] = sync_command([](const Args& a) {
    fs::path p = fs::path(a.text("path"));
    if (!p.has_parent_path() || p == p.root_path()) throw std::runtime_error("path has no parent folder");
    return Json(p.parent_path().string());
  });
  s.commands["extname"] = sync_command([](const Args& a) {
    fs::path name = fs::path(a.text("path")).filename();
    // A leading dot alone starts no extension, so ".profile" is refused. "a.tar.gz" answers "gz",
    // and "a." answers an empty text.
    if (!name.has_extension()) throw std::runtime_error("path has no extension");
    return Json(name.extension().string().substr(1));
  });
  s.commands["basename"] = sync_command([](const Args& a) {
    std::string name = fs::path(normal_text(a.text("path"))).filename().string();
    if (name.empty() || name == "." || name == "..") throw std::runtime_error("path has no file name");
    // The name must be longer than the ending, so ".txt" without ".txt" stays whole rather than
    // becoming empty.
    if (auto ext = a.optional_text("ext"); ext && name.size() > ext->size() && name.ends_with(*ext))
      name.resize(name.size() - ext->size());
    return Json(name);
  });
  s.commands["is_absolute"] = sync_command([](const Args& a) { return Json(fs::path(a.text("path")).is_absolute()); });
  return s;
}

}  // namespace fw::services
