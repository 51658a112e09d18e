/*
 * Writes command values and refusals as the page receives them: a text as one quoted JSON string,
 * and a refusal as one JSON string with invalid UTF-8 replaced.
 */
#include "shell/json_out.hpp"

#include "db/json_text.hpp"
#include "text/utf8.hpp"

namespace tessellane::shell {

std::string page_json(const std::string& text) {
    std::string out;
    db::append_json_string(out, text);
    return out;
}

nlohmann::json rejection(std::string_view text) { return nlohmann::json(replace_invalid_utf8(text)); }

nlohmann::json rejection(const Error& error) { return rejection(error.display()); }

}  // namespace tessellane::shell
