#pragma once
// Whole-file writes that a failure or a crash cannot leave half done. The bytes go to a
// new temporary file (mode 0600, never one that was there, nor a link) in the target's
// folder; it is synced, closed and renamed over the target, and then the folder is
// synced so the rename itself is on the disk. Every failed step throws FileError and
// removes the temporary file: the target is then the old file, or absent.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "file_system.hpp"

namespace base {

// A failed step: what() is "failed to <action> <path>: <system message>".
struct FileError : std::runtime_error {
  FileError(const std::string& action, const std::filesystem::path& path, int error_number);
  int error_number;  // errno of the failed call
};

// Writes all of bytes to fd (a short write goes on, EINTR is retried); shown names the
// file in errors.
void write_all(int fd, std::string_view bytes, const std::filesystem::path& shown);
void write_all(FileSystem& files, int fd, std::string_view bytes, const std::filesystem::path& shown);

// One file being written: write or copy into it, then commit. Destroyed before commit,
// it removes its temporary file and leaves the target alone. Its file-system calls go
// through files (the system's own unless a test hands another).
class AtomicFile {
 public:
  // Beside target, in its folder (the working folder for a bare name).
  explicit AtomicFile(const std::filesystem::path& target, FileSystem& files = real_file_system());
  // Beside name in the open folder dir (not taken over): the file is made, and renamed
  // over name, in that folder, whatever its path has come to mean. shown names it in errors.
  AtomicFile(int dir, std::string name, std::filesystem::path shown, FileSystem& files = real_file_system());
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view bytes);
  // Appends what is left to read in from_fd (read from where it is, not rewound);
  // from names it in errors.
  void copy_from(int from_fd, const std::filesystem::path& from);
  void copy_from(const std::filesystem::path& from);

  // Syncs and closes the temporary file: it then holds the whole new content, and a
  // caller may check it at temporary_path() before commit.
  void finish();
  // The temporary file's path (its folder as given to the constructor).
  std::filesystem::path temporary_path() const;
  // Finishes, renames over the target and syncs the folder.
  void commit();
  // Whether the rename has happened (a failed folder sync comes after it).
  bool renamed() const { return renamed_; }

 private:
  void fail(const std::string& action, const std::filesystem::path& path, int error_number);
  void remove_temporary();

  FileSystem& files_;
  int dir_ = -1;
  bool own_dir_ = false;
  std::string name_;
  std::filesystem::path shown_;
  std::filesystem::path folder_;
  std::string temporary_;
  int fd_ = -1;
  bool renamed_ = false;
};

// The whole of data in place of path.
void write_file_atomically(const std::filesystem::path& path, std::string_view data,
                           FileSystem& files = real_file_system());
void write_file_atomically_at(int dir, const std::string& name, const std::filesystem::path& shown,
                              std::string_view data);
// A copy of from in place of to (a restore must never leave half a file).
void copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to,
                          FileSystem& files = real_file_system());
void copy_file_atomically_at(int from_fd, const std::filesystem::path& from, int dir, const std::string& name,
                             const std::filesystem::path& to);

}  // namespace base
