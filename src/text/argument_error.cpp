/*
 * Builds a bad-argument refusal text by concatenating the key, the command and the reason.
 */
#include "text/argument_error.hpp"

namespace tessellane {

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return text;
}

}  // namespace tessellane
