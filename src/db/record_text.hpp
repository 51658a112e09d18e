#pragma once

// The records' JSON text for the page, written straight from the records: every key in field
// order, an absent optional value as null, `_json` fields as JSON strings of the stored text.

#include <string>
#include <vector>

#include "db/patients.hpp"
#include "db/protocols.hpp"
#include "db/sessions.hpp"
#include "db/trials.hpp"

namespace tessellane::db {

void append_json(std::string& out, const patients::Patient& p);
void append_json(std::string& out, const protocols::Protocol& p);
void append_json(std::string& out, const sessions::Session& s);
void append_json(std::string& out, const trials::Trial& t);
// Flat: the session's fourteen keys, then "trials".
void append_json(std::string& out, const sessions::SessionWithTrials& s);

template <class Record>
void append_json(std::string& out, const std::vector<Record>& records) {
    out += '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i != 0) out += ',';
        append_json(out, records[i]);
    }
    out += ']';
}

// One record or list as a text of its own.
template <class Value>
std::string json_text(const Value& value) {
    std::string out;
    append_json(out, value);
    return out;
}

}  // namespace tessellane::db
