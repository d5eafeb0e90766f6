// Native dialogs, shown on the main thread and answered when the user closes them, so the
// main loop (and the page) go on while one is open. The toolkit ends a program that shows a
// dialog without a display, so then the call is refused instead.
#include "args.hpp"
#include "chooser_folders.hpp"
#include "main_thread.hpp"
#include "page_scripts.hpp"
#include "services.hpp"

namespace fw::services {

namespace {

constexpr const char* kParent = "main";

MessageKind message_kind(const std::optional<std::string>& kind) {
  if (kind == "warning") return MessageKind::warning;
  if (kind == "error") return MessageKind::error;
  return MessageKind::info;
}

struct Buttons {
  MessageBox::Buttons roles;
  const char* ok;
  const char* cancel;  // nullptr: one button only
};

// message, ask and confirm: a message box with one or two buttons.
CommandHandler message_box(WindowBackend& backend, Buttons buttons, std::function<Json(bool ok)> answer) {
  return [&backend, buttons, answer](const Invocation& call, const Responder& responder) {
    Args a(call);
    MessageBox box;
    box.parent = kParent;
    box.text = a.text("message");
    auto title = a.optional_text("title");
    box.kind = message_kind(a.optional_text("kind"));
    box.buttons = buttons.roles;
    box.ok_label = a.optional_text("okLabel").value_or(buttons.ok);
    if (buttons.cancel) box.cancel_label = a.optional_text("cancelLabel").value_or(buttons.cancel);
    run_on_main([=, &backend]() mutable {
      if (!backend.has_display()) return responder.reject(kNoDisplayText);
      if (!title) {
        auto parent = backend.find(kParent);
        box.title = parent ? parent->title() : "";
      } else {
        box.title = *title;
      }
      backend.show_message(box, [responder, answer](bool ok) { responder.resolve(answer(ok)); });
    });
  };
}

std::vector<FileFilter> filters_of(const Json* given) {
  std::vector<FileFilter> out;
  if (!given || !given->is_array()) return out;
  for (const auto& f : *given) {
    if (!f.is_object()) continue;
    FileFilter filter{f.value("name", ""), {}};
    for (const auto& ext : f.value("extensions", Json::array())) {
      if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
    }
    out.push_back(std::move(filter));
  }
  return out;
}

// The defaultPath: a folder is shown; a file's folder is shown, and the file named
// (save) or selected (open). A path without a folder starts where the user keeps such files.
void place(FileChooser& chooser, const std::string& default_path) {
  if (default_path.empty()) return;
  std::filesystem::path p = default_path;
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    chooser.folder = p;
    return;
  }
  if (p.has_parent_path()) chooser.folder = p.parent_path();
  if (chooser.mode == FileChooser::Mode::save) {
    chooser.name = p.filename().string();
  } else {
    chooser.selected = p;
  }
}

// open and save: the picked files are admitted to the file scope before the page
// hears of them.
CommandHandler file_dialog(WindowBackend& backend, std::shared_ptr<FileScope> scope, bool save) {
  return [&backend, scope, save](const Invocation& call, const Responder& responder) {
    Args a(call);
    FileChooser chooser;
    chooser.parent = kParent;
    chooser.title = a.optional_text("title");
    bool directory = !save && a.flag("directory", false);
    chooser.mode = save ? FileChooser::Mode::save : directory ? FileChooser::Mode::open_folder : FileChooser::Mode::open;
    chooser.multiple = !save && a.flag("multiple", false);
    chooser.filters = filters_of(a.find("filters"));
    place(chooser, a.optional_text("defaultPath").value_or(""));
    run_on_main([=, &backend]() mutable {
      if (!backend.has_display()) return responder.reject(kNoDisplayText);
      if (!chooser.folder) {
        std::vector<std::vector<std::string>> extensions;
        for (const auto& filter : chooser.filters) extensions.push_back(filter.extensions);
        chooser.folder = chooser_start_folder(image_extensions(extensions));
      }
      bool multiple = chooser.multiple;
      backend.show_file_chooser(chooser, [scope, multiple, responder](std::optional<std::vector<std::string>> picked) {
        try {
          if (!picked) return responder.resolve(nullptr);
          for (const auto& name : *picked) scope->admit(name);
          if (multiple) return responder.resolve(*picked);
          responder.resolve(picked->empty() ? Json(nullptr) : Json(picked->front()));
        } catch (const std::exception& e) {
          responder.reject(e.what());
        }
      });
    });
  };
}

}  // namespace

Service dialog_service(WindowBackend& backend, std::shared_ptr<FileScope> scope) {
  using Roles = MessageBox::Buttons;
  Service s;
  s.name = "dialog";
  s.commands["message"] = message_box(backend, {Roles::ok, "_OK", nullptr}, [](bool) { return Json(nullptr); });
  s.commands["ask"] = message_box(backend, {Roles::yes_no, "_Yes", "_No"}, [](bool ok) { return Json(ok); });
  s.commands["confirm"] = message_box(backend, {Roles::ok_cancel, "_OK", "_Cancel"}, [](bool ok) { return Json(ok); });
  s.commands["open"] = file_dialog(backend, scope, false);
  s.commands["save"] = file_dialog(backend, scope, true);
  s.page_script = dialog_page_script();
  return s;
}

}  // namespace fw::services
