#pragma once
// The files of one PDF request: its private temporary page, the output folder and the
// PDF written in one piece.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace shell::pdf {

// A failed file operation; what() is the system's message with its error number.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The filled page in the temporary folder, removed when the object goes. Its name keeps
// "lab_report_", the Unix seconds and ".html", with a random part between, so two
// requests in the same second never share a page; it is created exclusively, mode 0600.
class TemporaryPage {
 public:
  explicit TemporaryPage(const std::string& html);  // throws FileError
  ~TemporaryPage();
  TemporaryPage(const TemporaryPage&) = delete;
  TemporaryPage& operator=(const TemporaryPage&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The page's file URI, escaped so that '#', '%' or a blank in the path still work.
  std::string uri() const;
  void remove();

 private:
  std::filesystem::path path_;
};

// The user's Downloads folder as configured now ($XDG_DOWNLOAD_DIR, user-dirs.dirs, else
// ~/Downloads), created when missing.
std::filesystem::path output_folder();  // throws FileError

// The bytes in place of target through the one atomic writer, so the target is always a
// whole PDF: the old one, or the new one. The error is the system's message alone.
void write_file_atomically(const std::filesystem::path& target, const std::string& bytes);  // throws FileError

}  // namespace shell::pdf
