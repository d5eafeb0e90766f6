// Native dialogs. Each is shown on the main thread and answers its call from the
// dialog's "response" signal, so the main loop (and the page) go on while it is open.
#include <gtk/gtk.h>

#include "args.hpp"
#include "main_thread.hpp"
#include "page_scripts.hpp"
#include "services.hpp"
#include "window.hpp"

namespace fw::services {

namespace {

GtkWindow* main_window() {
  WebWindow* w = find_window("main");
  return w ? w->window : nullptr;
}

// Shows the dialog and answers the call with answer(dialog, response) when it closes.
void run_dialog(GtkWidget* dialog, const Responder& responder,
                std::function<Json(GtkDialog*, int response)> answer) {
  struct Pending {
    Responder responder;
    std::function<Json(GtkDialog*, int)> answer;
  };
  auto* pending = new Pending{responder, std::move(answer)};
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        try {
          p->responder.resolve(p->answer(d, response));
        } catch (const std::exception& e) {
          p->responder.reject(e.what());
        }
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      pending, +[](gpointer data, GClosure*) {
        auto* p = static_cast<Pending*>(data);
        // A dialog destroyed without a response (its window went away) still answers.
        p->responder.resolve(p->answer(nullptr, GTK_RESPONSE_DELETE_EVENT));
        delete p;
      },
      GConnectFlags(0));
  gtk_widget_show_all(dialog);
}

GtkMessageType message_type(const std::optional<std::string>& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

struct Buttons {
  const char* ok;
  int ok_response;
  const char* cancel;  // nullptr: one button only
  int cancel_response;
};

// message, ask and confirm: a message box with one or two buttons.
CommandHandler message_box(Buttons buttons, std::function<Json(int response)> answer) {
  return [buttons, answer](const Invocation& call, const Responder& responder) {
    Args a(call);
    std::string message = a.text("message");
    auto title = a.optional_text("title");
    auto kind = a.optional_text("kind");
    std::string ok = a.optional_text("okLabel").value_or(buttons.ok);
    std::string cancel = buttons.cancel ? a.optional_text("cancelLabel").value_or(buttons.cancel) : "";
    run_on_main([=] {
      GtkWindow* parent = main_window();
      GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                 message_type(kind), GTK_BUTTONS_NONE, "%s", message.c_str());
      const char* window_title = title ? title->c_str() : parent ? gtk_window_get_title(parent) : nullptr;
      if (window_title) gtk_window_set_title(GTK_WINDOW(dialog), window_title);
      if (buttons.cancel) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), buttons.cancel_response);
      gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), buttons.ok_response);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.ok_response);
      run_dialog(dialog, responder, [answer](GtkDialog*, int response) { return answer(response); });
    });
  };
}

void add_filters(GtkFileChooser* chooser, const Json& filters) {
  if (!filters.is_array()) return;
  for (const auto& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.value("name", "").c_str());
    for (const auto& ext : f.value("extensions", Json::array())) {
      if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// open and save: the picked files are admitted to the file scope before the page
// hears of them.
CommandHandler file_dialog(std::shared_ptr<FileScope> scope, GtkFileChooserAction action) {
  return [scope, action](const Invocation& call, const Responder& responder) {
    Args a(call);
    bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    bool directory = !save && a.flag("directory", false);
    bool multiple = !save && a.flag("multiple", false);
    auto title = a.optional_text("title");
    auto default_path = a.optional_text("defaultPath");
    const Json* given_filters = a.find("filters");
    Json filters = given_filters ? *given_filters : Json::array();
    run_on_main([=] {
      GtkFileChooserAction mode = directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : action;
      GtkWidget* dialog = gtk_file_chooser_dialog_new(title ? title->c_str() : nullptr, main_window(), mode,
                                                      "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open",
                                                      GTK_RESPONSE_ACCEPT, nullptr);
      auto* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
      gtk_file_chooser_set_select_multiple(chooser, multiple);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      add_filters(chooser, filters);
      if (default_path && !default_path->empty()) {
        std::filesystem::path p = *default_path;
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
          gtk_file_chooser_set_current_folder(chooser, p.c_str());
        } else {
          if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
          if (save) {
            gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
          } else {
            gtk_file_chooser_set_filename(chooser, p.c_str());
          }
        }
      }
      run_dialog(dialog, responder, [scope, multiple](GtkDialog* d, int response) -> Json {
        if (!d || response != GTK_RESPONSE_ACCEPT) return nullptr;
        Json picked = Json::array();
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
        for (GSList* f = files; f; f = f->next) {
          auto* name = static_cast<char*>(f->data);
          scope->admit(name);
          picked.push_back(name);
          g_free(name);
        }
        g_slist_free(files);
        if (multiple) return picked;
        return picked.empty() ? Json(nullptr) : picked[0];
      });
    });
  };
}

}  // namespace

Service dialog_service(std::shared_ptr<FileScope> scope) {
  Service s;
  s.name = "dialog";
  s.commands["message"] =
      message_box({"_OK", GTK_RESPONSE_OK, nullptr, 0}, [](int) { return Json(nullptr); });
  s.commands["ask"] = message_box({"_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO},
                                  [](int response) { return Json(response == GTK_RESPONSE_YES); });
  s.commands["confirm"] = message_box({"_OK", GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL},
                                      [](int response) { return Json(response == GTK_RESPONSE_OK); });
  s.commands["open"] = file_dialog(scope, GTK_FILE_CHOOSER_ACTION_OPEN);
  s.commands["save"] = file_dialog(scope, GTK_FILE_CHOOSER_ACTION_SAVE);
  s.page_script = dialog_page_script();
  return s;
}

}  // namespace fw::services
