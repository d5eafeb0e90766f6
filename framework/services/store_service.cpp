// The key-value store: one JSON object per file in the application-data folder,
// addressed by a resource id once loaded.
#include <fcntl.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>

#include "args.hpp"
#include "atomic_file.hpp"
#include "beneath.hpp"
#include "scope.hpp"
#include "services.hpp"

namespace fw::services {

namespace fs = std::filesystem;

namespace {

struct StoreFile {
  fs::path folder;    // the application-data folder
  fs::path relative;  // the file below it
  fs::path path;      // the two joined: how the store is known and shown
  bool auto_save = true;
  Json data = Json::object();
};

// Every read and write of a store file opens its way from the application-data folder
// beneath it, following no link: a folder of the path swapped for a link after the load
// leads nowhere instead of out of the folder.
Json read_store(const StoreFile& store) {
  OpenFile file(open_beneath(store.folder, store.relative, O_RDONLY));
  if (file.fd < 0 && errno == ENOENT) return Json::object();
  std::string text;
  if (file.fd < 0 || read_to_end(file.fd, text) != 0) throw base::FileError("read the store file", store.path, errno);
  Json data = Json::parse(text, nullptr, false);
  if (data.is_discarded() || !data.is_object())
    throw std::runtime_error("the store file " + store.path.string() + " does not hold a JSON object");
  return data;
}

void write_store(const StoreFile& store) {
  auto& files = base::real_file_system();
  files.make_folders(store.folder);  // the folder itself, from the configuration
  OpenFile root(files.open_folder(store.folder));
  if (root.fd < 0 || make_folders_at(root.fd, store.relative.parent_path()) != 0)
    throw base::FileError("write", store.path, errno);
  ParentFolder parent = open_parent_beneath(store.folder, store.relative);
  OpenFile dir(parent.fd);
  if (dir.fd < 0) throw base::FileError("write", store.path, errno);
  base::write_file_atomically_at(dir.fd, parent.name, store.path,
                                 store.data.dump(2, ' ', false, Json::error_handler_t::replace));
}

class StoreService {
 public:
  explicit StoreService(fs::path folder)
      : folder_(std::move(folder)),
        inside_({"$APPDATA/*", "$APPDATA/**/*"}, {}, {{"$APPDATA", folder_}}, false) {}

  Json load(const Args& a) {
    fs::path relative = resolve(a.text("path"));
    fs::path path = folder_ / relative;
    bool auto_save = a.flag("autoSave", true);
    std::lock_guard lock(mutex_);
    if (auto rid = rid_of(path)) return *rid;
    StoreFile store{folder_, relative, path, auto_save};
    store.data = read_store(store);
    int rid = next_rid_++;
    stores_[rid] = std::move(store);
    return rid;
  }

  Json get_store(const Args& a) {
    fs::path path = folder_ / resolve(a.text("path"));
    std::lock_guard lock(mutex_);
    auto rid = rid_of(path);
    return rid ? Json(*rid) : Json(nullptr);
  }

  // Runs fn on the store named by rid; a change (fn returns true in changed) is
  // written at once when the store saves automatically.
  template <typename Fn>
  Json with_store(const Args& a, Fn fn) {
    std::lock_guard lock(mutex_);
    long long rid = a.integer("rid");
    auto it = stores_.find(static_cast<int>(rid));
    if (it == stores_.end()) throw std::runtime_error("no store is loaded with the id " + std::to_string(rid));
    bool changed = false;
    Json result = fn(it->second, changed);
    if (changed && it->second.auto_save) write_store(it->second);
    return result;
  }

 private:
  fs::path folder_;
  FileScope inside_;  // the folder, checked on the resolved path as the file service does
  std::mutex mutex_;
  int next_rid_ = 1;
  std::map<int, StoreFile> stores_;

  // A file name below the application-data folder, relative to it; nothing outside it.
  fs::path resolve(const std::string& name) const {
    fs::path relative = fs::path(name).lexically_normal();
    fs::path file = relative.filename();
    if (relative.is_absolute() || relative.empty() || *relative.begin() == ".." || file.empty() || file == "." ||
        file == "..") {
      throw std::invalid_argument("a store file must be named inside the application-data folder: " + name);
    }
    // Refused at once with a clear reason; the reads and writes themselves open beneath
    // the folder, so a link swapped in later refuses them too.
    if (!inside_.allows(folder_ / relative)) {
      throw std::invalid_argument("a store file must lie inside the application-data folder: " + name);
    }
    return relative;
  }

  std::optional<int> rid_of(const fs::path& path) const {
    for (const auto& [rid, store] : stores_) {
      if (store.path == path) return rid;
    }
    return std::nullopt;
  }
};

}  // namespace

Service store_service(const BaseFolders& folders) {
  auto service = std::make_shared<StoreService>(folders.app_data);
  Service s;
  s.name = "store";
  auto on_store = [&s, service](const char* name, auto fn) {
    s.commands[name] = sync_command([service, fn](const Args& a) { return service->with_store(a, fn); });
  };
  s.commands["load"] = sync_command([service](const Args& a) { return service->load(a); });
  s.commands["get_store"] = sync_command([service](const Args& a) { return service->get_store(a); });

  // Commands with a key read it before they take the store.
  s.commands["set"] = sync_command([service](const Args& a) {
    std::string key = a.text("key");
    Json value = a.find("value") ? a.required("value") : Json(nullptr);
    return service->with_store(a, [&](StoreFile& st, bool& changed) {
      st.data[key] = value;
      changed = true;
      return Json(nullptr);
    });
  });
  s.commands["get"] = sync_command([service](const Args& a) {
    std::string key = a.text("key");
    return service->with_store(a, [&](StoreFile& st, bool&) {
      auto it = st.data.find(key);
      return it == st.data.end() ? Json::array({nullptr, false}) : Json::array({*it, true});
    });
  });
  s.commands["has"] = sync_command([service](const Args& a) {
    std::string key = a.text("key");
    return service->with_store(a, [&](StoreFile& st, bool&) { return Json(st.data.contains(key)); });
  });
  s.commands["delete"] = sync_command([service](const Args& a) {
    std::string key = a.text("key");
    return service->with_store(a, [&](StoreFile& st, bool& changed) {
      changed = st.data.erase(key) > 0;
      return Json(changed);
    });
  });
  // clear and reset are one here: the page gives no defaults to return to.
  for (const char* name : {"clear", "reset"}) {
    on_store(name, [](StoreFile& st, bool& changed) {
      changed = !st.data.empty();
      st.data = Json::object();
      return Json(nullptr);
    });
  }
  on_store("keys", [](StoreFile& st, bool&) {
    Json out = Json::array();
    for (const auto& [k, v] : st.data.items()) out.push_back(k);
    return out;
  });
  on_store("values", [](StoreFile& st, bool&) {
    Json out = Json::array();
    for (const auto& [k, v] : st.data.items()) out.push_back(v);
    return out;
  });
  on_store("entries", [](StoreFile& st, bool&) {
    Json out = Json::array();
    for (const auto& [k, v] : st.data.items()) out.push_back(Json::array({k, v}));
    return out;
  });
  on_store("length", [](StoreFile& st, bool&) { return Json(st.data.size()); });
  on_store("reload", [](StoreFile& st, bool&) {
    st.data = read_store(st);
    return Json(nullptr);
  });
  on_store("save", [](StoreFile& st, bool&) {
    write_store(st);
    return Json(nullptr);
  });
  return s;
}

}  // namespace fw::services
