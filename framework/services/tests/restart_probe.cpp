// restart_probe MARKER MODE: notes each of its starts in MARKER. On its first start it plays
// an installer on its own program file (MODE "replace": a new program renamed over it;
// "remove": the file deleted), holds fd 42 open without close-on-exec, and asks the process
// service to restart. A refused restart is noted in MARKER too.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "main_thread.hpp"
#include "services.hpp"

namespace fs = std::filesystem;

namespace {

void note(const std::string& marker, const std::string& line) { std::ofstream(marker, std::ios::app) << line << "\n"; }

int starts(const std::string& marker) {
  std::ifstream in(marker);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line == "probe";
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string marker = argv[1], mode = argv[2];
  auto process = fw::services::process_service();
  note(marker, "probe");
  if (starts(marker) > 1) return 0;  // the old image started again

  const fs::path self = fs::read_symlink("/proc/self/exe");
  if (mode == "replace") {
    fs::path next = self.string() + ".new";
    std::ofstream(next) << "#!/bin/sh\nprintf 'installed %s\\n' \"$*\" >> \"$1\"\n"
                           "[ -e /proc/$$/fd/42 ] && echo 'fd 42 inherited' >> \"$1\"\nexit 0\n";
    fs::permissions(next, fs::perms::owner_all);
    fs::rename(next, self);
  } else if (mode == "remove") {
    fs::remove(self);
  }
  int fd = ::open(marker.c_str(), O_RDONLY);
  if (fd < 0 || ::dup2(fd, 42) < 0) return 3;

  fw::Invocation call;
  call.command = "plugin:process|restart";
  fw::Responder responder([marker](bool, fw::Json value) {
    note(marker, "refused: " + (value.is_string() ? value.get<std::string>() : value.dump()));
    fw::request_exit(0);
  });
  process.commands.at("restart")(call, responder);
  return fw::run_main_loop();
}
