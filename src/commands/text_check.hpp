#pragma once

// Text that is not valid UTF-8 would be stored as it came and then fail every later read of its
// row (and of every list holding it). The commands refuse it before they write anything.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/patients.hpp"
#include "db/protocols.hpp"
#include "db/sessions.hpp"
#include "db/trials.hpp"
#include "error/error.hpp"

namespace tessellane::commands {

// Invalid with "<field> is not valid UTF-8 text" when the text is not valid UTF-8.
Status require_utf8(std::string_view field, const std::string& text);
Status require_utf8(std::string_view field, const std::optional<std::string>& text);

Status require_utf8(const db::patients::PatientInput& input);
Status require_utf8(const db::protocols::ProtocolInput& input);
Status require_utf8(const db::sessions::SessionInput& input);
// Every text of every trial; the message names the trial by its place in the list.
Status require_utf8(const std::vector<db::trials::Trial>& trials);

}  // namespace tessellane::commands
