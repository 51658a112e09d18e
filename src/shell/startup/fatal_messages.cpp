/*
 * Builds the plain-text messages shown when start-up cannot go on. One names the unreachable data
 * folder and the config folder holding the data_location file. The other names a data file that
 * failed to open, with its error. Each joins its given texts with line breaks and does not check
 * or escape them.
 */
#include "shell/startup/fatal_messages.hpp"

namespace tessellane::shell {

std::string data_unavailable_message(const std::string& pointer_text, const std::string& config_folder) {
    return "Your Tessellane data folder is not available:\n"
           "\n" +
           pointer_text +
           "\n"
           "\n"
           "Reconnect the drive or restore the folder, then open Tessellane again.\n"
           "\n"
           "To start over with an empty database instead, delete the file named 'data_location' in:\n" +
           config_folder;
}

std::string open_failure_message(const std::string& data_file, const std::string& error_text) {
    return "The data file could not be opened:\n"
           "\n" +
           data_file +
           "\n"
           "\n"
           "Error: " +
           error_text +
           "\n"
           "\n"
           "If another copy of Tessellane is running, close it. If the file is corrupted, restore it from a backup.";
}

}  // namespace tessellane::shell
