/*
 * Maps a result row onto a Trial in the field order declared in trials.hpp.
 */
#include "db/trials.hpp"

#include "db/row_fields.hpp"

namespace tessellane::db::trials {

Status read_row(const Row& row, Trial& t) { return read_fields(row, t, fields); }

Result<Trial> from_row(const Row& row) { return read_record<Trial>(row, fields); }

}  // namespace tessellane::db::trials
