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

// A list written record by record as the records arrive, so that none has to be kept.
class ListText {
public:
    explicit ListText(std::string& out) : out_(out) { out_ += '['; }
    template <class Record>
    void add(const Record& record) {
        if (count_++ != 0) out_ += ',';
        append_json(out_, record);
    }
    void close() { out_ += ']'; }

private:
    std::string& out_;
    std::size_t count_ = 0;
};

template <class Record>
void append_json(std::string& out, const std::vector<Record>& records) {
    ListText list(out);
    for (const auto& record : records) list.add(record);
    list.close();
}

// The flat session-with-trials text in its two halves, with the trials' list between them.
void open_session_with_trials(std::string& out, const sessions::Session& s);
void close_session_with_trials(std::string& out);

// A guess at the size of a record's text a little above the usual, so that a long list's text
// is allocated once instead of growing through every size on its way.
std::size_t text_size_hint(const patients::Patient& p);
std::size_t text_size_hint(const protocols::Protocol& p);
std::size_t text_size_hint(const sessions::Session& s);
std::size_t text_size_hint(const trials::Trial& t);
std::size_t text_size_hint(const sessions::SessionWithTrials& s);

template <class Record>
std::size_t text_size_hint(const std::vector<Record>& records) {
    std::size_t size = 2;
    for (const auto& r : records) size += text_size_hint(r) + 1;
    return size;
}

// One record or list as a text of its own.
template <class Value>
std::string json_text(const Value& value) {
    std::string out;
    out.reserve(text_size_hint(value));
    append_json(out, value);
    return out;
}

}  // namespace tessellane::db
