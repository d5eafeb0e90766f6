// The small services: process control, application facts, events, and the granted
// services this program does not offer.
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "args.hpp"
#include "main_thread.hpp"
#include "services.hpp"

namespace fw::services {

namespace {

// This process's own arguments, as it was started.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

// The program file as it was named when this process started. An installer replaces the
// file at that path; /proc/self/exe would still lead to the replaced (deleted) image.
std::string program_path_on_disk() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

// The new image inherits no descriptor of this one but the standard three (open database
// files and their locks, listening sockets, pipes of children).
void close_on_exec_from_3() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
}

}  // namespace

Service process_service() {
  Service s;
  s.name = "process";
  s.commands["exit"] = sync_command([](const Args& a) {
    request_exit(static_cast<int>(a.optional_integer("code").value_or(0)));
    return Json(nullptr);
  });
  const std::string program = program_path_on_disk();
  s.commands["restart"] = [program](const Invocation&, const Responder& responder) {
    run_on_main([program, responder] {
      if (program.empty()) return responder.reject("failed to restart the program: its path is not known");
      std::vector<std::string> args = own_arguments();
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      close_on_exec_from_3();
      // The path itself, never a search or a shell.
      ::execv(program.c_str(), argv.data());
      responder.reject(std::string("failed to restart the program: ") + std::strerror(errno));
    });
  };
  return s;
}

Service app_service(AppInfo info) {
  Service s;
  s.name = "app";
  auto text = [](std::string value) { return sync_command([value](const Args&) { return Json(value); }); };
  s.commands["name"] = text(info.name);
  s.commands["version"] = text(info.version);
  s.commands["identifier"] = text(info.identifier);
  s.commands["framework_version"] = text(info.framework_version);
  s.commands["bundle_type"] = sync_command([](const Args&) { return Json(nullptr); });
  // The system this process runs on, as the kernel names it ("Linux x86_64").
  s.commands["platform"] = sync_command([](const Args&) {
    struct utsname u {};
    if (::uname(&u) != 0) throw std::runtime_error(std::string("cannot read the system's name: ") + std::strerror(errno));
    return Json(std::string(u.sysname) + " " + u.machine);
  });
  return s;
}

Service event_service(Emitter& emitter) {
  Service s;
  s.name = "event";
  Emitter* e = &emitter;
  s.commands["listen"] = sync_command([e](const Args& a) {
    long long handler = a.integer("handler");
    e->listen(a.text("event"), handler);
    return Json(handler);
  });
  s.commands["unlisten"] = sync_command([e](const Args& a) {
    e->unlisten(a.text("event"), a.integer("handler"));
    return Json(nullptr);
  });
  // One window: emit_to reaches the same page as emit.
  for (const char* name : {"emit", "emit_to"}) {
    s.commands[name] = sync_command([e](const Args& a) {
      const Json* payload = a.find("payload");
      e->emit(a.text("event"), payload ? *payload : Json(nullptr));
      return Json(nullptr);
    });
  }
  return s;
}

std::vector<Service> unavailable_services(const std::vector<std::string>& full_command_names) {
  std::vector<Service> out;
  for (const auto& full : full_command_names) {
    constexpr std::string_view prefix = "plugin:";
    auto bar = full.find('|');
    if (full.rfind(prefix, 0) != 0 || bar == std::string::npos) continue;
    std::string service = full.substr(prefix.size(), bar - prefix.size());
    auto it = std::find_if(out.begin(), out.end(), [&](const Service& s) { return s.name == service; });
    if (it == out.end()) {
      out.push_back(Service{service, {}, {}});
      it = std::prev(out.end());
    }
    it->commands[full.substr(bar + 1)] = not_available();
  }
  return out;
}

}  // namespace fw::services
