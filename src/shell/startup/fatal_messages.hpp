#pragma once

#include <string>

namespace tessellane::shell {

inline constexpr const char* data_unavailable_title = "Tessellane data unavailable";
inline constexpr const char* open_failure_title = "Tessellane could not open its data file";

// pointer_text: the trimmed pointer text; config_folder: the folder holding data_location.
std::string data_unavailable_message(const std::string& pointer_text, const std::string& config_folder);
std::string open_failure_message(const std::string& data_file, const std::string& error_text);

}  // namespace tessellane::shell
