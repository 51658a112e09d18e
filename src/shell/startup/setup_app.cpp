/*
 * Prepares the application when the framework calls its setup hook. It resolves the data folder,
 * removes leftovers of interrupted runs, opens the data file and registers the connection as
 * shared Db state. A pointer file naming an unusable folder, or a data file that cannot be opened,
 * shows a modal error dialog and exits with status 1. A missing app data folder is reported on
 * standard error and also exits with status 1.
 */
#include "shell/startup/setup_app.hpp"

#include <cstdlib>
#include <iostream>
#include <variant>

#include "commands/data_files.hpp"
#include "commands/leftovers.hpp"
#include "db/connection.hpp"
#include "text/utf8.hpp"
#include "shell/startup/fatal_messages.hpp"
#include "shell/startup/framework_app_handle.hpp"

namespace tessellane::shell {

void setup_app(framework::AppHandle& app) {
    FrameworkAppHandle handle(app);
    commands::CustomDirState custom = commands::custom_data_dir(handle);
    // This is checked before data_dir, which would otherwise fall back to the app data folder for
    // this case without telling the user.
    if (const auto* unusable = std::get_if<commands::CustomDirUnusable>(&custom)) {
        auto config_dir = app.app_config_dir();
        // The dialog still names a folder when the config folder cannot be resolved.
        std::string folder = config_dir ? path_text(*config_dir) : "the app config folder";
        fatal_startup_error(data_unavailable_title, data_unavailable_message(unusable->text, folder));
    }
    auto folder = commands::data_dir(handle);
    if (!folder) {
        // No home folder: there is nowhere to keep the data file.
        std::cerr << "Tessellane cannot start: " << folder.error().display() << std::endl;
        std::exit(1);
    }
    // What a run that was killed part way left; nothing of it was ever the data.
    commands::remove_leftovers_in_data_folder(*folder);
    const std::filesystem::path data_file = *folder / commands::data_file_name;
    auto connection = db::open_connection(data_file);
    if (!connection) {
        fatal_startup_error(open_failure_title,
                            open_failure_message(path_text(data_file), connection.error().display()));
    }
    // The connection is moved into a shared Db kept in the app state for the commands.
    app.state().manage(std::make_shared<db::Db>(std::move(*connection)));
}

void fatal_startup_error(const std::string& title, const std::string& message) {
    framework::show_error_dialog(title, message);
    std::exit(1);
}

void focus_main_window(framework::AppHandle& app, const std::vector<std::string>&, const std::string&) {
    auto window = app.get_window("main");
    // With no window labelled "main" there is nothing to focus, and the second launch is ignored.
    if (!window) return;
    window->unminimize();
    window->set_focus();
}

}  // namespace tessellane::shell
