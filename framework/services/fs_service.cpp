// The file service: whole-file commands on paths inside the file scope.
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include "args.hpp"
#include "atomic_file.hpp"
#include "beneath.hpp"
#include "services.hpp"

namespace fw::services {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
  throw std::runtime_error("failed to " + what + " " + path.string() + ": " + ec.message());
}

// The folder holding an allowed path, opened beneath its scope folder like a read, and
// the path's last name: writes, creations and removals act there by that name, so a link
// swapped in after the check leads nowhere.
struct Parent {
  OpenFile dir;
  std::string name;
};

FileScope::Anchor anchor_of(const FileScope& scope, const fs::path& path) {
  auto anchor = scope.anchor(path);
  if (!anchor) throw std::runtime_error(scope.check(path).value_or("forbidden path: " + path.string()));
  return *anchor;
}

Parent open_parent(const FileScope& scope, const fs::path& path, const std::string& what) {
  auto anchor = anchor_of(scope, path);
  ParentFolder parent = open_parent_beneath(anchor.base, anchor.rest);
  if (parent.fd < 0) fail(what, path, std::error_code(errno, std::generic_category()));
  return Parent{OpenFile(parent.fd), parent.name};
}

// Opens an allowed path for reading beneath its scope folder, never through a link: the
// file the check passed is the file that is read, whatever is swapped in meanwhile.
int open_for_reading(const FileScope& scope, const fs::path& path) {
  auto anchor = anchor_of(scope, path);
  int fd = open_beneath(anchor.base, anchor.rest, O_RDONLY);
  if (fd < 0) fail("read", path, std::error_code(errno, std::generic_category()));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail("read", path, std::make_error_code(std::errc::is_a_directory));
  }
  return fd;
}

// The entry an allowed path names, opened beneath its scope folder for its metadata only:
// a link on the way refuses, a link at the end is opened as itself. -1 with errno when
// nothing can be reached there.
int open_for_metadata(const FileScope& scope, const fs::path& path) {
  auto anchor = anchor_of(scope, path);
  return open_beneath(anchor.base, anchor.rest, O_PATH | O_NOFOLLOW);
}

std::string read_whole(const FileScope& scope, const fs::path& path) {
  OpenFile file(open_for_reading(scope, path));
  std::string text;
  if (read_to_end(file.fd, text) != 0) fail("read", path, std::error_code(errno, std::generic_category()));
  return text;
}

