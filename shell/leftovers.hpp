#pragma once
// The program's own temporary files left behind by a kill: every name of temporary_names.hpp
// (the atomic writer's, a backup's checked copy, a restore's whole database copy, a settings
// file's), with the "-wal", "-shm" and "-journal" files of one opened as a database.
//
// Every program that works on a data folder (the desktop program, the page host) holds the
// folder's use lock shared for its whole life. A start that can take it exclusively knows that
// no other program of ours has the folder, so no leftover there can still be written, and
// removes them; otherwise it leaves everything as it is.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.hpp"

namespace shell {

// Whether a file name is one of the program's own temporary files (the names above).
bool is_own_temporary(std::string_view name);

// The data folder's use, held from start to exit.
class FolderUse {
 public:
  FolderUse() = default;
  FolderUse(FolderUse&& other) noexcept;
  FolderUse& operator=(FolderUse&& other) noexcept;
  ~FolderUse();
  FolderUse(const FolderUse&) = delete;
  FolderUse& operator=(const FolderUse&) = delete;

  // The files this start removed, for the log.
  std::vector<std::filesystem::path> removed;

 private:
  friend FolderUse use_data_folder(const std::filesystem::path& folder, base::FileSystem& files);
  int fd_ = -1;
};

// Takes the folder's use (creating the folder and its lock file when missing) and, when no
// other program of ours uses it, removes the leftovers: the own temporary files in the folder
// and its sub-folders (not the web view's own folder, never through a link), and those of
// the backups that were under way (see BackupUnderWay). A folder whose lock cannot be had
// (it cannot be made) is left alone. Its file calls go through files.
FolderUse use_data_folder(const std::filesystem::path& folder, base::FileSystem& files = base::real_file_system());

// A backup being written to destination, told to the next start by a small record in the data
// folder, so a kill that leaves the backup's temporary files beside destination (a folder of the
// user's, never swept as a whole) lets that start remove them. The record goes with the object.
class BackupUnderWay {
 public:
  BackupUnderWay(const std::filesystem::path& data_folder, const std::filesystem::path& destination,
                 base::FileSystem& files = base::real_file_system());
  ~BackupUnderWay();
  BackupUnderWay(const BackupUnderWay&) = delete;
  BackupUnderWay& operator=(const BackupUnderWay&) = delete;

 private:
  base::FileSystem& files_;
  std::filesystem::path record_;
};

}  // namespace shell
