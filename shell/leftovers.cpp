#include "leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "atomic_file.hpp"
#include "temporary_names.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUseLock = ".ostrel-in-use.lock";
constexpr std::string_view kRecordPrefix = ".backup-under-way-";
// WebKit's own storage; nothing of ours is written there.
constexpr const char* kWebViewFolder = "webview";

bool is_hex_digits(std::string_view text, std::size_t count) {
  return text.size() == count &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string random_hex() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return digits;
}

// Only regular files, never what a link points at.
bool is_regular(const fs::directory_entry& entry) {
  std::error_code ec;
  return fs::is_regular_file(entry.symlink_status(ec)) && !ec;
}

void remove_into(const fs::path& file, std::vector<fs::path>& removed) {
  std::error_code ec;
  if (fs::remove(file, ec)) removed.push_back(file);
}

void remove_own_temporaries(const fs::path& folder, std::vector<fs::path>& removed) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if (fs::is_directory(it->symlink_status(type_ec)) && !type_ec) {
      if (name != kWebViewFolder) remove_own_temporaries(it->path(), removed);
    } else if (is_regular(*it) && is_own_temporary(name)) {
      remove_into(it->path(), removed);
    }
  }
}

// The temporary files of the backup that was to become destination, beside it.
void remove_backup_temporaries(const fs::path& destination, std::vector<fs::path>& removed) {
  if (!destination.is_absolute() || !destination.has_filename()) return;
  const std::string own = destination.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(destination.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (base::temporary_of(it->path().filename().string()) == own && is_regular(*it)) remove_into(it->path(), removed);
  }
}

void remove_leftovers(const fs::path& folder, std::vector<fs::path>& removed) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kRecordPrefix) || !is_hex_digits(name.substr(kRecordPrefix.size()), 16) || !is_regular(*it)) {
      continue;
    }
    std::ifstream record(it->path());
    remove_backup_temporaries(std::string(std::istreambuf_iterator<char>(record), {}), removed);
    std::error_code gone;
    fs::remove(it->path(), gone);
  }
  remove_own_temporaries(folder, removed);
}

}  // namespace

bool is_own_temporary(std::string_view name) { return base::temporary_of(name).has_value(); }

FolderUse::FolderUse(FolderUse&& other) noexcept : removed(std::move(other.removed)), fd_(other.fd_) { other.fd_ = -1; }

FolderUse& FolderUse::operator=(FolderUse&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    removed = std::move(other.removed);
  }
  return *this;
}

FolderUse::~FolderUse() {
  if (fd_ >= 0) ::close(fd_);
}

FolderUse use_data_folder(const fs::path& folder) {
  FolderUse use;
  std::error_code ec;
  fs::create_directories(folder, ec);
  use.fd_ = ::open((folder / kUseLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (use.fd_ < 0) return use;
  if (::flock(use.fd_, LOCK_EX | LOCK_NB) == 0) remove_leftovers(folder, use.removed);
  // Shared from here on: later programs on the folder run beside this one, and none sweeps it.
  while (::flock(use.fd_, LOCK_SH) != 0 && errno == EINTR) {
  }
  return use;
}

BackupUnderWay::BackupUnderWay(const fs::path& data_folder, const fs::path& destination) {
  // Without its record a backup still runs; only a kill during it would leave its files.
  try {
    fs::path record = data_folder / (std::string(kRecordPrefix) + random_hex());
    base::write_file_atomically(record, destination.string());
    record_ = std::move(record);
  } catch (const std::exception&) {
  }
}

BackupUnderWay::~BackupUnderWay() {
  std::error_code ec;
  if (!record_.empty()) fs::remove(record_, ec);
}

}  // namespace shell
