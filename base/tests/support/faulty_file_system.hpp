#pragma once
// The real file system with every call written down, as "<call> <file name>" ("open ostrel.db",
// "sync", "remove_at ostrel.db-wal"), and one chosen call failing with a chosen errno instead of
// running, as a full disk or a failing device would. A test runs its operation once to learn
// the calls, then once per call with that one failing.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_system.hpp"

namespace testsupport {

class FaultyFileSystem : public base::FileSystem {
 public:
  FaultyFileSystem() = default;
  // Call number index (from 0, in the order of calls) fails with error.
  FaultyFileSystem(std::size_t index, int error) : failing_(index), error_(error) {}

  std::vector<std::string> calls;
  // The call that failed, when one did.
  std::optional<std::string> failed;
  // Run just before each call, with its number: a test changes the files there, as another
  // program could between any two of our calls.
  std::function<void(std::size_t index)> before_call;

  int open_folder(const std::filesystem::path& folder) override;
  int create_new_at(int dir, const std::string& name) override;
  int open(const std::filesystem::path& path, int flags, mode_t mode) override;
  int open_at(int dir, const std::string& name, int flags, mode_t mode) override;
  int open_beneath_at(int dir, const std::string& path, int flags, mode_t mode) override;
  int duplicate(int fd) override;
  ssize_t read(int fd, void* data, size_t size) override;
  ssize_t write(int fd, const void* data, size_t size) override;
  ssize_t write_at(int fd, const void* data, size_t size, off_t offset) override;
  int punch_hole(int fd, off_t offset, off_t length) override;
  int sync(int fd) override;
  int sync_data(int fd) override;
  int change_mode(int fd, mode_t mode) override;
  int close(int fd) override;
  int rename_at(int dir, const std::string& from, const std::string& to) override;
  int rename_new_at(int dir, const std::string& from, const std::string& to) override;
  int exchange_at(int dir, const std::string& a, const std::string& b) override;
  int remove_at(int dir, const std::string& name) override;
  int remove_folder_at(int dir, const std::string& name) override;
  int make_folder_at(int dir, const std::string& name, mode_t mode) override;
  int status_at(int dir, const std::string& name, struct stat& st, int flags) override;
  int status_of(int fd, struct stat& st) override;
  int make_folders(const std::filesystem::path& folder) override;
  int list_folder(const std::filesystem::path& folder, std::vector<base::FolderEntry>& entries) override;
  int list_folder_at(int dir, std::vector<base::FolderEntry>& entries) override;

 private:
  // Whether this call (written down) is the one to fail; errno is set when it is.
  bool fails(const std::string& call, const std::filesystem::path& subject = {});

  std::optional<std::size_t> failing_;
  int error_ = 0;
};

}  // namespace testsupport
