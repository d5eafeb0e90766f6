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

using Kind = base::FolderEntry::Kind;

// The entries of folder; only regular files count as files, never what a link points at.
std::vector<base::FolderEntry> entries_of(base::FileSystem& files, const fs::path& folder) {
  std::vector<base::FolderEntry> entries;
  files.list_folder(folder, entries);
  return entries;
}

void remove_into(base::FileSystem& files, const fs::path& file, std::vector<fs::path>& removed) {
  if (files.remove_at(AT_FDCWD, file) == 0) removed.push_back(file);
}

void remove_own_temporaries(base::FileSystem& files, const fs::path& folder, std::vector<fs::path>& removed) {
  for (const auto& entry : entries_of(files, folder)) {
    if (entry.kind == Kind::folder) {
      if (entry.name != kWebViewFolder) remove_own_temporaries(files, folder / entry.name, removed);
    } else if (entry.kind == Kind::file && is_own_temporary(entry.name)) {
      remove_into(files, folder / entry.name, removed);
    }
  }
}

// The temporary files of the backup that was to become destination, beside it.
void remove_backup_temporaries(base::FileSystem& files, const fs::path& destination, std::vector<fs::path>& removed) {
  if (!destination.is_absolute() || !destination.has_filename()) return;
  const std::string own = destination.filename().string();
  for (const auto& entry : entries_of(files, destination.parent_path())) {
    if (base::temporary_of(entry.name) == own && entry.kind == Kind::file) {
      remove_into(files, destination.parent_path() / entry.name, removed);
    }
  }
}

void remove_leftovers(base::FileSystem& files, const fs::path& folder, std::vector<fs::path>& removed) {
  for (const auto& entry : entries_of(files, folder)) {
    const std::string& name = entry.name;
    if (!name.starts_with(kRecordPrefix) || !is_hex_digits(name.substr(kRecordPrefix.size()), 16) ||
        entry.kind != Kind::file) {
      continue;
    }
    std::ifstream record(folder / name);
    remove_backup_temporaries(files, std::string(std::istreambuf_iterator<char>(record), {}), removed);
    files.remove_at(AT_FDCWD, folder / name);
  }
  remove_own_temporaries(files, folder, removed);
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

FolderUse use_data_folder(const fs::path& folder, base::FileSystem& files) {
  FolderUse use;
  files.make_folders(folder);
  use.fd_ = files.open(folder / kUseLock, O_RDWR | O_CREAT, 0600);
  if (use.fd_ < 0) return use;
  if (::flock(use.fd_, LOCK_EX | LOCK_NB) == 0) remove_leftovers(files, folder, use.removed);
  // Shared from here on: later programs on the folder run beside this one, and none sweeps it.
  while (::flock(use.fd_, LOCK_SH) != 0 && errno == EINTR) {
  }
  return use;
}

BackupUnderWay::BackupUnderWay(const fs::path& data_folder, const fs::path& destination, base::FileSystem& files)
    : files_(files) {
  // Without its record a backup still runs; only a kill during it would leave its files.
  try {
    fs::path record = data_folder / (std::string(kRecordPrefix) + random_hex());
    base::write_file_atomically(record, destination.string(), files_);
    record_ = std::move(record);
  } catch (const std::exception&) {
  }
}

BackupUnderWay::~BackupUnderWay() {
  if (!record_.empty()) files_.remove_at(AT_FDCWD, record_);
}

}  // namespace shell
