// What the desktop provides beside the windows: the URL opener, the clipboard and the
// native dialogs. Main thread.
#include <boost/json/value.hpp>

#include "gtk_framework.hpp"
#include "handover.hpp"

namespace marnox::web::gtk {

// xdg-open gets the URL as its own argument (no shell); the opener's scope has already
// limited it to web, mail and telephone addresses.
Status<> GtkFramework::launch_url_impl(const std::string& url) {
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
  GError* err = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &err)) {
    std::string msg = std::string("cannot run xdg-open: ") + (err ? err->message : "unknown error");
    g_clear_error(&err);
    return unexpected(msg);
  }
  return Unit{};
}

void GtkFramework::clipboard_write_impl(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), gint(text.size()));
}

void GtkFramework::clipboard_read_impl(std::function<void(std::optional<std::string>)> done) {
  using Done = std::function<void(std::optional<std::string>)>;
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      // Main thread.
      [](GtkClipboard*, const gchar* text, gpointer p) {
        (*Handover<Done>::take(p))(text ? std::optional<std::string>(text) : std::nullopt);
      },
      Handover<Done>::give(std::move(done)));
}

void GtkFramework::dialog_impl(const std::string& label, DialogRequest req, Reply reply) {
  GtkWindow* parent = nullptr;
  if (WinCtx* w = window(label)) parent = GTK_WINDOW(w->window);
  if (req.kind == DialogRequest::Message) {
    GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                          req.message.c_str());
    if (!req.title.empty()) gtk_window_set_title(GTK_WINDOW(d), req.title.c_str());
    g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dlg, gint, gpointer p) {
                       Handover<Reply>::take(p)->resolve(true);
                       gtk_widget_destroy(GTK_WIDGET(dlg));
                     }),
                     Handover<Reply>::give(std::move(reply)));
    gtk_widget_show(d);
    return;
  }
  GtkFileChooserAction action = req.kind == DialogRequest::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : req.directory                 ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* fc = gtk_file_chooser_native_new(req.title.empty() ? nullptr : req.title.c_str(), parent,
                                                         action, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(fc), req.multiple && req.kind == DialogRequest::Open);
  if (req.kind == DialogRequest::Save) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(fc), TRUE);
  if (!req.default_path.empty()) {
    if (req.kind == DialogRequest::Save)
    {
      gchar* base = g_path_get_basename(req.default_path.c_str());
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(fc), base);
      g_free(base);
    } else
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(fc), req.default_path.c_str());
  }
  struct Pending {
    Reply reply;
    bool multiple;
  };
  g_signal_connect(fc, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
                     const auto pd = Handover<Pending>::take(p);
                     if (response != GTK_RESPONSE_ACCEPT) {
                       pd->reply.resolve(nullptr);
                     } else if (pd->multiple) {
                       boost::json::array a;
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       for (GSList* f = files; f; f = f->next) {
                         a.emplace_back(static_cast<const char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                       pd->reply.resolve(std::move(a));
                     } else {
                       char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                       pd->reply.resolve(f ? boost::json::value(f) : boost::json::value(nullptr));
                       g_free(f);
                     }
                     g_object_unref(d);
                   }),
                   Handover<Pending>::give({std::move(reply), req.multiple && req.kind == DialogRequest::Open}));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(fc));
}

}  // namespace marnox::web::gtk
