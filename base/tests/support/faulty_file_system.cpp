/*
 * Passes file operations through to the real file system while logging them, and makes the one at
 * a chosen position fail. The overrides share one pattern: they first ask fails(), which logs the
 * call, runs the hook and decides; then they either return -1 with errno set or forward their
 * arguments to the base class. The position is counted over all kinds of calls together, so a test
 * must repeat the same sequence of operations to hit the same call again.
 */
#include "faulty_file_system.hpp"

#include <cerrno>

namespace testsupport {

namespace fs = std::filesystem;

// The entry is added before the hook runs, so the hook can already read it in calls. The call's
// number is the size of calls less one: the third call has number 2. Clearing calls therefore
// restarts the numbering. With no failing number set, the comparison is always unequal and nothing
// fails.
bool FaultyFileSystem::fails(const std::string& call, const fs::path& subject) {
  // Only the last path component is logged, so "a/b.db" appears as "b.db".
  calls.push_back(subject.empty() ? call : call + " " + subject.filename().string());
  if (before_call) before_call(calls.size() - 1);
  if (failing_ != calls.size() - 1) return false;
  failed = calls.back();
  // Set after the hook has run, since file work in the hook could overwrite errno.
  errno = error_;
  return true;
}

int FaultyFileSystem::open_folder(const fs::path& folder) {
  // Naming the base class bypasses virtual dispatch; a plain call would come back to this override
  // and recurse without end.
  return fails("open_folder", folder) ? -1 : FileSystem::open_folder(folder);
}
int FaultyFileSystem::create_new_at(int dir, const std::string& name) {
  return fails("create_new_at", name) ? -1 : FileSystem::create_new_at(dir, name);
}
int FaultyFileSystem::open(const fs::path& path, int flags, mode_t mode) {
  return fails("open", path) ? -1 : FileSystem::open(path, flags, mode);
}
int FaultyFileSystem::open_at(int dir, const std::string& name, int flags, mode_t mode) {
  return fails("open_at", name) ? -1 : FileSystem::open_at(dir, name, flags, mode);
}
int FaultyFileSystem::open_beneath_at(int dir, const std::string& path, int flags, mode_t mode) {
  return fails("open_beneath_at", path) ? -1 : FileSystem::open_beneath_at(dir, path, flags, mode);
}
int FaultyFileSystem::duplicate(int fd) { return fails("duplicate") ? -1 : FileSystem::duplicate(fd); }
ssize_t FaultyFileSystem::read(int fd, void* data, size_t size) {
  return fails("read") ? -1 : FileSystem::read(fd, data, size);
}
ssize_t FaultyFileSystem::write(int fd, const void* data, size_t size) {
  // An injected failure writes nothing at all; it does not imitate a short write.
  return fails("write") ? -1 : FileSystem::write(fd, data, size);
}
ssize_t FaultyFileSystem::write_at(int fd, const void* data, size_t size, off_t offset) {
  return fails("write_at") ? -1 : FileSystem::write_at(fd, data, size, offset);
}
int FaultyFileSystem::punch_hole(int fd, off_t offset, off_t length) {
  return fails("punch_hole") ? -1 : FileSystem::punch_hole(fd, offset, length);
}
int FaultyFileSystem::sync(int fd) { return fails("sync") ? -1 : FileSystem::sync(fd); }
int FaultyFileSystem::sync_data(int fd) { return fails("sync_data") ? -1 : FileSystem::sync_data(fd); }
int FaultyFileSystem::change_mode(int fd, mode_t mode) {
  return fails("change_mode") ? -1 : FileSystem::change_mode(fd, mode);
}
int FaultyFileSystem::close(int fd) {
  // A close that fails still lets the descriptor go, as the system's does.
  if (!fails("close")) return FileSystem::close(fd);
  // The real close may change errno, so the injected value is kept aside and put back for the
  // caller.
  const int error = errno;
  FileSystem::close(fd);
  errno = error;
  return -1;
}
int FaultyFileSystem::rename_at(int dir, const std::string& from, const std::string& to) {
  // Logged under the target name, so a failure is identified by the file that would have been put
  // in place.
  return fails("rename_at", to) ? -1 : FileSystem::rename_at(dir, from, to);
}
int FaultyFileSystem::rename_new_at(int dir, const std::string& from, const std::string& to) {
  return fails("rename_new_at", to) ? -1 : FileSystem::rename_new_at(dir, from, to);
}
int FaultyFileSystem::exchange_at(int dir, const std::string& a, const std::string& b) {
  return fails("exchange_at", b) ? -1 : FileSystem::exchange_at(dir, a, b);
}
int FaultyFileSystem::remove_at(int dir, const std::string& name) {
  return fails("remove_at", name) ? -1 : FileSystem::remove_at(dir, name);
}
int FaultyFileSystem::remove_folder_at(int dir, const std::string& name) {
  return fails("remove_folder_at", name) ? -1 : FileSystem::remove_folder_at(dir, name);
}
int FaultyFileSystem::make_folder_at(int dir, const std::string& name, mode_t mode) {
  return fails("make_folder_at", name) ? -1 : FileSystem::make_folder_at(dir, name, mode);
}
int FaultyFileSystem::status_at(int dir, const std::string& name, struct stat& st, int flags) {
  return fails("status_at", name) ? -1 : FileSystem::status_at(dir, name, st, flags);
}
int FaultyFileSystem::status_of(int fd, struct stat& st) {
  return fails("status_of") ? -1 : FileSystem::status_of(fd, st);
}
int FaultyFileSystem::make_folders(const fs::path& folder) {
  return fails("make_folders", folder) ? -1 : FileSystem::make_folders(folder);
}
int FaultyFileSystem::list_folder(const fs::path& folder, std::vector<base::FolderEntry>& entries) {
  // On an injected failure entries is left as the caller passed it.
  return fails("list_folder", folder) ? -1 : FileSystem::list_folder(folder, entries);
}
int FaultyFileSystem::list_folder_at(int dir, std::vector<base::FolderEntry>& entries) {
  return fails("list_folder_at") ? -1 : FileSystem::list_folder_at(dir, entries);
}

}  // namespace testsupport