std::string base64_encode(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

std::string base64_decode(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string out(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return out;
}

long long mtime_ms(const struct stat& st) {
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Open line readers of read_text_file_lines, by resource id. A reader closes at the end of
// its file; past kMaxOpen the one unused longest is dropped, so readers the page leaves
// unread never use up the descriptors.
class LineReaders {
 public:
  static constexpr std::size_t kMaxOpen = 64;

  int open(int fd) {
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
      ::close(fd);
      throw std::runtime_error("cannot read the file: " + std::error_code(errno, std::generic_category()).message());
    }
    std::lock_guard lock(mutex_);
    while (readers_.size() >= kMaxOpen) readers_.erase(least_recently_used());
    int rid = next_++;
    readers_[rid] = Reader{std::unique_ptr<std::FILE, int (*)(std::FILE*)>(file, &std::fclose), ++uses_};
    return rid;
  }

  // [line, false], or [null, true] once the file has ended (the reader is then gone).
  Json next(long long rid) {
    std::lock_guard lock(mutex_);
    auto it = readers_.find(static_cast<int>(rid));
    if (it == readers_.end()) {
      throw std::runtime_error("no line reader has the id " + std::to_string(rid) +
                               " (it ended, or was closed after going unread while " + std::to_string(kMaxOpen) +
                               " others were open)");
    }
    it->second.last_use = ++uses_;
    char* data = nullptr;
    std::size_t capacity = 0;
    ssize_t n = ::getline(&data, &capacity, it->second.file.get());
    std::unique_ptr<char, void (*)(void*)> owned(data, &std::free);
    if (n < 0) {
      readers_.erase(it);
      return Json::array({nullptr, true});
    }
    std::string line(data, static_cast<std::size_t>(n));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Json::array({line, false});
  }

 private:
  struct Reader {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
    unsigned long long last_use = 0;
  };
  std::mutex mutex_;
  int next_ = 1;
  unsigned long long uses_ = 0;
  std::map<int, Reader> readers_;

  std::map<int, Reader>::iterator least_recently_used() {
    auto oldest = readers_.begin();
    for (auto it = readers_.begin(); it != readers_.end(); ++it) {
      if (it->second.last_use < oldest->second.last_use) oldest = it;
    }
    return oldest;
  }
};

}  // namespace

Service fs_service(std::shared_ptr<FileScope> scope) {
  auto lines = std::make_shared<LineReaders>();

  Service s;
  s.name = "fs";
  s.commands["read_file"] = sync_command([scope](const Args& a) {
    return Json(base64_encode(read_whole(*scope, a.text("path"))));
  });
  s.commands["read_text_file"] = sync_command([scope](const Args& a) { return Json(read_whole(*scope, a.text("path"))); });
  auto write_whole = [scope](const Args& a, const std::string& data) {
    fs::path path = a.text("path");
    auto parent = open_parent(*scope, path, "write");
    base::write_file_atomically_at(parent.dir.fd, parent.name, path, data);
    return Json(nullptr);
  };
  s.commands["write_file"] = sync_command([write_whole](const Args& a) { return write_whole(a, base64_decode(a.text("data"))); });
  s.commands["write_text_file"] = sync_command([write_whole](const Args& a) { return write_whole(a, a.text("data")); });
  s.commands["copy_file"] = sync_command([scope](const Args& a) {
    fs::path from = a.text("fromPath"), to = a.text("toPath");
    OpenFile source(open_for_reading(*scope, from));
    auto parent = open_parent(*scope, to, "write");
    base::copy_file_atomically_at(source.fd, from, parent.dir.fd, parent.name, to);
    return Json(nullptr);
  });
  s.commands["exists"] = sync_command([scope](const Args& a) {
    OpenFile found(open_for_metadata(*scope, a.text("path")));
    return Json(found.fd >= 0);
  });
  s.commands["mkdir"] = sync_command([scope](const Args& a) {
    auto& files = base::real_file_system();
    fs::path path = a.text("path");
    int rc;
    if (a.flag("recursive", false)) {
      auto anchor = anchor_of(*scope, path);
      files.make_folders(anchor.base);  // the scope's own folder, from the configuration
      OpenFile root(files.open_folder(anchor.base));
      rc = root.fd < 0 ? -1 : make_folders_at(root.fd, anchor.rest);
    } else {
      auto parent = open_parent(*scope, path, "create the folder");
      rc = files.make_folder_at(parent.dir.fd, parent.name, 0777);
    }
    if (rc != 0) fail("create the folder", path, std::error_code(errno, std::generic_category()));
    return Json(nullptr);
  });
  s.commands["remove"] = sync_command([scope](const Args& a) {
    fs::path path = a.text("path");
    auto parent = open_parent(*scope, path, "remove");
    if (remove_at(parent.dir.fd, parent.name, a.flag("recursive", false)) != 0)
      fail("remove", path, std::error_code(errno, std::generic_category()));
    return Json(nullptr);
  });
  s.commands["read_dir"] = sync_command([scope](const Args& a) {
    fs::path path = a.text("path");
    auto anchor = anchor_of(*scope, path);
    int fd = open_beneath(anchor.base, anchor.rest, O_RDONLY | O_DIRECTORY);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) {
      int error = errno;
      if (fd >= 0) ::close(fd);
      fail("read the folder", path, std::error_code(error, std::generic_category()));
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closing(listing, &::closedir);
    // Each entry looked at in the opened folder, its own type (a link is not followed).
    Json out = Json::array();
    while (dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(::dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      out.push_back({{"name", name},
                     {"isDirectory", S_ISDIR(st.st_mode)},
                     {"isFile", S_ISREG(st.st_mode)},
                     {"isSymlink", S_ISLNK(st.st_mode)}});
    }
    return out;
  });
  s.commands["stat"] = sync_command([scope](const Args& a) {
    fs::path path = a.text("path");
    OpenFile found(open_for_metadata(*scope, path));
    struct stat st {};
    if (found.fd < 0 || ::fstat(found.fd, &st) != 0)
      fail("read the metadata of", path, std::error_code(errno, std::generic_category()));
    // A link is described as itself: where it points may lie outside the scope.
    return Json{{"size", static_cast<long long>(st.st_size)},
                {"isFile", S_ISREG(st.st_mode)},
                {"isDirectory", S_ISDIR(st.st_mode)},
                {"isSymlink", S_ISLNK(st.st_mode)},
                {"mtime", mtime_ms(st)}};
  });
  s.commands["read_text_file_lines"] = sync_command([scope, lines](const Args& a) {
    return Json(lines->open(open_for_reading(*scope, a.text("path"))));
  });
  s.commands["read_text_file_lines_next"] = sync_command([lines](const Args& a) { return lines->next(a.integer("rid")); });
  // Commands on open file handles: the page works with whole files only.
  s.commands["open"] = not_available();
  s.commands["write"] = not_available();
  return s;
}

}  // namespace fw::services
