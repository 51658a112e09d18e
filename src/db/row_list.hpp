#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "db/answer_text.hpp"
#include "db/row_text.hpp"

namespace tessellane::db {

// A list of rows' texts written as the rows are read, keeping no records,
// into a text sized once from the number of rows expected and the first row's text.
class RowList {
public:
    RowList(std::string& out, RowText row_text) : out_(out), row_text_(std::move(row_text)) { out_ += '['; }
    void expect(std::int64_t rows) { expected_ = rows; }
    Status add(sqlite3_stmt* row) {
        if (written_ != 0) out_ += ',';
        const std::size_t start = out_.size();
        TESSELLANE_CHECK(row_text_.append(out_, row));
        if (written_++ == 0 && expected_ > 1) {
            reserve_answer(out_, out_.size() + room_for_rows(out_.size() - start + 1, expected_));
        }
        return {};
    }
    void close() { out_ += ']'; }

private:
    std::string& out_;
    RowText row_text_;
    std::int64_t expected_ = 0;
    std::size_t written_ = 0;
};

}  // namespace tessellane::db
