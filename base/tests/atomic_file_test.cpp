#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "atomic_file.hpp"
#include "file_system.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A write that fails at one step: the error is raised with the system's reason, and the
// target is what it was (the old file, a folder, or nothing), no temporary file beside it.
TEST(AtomicFile, FailureLeavesTheTargetWholeOrAbsent) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> arrange;
    const char* target;  // relative to the folder
    std::function<void(base::AtomicFile& file, const fs::path& dir)> fill;
    int error_number;
    std::optional<std::string> old_content;  // nullopt: the target must not be a file
  };
  auto write_new = [](base::AtomicFile& file, const fs::path&) { file.write("new content"); };
  const std::vector<Case> cases = {
      {"a folder where the file should be", [](const fs::path& d) { fs::create_directory(d / "out"); }, "out",
       write_new, EISDIR, std::nullopt},
      {"a path under a regular file", [](const fs::path& d) { write_file(d / "plain", "x"); }, "plain/out",
       write_new, ENOTDIR, std::nullopt},
      {"a missing folder", [](const fs::path&) {}, "missing/out", write_new, ENOENT, std::nullopt},
      {"a copy whose source cannot be read", [](const fs::path& d) { write_file(d / "out", "old content"); },
       "out",
       [](base::AtomicFile& file, const fs::path& d) {
         file.write("half");
         file.copy_from(d);  // a folder: open succeeds, read fails
       },
       EISDIR, "old content"},
      {"a copy from a missing file", [](const fs::path& d) { write_file(d / "out", "old content"); }, "out",
       [](base::AtomicFile& file, const fs::path& d) { file.copy_from(d / "absent"); }, ENOENT, "old content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    c.arrange(dir.path());
    const auto before = names_in(dir.path());
    const fs::path target = dir / c.target;
    try {
      base::AtomicFile file(target);
      c.fill(file, dir.path());
      file.commit();
      ADD_FAILURE() << "no error raised";
    } catch (const base::FileError& e) {
      EXPECT_EQ(e.error_number, c.error_number) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::strerror(c.error_number)), std::string::npos) << e.what();
    }
    EXPECT_EQ(names_in(dir.path()), before);
    if (c.old_content) {
      EXPECT_EQ(read_file(target), *c.old_content);
    } else {
      EXPECT_FALSE(fs::is_regular_file(target));
    }
  }
}

TEST(AtomicFile, WrittenFileIsWholeAndPrivate) {
  testsupport::TempDir dir;
  const fs::path target = dir / "report.pdf";
  write_file(target, "an older, longer file");
  fs::permissions(target, fs::perms(0644));
  const std::string data(300000, 'd');
  base::write_file_atomically(target, data);
  EXPECT_EQ(read_file(target), data);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"report.pdf"});

  base::copy_file_atomically(target, dir / "copy");
  EXPECT_EQ(read_file(dir / "copy"), data);
}

// The finished temporary file can be checked before it goes in place; a file given up on
// leaves the target as it was.
TEST(AtomicFile, FinishedFileWaitsForCommit) {
  testsupport::TempDir dir;
  const fs::path target = dir / "ostrel.db";
  write_file(target, "live");
  {
    base::AtomicFile file(target);
    file.write("restored");
    file.finish();
    EXPECT_EQ(file.temporary_path().parent_path(), dir.path());
    EXPECT_EQ(read_file(file.temporary_path()), "restored");
    EXPECT_EQ(read_file(target), "live");
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"ostrel.db"});
  EXPECT_EQ(read_file(target), "live");

  base::AtomicFile file(target);
  file.write("restored");
  file.finish();
  file.commit();
  EXPECT_TRUE(file.renamed());
  EXPECT_EQ(read_file(target), "restored");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"ostrel.db"});
}

// The real file system, with each call written down by what it touched ("sync file",
// "sync folder") and one step that fails with a chosen errno instead of running.
class RecordingFileSystem : public base::FileSystem {
 public:
  std::vector<std::string> calls;
  std::string failing;
  int failing_error = 0;

  int open_folder(const fs::path& folder) override {
    int fd = step("open folder", [&] { return FileSystem::open_folder(folder); });
    if (fd >= 0) kinds_[fd] = "folder";
    return fd;
  }
  int create_new_at(int dir, const std::string& name) override {
    int fd = step("create file", [&] { return FileSystem::create_new_at(dir, name); });
    if (fd >= 0) kinds_[fd] = "file";
    return fd;
  }
  ssize_t write(int fd, const void* data, size_t size) override {
    return step("write " + kind(fd), [&] { return FileSystem::write(fd, data, size); });
  }
  int sync(int fd) override {
    return step("sync " + kind(fd), [&] { return FileSystem::sync(fd); });
  }
  int close(int fd) override {
    const std::string what = kind(fd);
    kinds_.erase(fd);
    // A close that fails still lets the descriptor go, as the system's does.
    return step("close " + what, [&] { return FileSystem::close(fd); }, true);
  }
  int rename_at(int dir, const std::string& from, const std::string& to) override {
    return step("rename", [&] { return FileSystem::rename_at(dir, from, to); });
  }
  int remove_at(int dir, const std::string& name) override {
    return step("remove file", [&] { return FileSystem::remove_at(dir, name); });
  }

 private:
  std::map<int, std::string> kinds_;
  std::string kind(int fd) const {
    auto found = kinds_.find(fd);
    return found == kinds_.end() ? "unknown" : found->second;
  }
  template <typename Call>
  auto step(const std::string& name, Call call, bool runs_when_failing = false) -> decltype(call()) {
    calls.push_back(name);
    if (name != failing) return call();
    if (runs_when_failing) call();
    errno = failing_error;
    return -1;
  }
};

// The file is on the disk before it is renamed over the target, and the rename is on the
// disk (its folder synced) before the write is done.
TEST(AtomicFile, SyncsFileBeforeAndFolderAfterTheRename) {
  testsupport::TempDir dir;
  RecordingFileSystem files;
  {
    base::AtomicFile file(dir / "case.pdf", files);
    file.write("the report");
    file.commit();
  }
  EXPECT_EQ(files.calls, (std::vector<std::string>{"open folder", "create file", "write file", "sync file",
                                                   "close file", "rename", "sync folder", "close folder"}));
  EXPECT_EQ(read_file(dir / "case.pdf"), "the report");
}

// Each failed step is raised with its errno. Up to the rename the target is the old file and
// the temporary file is gone; a failed folder sync comes after the rename, which then stands.
TEST(AtomicFile, FailedStepIsRaised) {
  struct Case {
    const char* step;
    bool renamed;
  };
  const std::vector<Case> cases = {
      {"write file", false}, {"sync file", false}, {"close file", false}, {"rename", false}, {"sync folder", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    testsupport::TempDir dir;
    write_file(dir / "case.pdf", "old");
    RecordingFileSystem files;
    files.failing = c.step;
    files.failing_error = EIO;
    base::AtomicFile file(dir / "case.pdf", files);
    try {
      file.write("new");
      file.commit();
      ADD_FAILURE() << "no error raised";
    } catch (const base::FileError& e) {
      EXPECT_EQ(e.error_number, EIO) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::strerror(EIO)), std::string::npos) << e.what();
    }
    EXPECT_EQ(file.renamed(), c.renamed);
    EXPECT_EQ(read_file(dir / "case.pdf"), c.renamed ? "new" : "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"case.pdf"});
  }
}

}  // namespace
