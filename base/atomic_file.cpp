/*
 * Builds a file's new content under a temporary name and swaps it into place with a rename. A
 * constructor creates the temporary file, write and copy_from append to it, and commit runs finish
 * before the rename. Two members carry the state: an open fd_ means content can still be added,
 * fd_ at -1 with temporary_ set means finished, and both cleared means committed or given up.
 * Errors while filling or finishing go through fail, which cleans up before it throws.
 */
#include "atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "temporary_names.hpp"

namespace base {

namespace fs = std::filesystem;

FileError::FileError(const std::string& action, const fs::path& path, int error)
    : std::runtime_error("failed to " + action + " " + path.string() + ": " + std::strerror(error)),
      error_number(error) {}

namespace {

// A new file of mode 0600 beside name in dir, never one that was there (nor a link).
int create_temporary_at(FileSystem& files, int dir, const std::string& name, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = temporary_name(name, TemporaryKind::atomic_write);
    int fd = files.create_new_at(dir, temporary);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

fs::path folder_of(const fs::path& target) {
  return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

}  // namespace

void write_all(FileSystem& files, int fd, std::string_view bytes, const fs::path& shown) {
  const char* data = bytes.data();
  size_t size = bytes.size();
  while (size > 0) {
    ssize_t n = files.write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("write", shown, errno);
    }
    // After a short write of 4 out of 10 bytes, the next call gets the remaining 6 from data + 4.
    data += n;
    size -= static_cast<size_t>(n);
  }
}

AtomicFile::AtomicFile(const fs::path& target, FileSystem& files)
    : files_(files), name_(target.filename().string()), shown_(target), folder_(folder_of(target)) {
  dir_ = files_.open_folder(folder_);
  if (dir_ < 0) throw FileError("write", shown_, errno);
  own_dir_ = true;
  fd_ = create_temporary_at(files_, dir_, name_, temporary_);
  if (fd_ < 0) {
    // No destructor runs for a constructor that throws, so the folder is closed here, with errno
    // saved first because close may change it.
    int error = errno;
    files_.close(dir_);
    throw FileError("write", shown_, error);
  }
}

AtomicFile::AtomicFile(int dir, std::string name, fs::path shown, FileSystem& files)
    : files_(files), dir_(dir), name_(std::move(name)), shown_(std::move(shown)) {
  fd_ = create_temporary_at(files_, dir_, name_, temporary_);
  if (fd_ < 0) throw FileError("write", shown_, errno);
}

AtomicFile::~AtomicFile() {
  remove_temporary();
  if (own_dir_) files_.close(dir_);
}

void AtomicFile::remove_temporary() {
  if (fd_ >= 0) files_.close(fd_);
  fd_ = -1;
  if (!renamed_ && !temporary_.empty()) files_.remove_at(dir_, temporary_);
  temporary_.clear();
}

// error comes by value, so the caller's errno is read before the clean-up calls can overwrite it.
void AtomicFile::fail(const std::string& action, const fs::path& path, int error) {
  remove_temporary();
  throw FileError(action, path, error);
}

void write_all(int fd, std::string_view bytes, const fs::path& shown) {
  write_all(real_file_system(), fd, bytes, shown);
}

void AtomicFile::write(std::string_view bytes) {
  // Writing after finish is an error that also discards the finished temporary file.
  if (fd_ < 0) fail("write", shown_, EBADF);
  try {
    write_all(files_, fd_, bytes, shown_);
  } catch (const FileError& e) {
    fail("write", shown_, e.error_number);
  }
}

void AtomicFile::copy_from(int in, const fs::path& from) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("read", from, errno);
    }
    if (n == 0) break;
    write(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

void AtomicFile::copy_from(const fs::path& from) {
  int in = files_.open(from, O_RDONLY, 0);
  if (in < 0) fail("read", from, errno);
  try {
    copy_from(in, from);
  } catch (...) {
    files_.close(in);
    throw;
  }
  files_.close(in);
}

void AtomicFile::finish() {
  if (fd_ < 0) {
    if (temporary_.empty()) fail("write", shown_, EBADF);
    return;  // finished already
  }
  if (files_.sync(fd_) != 0) fail("write", shown_, errno);
  int fd = fd_;
  // Cleared before the close: Linux releases the descriptor even when close reports an error, and
  // remove_temporary would otherwise close that number again, perhaps after another thread had got
  // it.
  fd_ = -1;
  if (files_.close(fd) != 0) fail("write", shown_, errno);
}

fs::path AtomicFile::temporary_path() const { return folder_ / temporary_; }

void AtomicFile::commit() {
  finish();
  if (files_.rename_at(dir_, temporary_, name_) != 0) fail("write", shown_, errno);
  // Set before the folder sync, because from here the temporary name is gone and the new content
  // stands; a failed sync therefore throws directly, with nothing to remove.
  renamed_ = true;
  temporary_.clear();
  if (files_.sync(dir_) != 0) throw FileError("write", shown_, errno);
}

void write_file_atomically(const fs::path& path, std::string_view data, FileSystem& files) {
  AtomicFile file(path, files);
  file.write(data);
  file.commit();
}

void write_file_atomically_at(int dir, const std::string& name, const fs::path& shown, std::string_view data) {
  AtomicFile file(dir, name, shown);
  file.write(data);
  file.commit();
}

// The target is replaced at commit, after the source is read to its end, so from and to may be the
// same file.
void copy_file_atomically(const fs::path& from, const fs::path& to, FileSystem& files) {
  AtomicFile file(to, files);
  file.copy_from(from);
  file.commit();
}

void copy_file_atomically_at(int from_fd, const fs::path& from, int dir, const std::string& name,
                             const fs::path& to) {
  AtomicFile file(dir, name, to);
  file.copy_from(from_fd, from);
  file.commit();
}

}  // namespace base
