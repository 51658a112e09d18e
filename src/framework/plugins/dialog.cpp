/*
 * Implements the "dialog" plug-in: file choosers for "open" and "save", and a message box for
 * "message", each answered later through the call's responder. A file dialog reads its options and
 * builds a native chooser. The chooser starts in a folder taken from the page's path, the
 * remembered folders or the documents folder. A heap-allocated Pending is handed to the response
 * handler, which frees it, reports the chosen paths as JSON and remembers the first path. Message
 * boxes use Pending only for its responder and answer true or false.
 */
#include <gtk/gtk.h>

#include "framework/app_internal.hpp"
#include "framework/args.hpp"
#include "framework/plugins/file_dialog_folders.hpp"
#include "framework/plugins/file_dialog_options.hpp"
#include "framework/plugins/plugins.hpp"

namespace tessellane::framework::plugins {
namespace {

GtkWindow* parent_of(AppHandle& app, const CallOrigin& origin) {
    // An unknown window label gives a null parent, and the dialog then opens without a parent
    // window.
    WindowState* w = app.impl().window(origin.window_label);
    return w != nullptr ? w->window : nullptr;
}

void add_filters(GtkFileChooser* chooser, const FileDialogOptions& options) {
    for (const auto& filter : options.filters) {
        GtkFileFilter* file_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(file_filter, filter.name.c_str());
        // Each filter gets all of its patterns; a file matching any one of them is listed under
        // that filter's name.
        for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(file_filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, file_filter);
    }
}

std::string documents_folder() {
    const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    // g_get_user_special_dir can return NULL when no documents folder is set, so an empty string
    // is passed on instead.
    return documents != nullptr ? documents : "";
}

// A folder the page names is used; else the folder last used for this kind of dialog, else the
// documents folder (GTK's own choice would be the program's working folder).
void set_start(GtkFileChooser* chooser, const FileDialogOptions& options, const RecentFolders& recent) {
    const std::string& path = options.default_path;
    const std::string fallback = recent.start_folder(options, documents_folder(), g_get_home_dir());
    if (!path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    // Otherwise the path is taken as a folder and a name. "/data/exports/run.csv" starts in
    // "/data/exports" when that folder exists, and a save proposes "run.csv".
    GCharsPtr folder(g_path_get_dirname(path.c_str()));
    GCharsPtr base(g_path_get_basename(path.c_str()));
    // A path without '/' is a bare name, and g_path_get_dirname would give "." for it; requiring a
    // '/' keeps "." from becoming the start folder, so the fallback is used.
    const bool names_folder = path.find('/') != std::string::npos && g_file_test(folder.get(), G_FILE_TEST_IS_DIR);
    gtk_file_chooser_set_current_folder(chooser, names_folder ? folder.get() : fallback.c_str());
    // Open dialogs ignore the name part; save dialogs keep it even when the folder fell back.
    if (options.kind == FileDialogKind::Save && !path.empty()) gtk_file_chooser_set_current_name(chooser, base.get());
}

void free_file_names(GSList* names) { g_slist_free_full(names, g_free); }

// Carries what a response handler needs. recent is null for message boxes, whose handler never
// reads it.
struct Pending {
    Responder responder;
    bool multiple;
    RecentFolders* recent = nullptr;
    FileDialogOptions options;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes ownership of the Pending allocated when the dialog was shown, so it is freed on every
    // path out.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GObjectPtr<GtkNativeDialog> owned_dialog(dialog);  // the reference the dialog was made with
    nlohmann::json answer = nullptr;
    // Any response other than accept, including closing the window, answers null.
    if (response == GTK_RESPONSE_ACCEPT) {
        Owned<GSList, free_file_names> files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
        nlohmann::json list = nlohmann::json::array();
        for (GSList* item = files.get(); item != nullptr; item = item->next) {
            list.push_back(std::string(static_cast<char*>(item->data)));
        }
        // Only the first chosen path is remembered, under this dialog's options.
        if (!list.empty()) pending->recent->remember(pending->options, list.front().get<std::string>());
        // A multiple-selection dialog answers an array, even an empty one; a single-selection
        // dialog answers the first path, or null if there is none.
        if (pending->multiple) {
            answer = list;
        } else if (!list.empty()) {
            answer = list.front();
        }
    }
    // File names need not be valid UTF-8; the replace handler substitutes invalid bytes instead of
    // letting dump throw.
    pending->responder.resolve(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

class Dialog final : public Plugin {
public:
    std::string name() const override { return "dialog"; }

    Result<PluginStart> initialize(AppHandle& app) override {
        // Without a configuration folder the folders are remembered for this run only.
        if (auto folder = app.app_config_dir()) recent_ = RecentFolders(*folder / recent_folders_file);
        return PluginStart{};
    }

    bool handle(AppHandle& app, const std::string& command, Call& call, const CallOrigin& origin) override {
        // Both file commands share one path, told apart by the saving flag. Unknown commands
        // return false.
        if (command == "open" || command == "save") {
            file_dialog(app, command == "save", call, origin);
            return true;
        }
        if (command == "message") {
            message_dialog(app, call, origin);
            return true;
        }
        return false;
    }

private:
    void file_dialog(AppHandle& app, bool saving, Call& call, const CallOrigin& origin) {
        const FileDialogOptions options = read_file_dialog_options(call, saving);
        // The Save kind maps to a save chooser, OpenFolder to a folder chooser, and any other kind
        // to an open-file chooser.
        GtkFileChooserAction action = options.kind == FileDialogKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : options.kind == FileDialogKind::OpenFolder
                                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title.c_str(), parent_of(app, origin),
                                                                   action, saving ? "_Save" : "_Open", "_Cancel");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, options.multiple);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        // Only save dialogs ask before overwriting an existing file.
        if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_create_folders(chooser, options.can_create_directories);
        add_filters(chooser, options);
        // Always a folder: GTK 3 would open a folder chooser in its Recent list, where Open
        // stays greyed whatever is typed.
        set_start(chooser, options, recent_);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        // Freed by on_file_response. The options are copied in so the handler can still pass them
        // to remember after this call returns, and the handler reaches recent_ through the stored
        // pointer.
        auto* pending = new Pending{call.responder, options.multiple, &recent_, options};
        g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
        // Returns at once; the responder is resolved only when the response signal fires.
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    }

    // kind "info" | "warning" | "error"; buttons "Ok" | "OkCancel" | "YesNo" (ask and confirm).
    // The answer is true for Ok or Yes, false otherwise.
    static void message_dialog(AppHandle& app, Call& call, const CallOrigin& origin) {
        std::string kind = string_arg(call, "kind").value_or("info");
        // Any kind other than error or warning, including a missing kind, shows an info box.
        GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                              : kind == "warning" ? GTK_MESSAGE_WARNING
                                                  : GTK_MESSAGE_INFO;
        std::string buttons = string_arg(call, "buttons").value_or("Ok");
        std::string title = string_arg(call, "title").value_or("");
        std::string message = string_arg(call, "message").value_or("");
        // The message goes through "%s", so percent signs in the page's text are printed rather
        // than read as format directives.
        GtkWidget* dialog = gtk_message_dialog_new(parent_of(app, origin), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                                   "%s", message.c_str());
        if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        auto label = [&call](const char* key, const char* fallback) {
            return string_arg(call, key).value_or(fallback);
        };
        // Anything other than YesNo or OkCancel, including a missing value, gets a single OK
        // button; okLabel and cancelLabel replace the default labels.
        if (buttons == "YesNo") {
            gtk_dialog_add_button(GTK_DIALOG(dialog), label("cancelLabel", "_No").c_str(), GTK_RESPONSE_NO);
            gtk_dialog_add_button(GTK_DIALOG(dialog), label("okLabel", "_Yes").c_str(), GTK_RESPONSE_YES);
        } else if (buttons == "OkCancel") {
            gtk_dialog_add_button(GTK_DIALOG(dialog), label("cancelLabel", "_Cancel").c_str(), GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(GTK_DIALOG(dialog), label("okLabel", "_OK").c_str(), GTK_RESPONSE_OK);
        } else {
            gtk_dialog_add_button(GTK_DIALOG(dialog), label("okLabel", "_OK").c_str(), GTK_RESPONSE_OK);
        }
        // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK.
        // The handler frees its Pending and destroys the dialog itself.
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                             std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                             // Only OK and Yes answer true; No, Cancel and closing the box all
                             // answer false.
                             bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
                             pending->responder.resolve(yes ? "true" : "false");
                             gtk_widget_destroy(GTK_WIDGET(dialog));
                         }),
                         (new Pending{call.responder, false, nullptr, {}}));
        gtk_widget_show_all(dialog);
    }

    RecentFolders recent_;
};

}  // namespace

// Each call makes a new Dialog plug-in with its own remembered folders.
std::unique_ptr<Plugin> dialog() { return std::make_unique<Dialog>(); }

}  // namespace tessellane::framework::plugins
