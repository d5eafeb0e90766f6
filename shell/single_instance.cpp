/*
 * Settles which program owns a data folder, with a file lock for the decision and an abstract Unix
 * socket for the message to the owner. The program that gets the lock listens on the socket; one
 * that gets nullopt connects to it instead. Making the connection is the whole message, as no
 * bytes are sent.
 */
#include "single_instance.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "file_system.hpp"
#include "window_backend.hpp"

namespace shell {

namespace {

constexpr const char* kLockFile = ".ostreldesk.lock";

// An abstract socket named after the folder: nothing is left behind on disk by a crash.
GSocketAddress* address_of(const std::filesystem::path& folder) {
  // Both sides build the name from the path text as given, so they must spell the folder alike:
  // "/data" and "/data/" are two addresses.
  std::string name = "ostreldesk:" + folder.string();
  return g_unix_socket_address_new_with_type(name.c_str(), static_cast<gint>(name.size()),
                                             G_UNIX_SOCKET_ADDRESS_ABSTRACT);
}

// Without a main window the request is dropped quietly. FALSE lets other handlers of the signal
// run too.
gboolean on_later_start(GSocketService*, GSocketConnection*, GObject*, gpointer) {
  if (auto window = fw::gtk_window_backend().find("main")) window->present();
  return FALSE;
}

}  // namespace

std::optional<InstanceLock> lock_data_folder(const std::filesystem::path& folder) {
  auto& files = base::real_file_system();
  files.make_folders(folder);  // a folder that cannot be made fails the open, with its reason
  auto path = folder / kLockFile;
  int fd = files.open(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) throw std::runtime_error("cannot open the lock file " + path.string() + ": " + std::strerror(errno));
  // LOCK_NB makes a taken lock fail at once instead of waiting for its owner to end. On success
  // the descriptor stays open on purpose, since closing it would give up the lock.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock{fd};
  // Saved first because close() may overwrite errno, which decides below between a lock held
  // elsewhere and a real failure.
  int error = errno;
  close(fd);
  if (error == EWOULDBLOCK) return std::nullopt;
  throw std::runtime_error("cannot lock " + path.string() + ": " + std::strerror(error));
}

void listen_for_later_starts(const std::filesystem::path& folder) {
  GSocketService* service = g_socket_service_new();  // lives as long as the program
  GSocketAddress* address = address_of(folder);
  if (g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr)) {
    g_signal_connect(service, "incoming", G_CALLBACK(on_later_start), nullptr);
    g_socket_service_start(service);
  }
  g_object_unref(address);
}

bool ask_first_to_present(const std::filesystem::path& folder) {
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, 2);
  GSocketAddress* address = address_of(folder);
  GSocketConnection* connection =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  g_object_unref(address);
  g_object_unref(client);
  if (!connection) return false;
  g_object_unref(connection);
  return true;
}

}  // namespace shell
