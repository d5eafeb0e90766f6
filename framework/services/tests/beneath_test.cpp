// The confined path operations with one file call failing at a time: the failure is answered
// with its reason, no descriptor is left open, and nothing outside the base folder changes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "beneath.hpp"
#include "faulty_file_system.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FaultyFileSystem;
using testsupport::read_file;
using testsupport::write_file;

// Every entry below folder as what it is: a file's content, a link's target, or a folder.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const auto name = fs::relative(it->path(), folder).string();
    const auto status = it->symlink_status();
    tree[name] = fs::is_symlink(status)   ? "link to " + fs::read_symlink(it->path()).string()
                 : fs::is_directory(status) ? "folder"
                                            : "file " + read_file(it->path());
  }
  return tree;
}

std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A base folder and an outside folder beside it that links inside the base lead to.
struct Folders {
  testsupport::TempDir dir;
  fs::path base = dir / "base";
  fs::path outside = dir / "outside";
  Folders() {
    fs::create_directories(base);
    fs::create_directories(outside / "deep");
    write_file(outside / "secret.txt", "s");
    write_file(outside / "deep/kept.txt", "k");
  }
};

// Runs op against the base folder, opened here (not through files); the answer, with errno
// kept from the operation.
int on_base(const Folders& f, const std::function<int(int dir)>& op) {
  const int dir = ::open(f.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const int result = op(dir);
  const int error = errno;
  ::close(dir);
  errno = error;
  return result;
}

struct Operation {
  const char* name;
  std::function<void(const Folders&)> arrange;
  std::function<int(const Folders&, base::FileSystem&)> run;
  std::function<void(const Folders&)> done;  // what a whole run leaves in the base
  std::vector<std::string> among_the_calls;  // writes that must go through the seam
};

TEST(Beneath, AnyFailingFileCallIsAnsweredAndTouchesNothingOutside) {
  const std::vector<Operation> operations = {
      {"folders made along a path, one of them there already",
       [](const Folders& f) { fs::create_directories(f.base / "a"); },
       [](const Folders& f, base::FileSystem& files) {
         return on_base(f, [&](int dir) { return fw::services::make_folders_at(dir, "a/b/c", files); });
       },
       [](const Folders& f) { EXPECT_TRUE(fs::is_directory(f.base / "a/b/c")); },
       {"make_folder_at a", "make_folder_at b", "open_at b", "make_folder_at c"}},
      {"a tree removed with links to the outside in it",
       [](const Folders& f) {
         fs::create_directories(f.base / "tree/inner");
         write_file(f.base / "tree/file.txt", "f");
         write_file(f.base / "tree/inner/deep.txt", "d");
         fs::create_directory_symlink(f.outside, f.base / "tree/inner/folder-link");
         fs::create_symlink(f.outside / "secret.txt", f.base / "tree/file-link");
       },
       [](const Folders& f, base::FileSystem& files) {
         return on_base(f, [&](int dir) { return fw::services::remove_at(dir, "tree", true, files); });
       },
       [](const Folders& f) { EXPECT_FALSE(fs::exists(fs::symlink_status(f.base / "tree"))); },
       {"list_folder_at", "remove_at deep.txt", "remove_at folder-link", "remove_folder_at inner",
        "remove_folder_at tree"}},
      {"a new file opened beneath the base",
       [](const Folders& f) { fs::create_directories(f.base / "a/b"); },
       [](const Folders& f, base::FileSystem& files) {
         const int fd = fw::services::open_beneath(f.base, "a/b/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0600, files);
         if (fd >= 0) ::close(fd);
         return fd < 0 ? -1 : 0;
       },
       [](const Folders& f) { EXPECT_TRUE(fs::is_regular_file(f.base / "a/b/new.txt")); },
       {"open_folder base", "open_beneath_at new.txt"}},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    std::vector<std::string> calls;
    {
      Folders f;
      op.arrange(f);
      FaultyFileSystem recording;
      ASSERT_EQ(op.run(f, recording), 0) << std::strerror(errno);
      op.done(f);
      calls = recording.calls;
      for (const auto& call : op.among_the_calls)
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE("failing " + calls[i]);
      Folders f;
      op.arrange(f);
      const auto outside = tree_of(f.outside);
      const auto descriptors = open_descriptors();
      FaultyFileSystem files(i, EIO);
      errno = 0;
      const int result = op.run(f, files);
      const int error = errno;
      ASSERT_EQ(files.failed, calls[i]);
      // A folder's descriptor that fails to close is let go all the same; nothing hangs on it.
      if (calls[i] == "close") {
        EXPECT_EQ(result, 0);
      } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error, EIO) << std::strerror(error);
      }
      EXPECT_EQ(open_descriptors(), descriptors);
      EXPECT_EQ(tree_of(f.outside), outside);
    }
  }
}

// Where the kernel has no openat2, the walk one name at a time refuses a link on the way as
// openat2 does: nothing is made through it outside the base.
TEST(Beneath, TheWalkWithoutOpenat2FollowsNoLink) {
  struct Case {
    const char* name;
    const char* rest;
  };
  const std::vector<Case> cases = {
      {"a linked folder on the way", "out/new.txt"},
      {"a linked folder deeper on the way", "a/out/new.txt"},
      {"a link at the end", "a/secret-link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int missing : {ENOSYS, EPERM}) {
      Folders f;
      fs::create_directories(f.base / "a");
      fs::create_directory_symlink(f.outside, f.base / "out");
      fs::create_directory_symlink(f.outside, f.base / "a/out");
      fs::create_symlink(f.outside / "secret.txt", f.base / "a/secret-link");
      const auto outside = tree_of(f.outside);
      FaultyFileSystem files(1, missing);  // the open beneath, after the base folder's own
      const int fd = fw::services::open_beneath(f.base, c.rest, O_WRONLY | O_CREAT | O_TRUNC, 0600, files);
      const int error = errno;
      if (fd >= 0) ::close(fd);
      ASSERT_EQ(files.failed, "open_beneath_at " + fs::path(c.rest).filename().string());
      EXPECT_EQ(fd, -1);
      EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << std::strerror(error);
      EXPECT_EQ(tree_of(f.outside), outside);
    }
  }
}

}  // namespace
