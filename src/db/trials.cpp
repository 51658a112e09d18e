#include "db/trials.hpp"

namespace tessellane::db::trials {

Status read_row(const Row& row, Trial& t) {
    TESSELLANE_ASSIGN(t.id, row.optional_integer("id"));
    TESSELLANE_CHECK(row.text_into("session_id", t.session_id));
    TESSELLANE_ASSIGN(t.trial_index, row.integer("trial_index"));
    TESSELLANE_ASSIGN(t.is_catch, row.flag("is_catch"));
    TESSELLANE_CHECK(row.text_into("stim_json", t.stim_json));
    TESSELLANE_ASSIGN(t.onset_ts_ms, row.optional_real("onset_ts_ms"));
    TESSELLANE_CHECK(row.optional_text_into("response_key", t.response_key));
    TESSELLANE_ASSIGN(t.rt_ms, row.optional_real("rt_ms"));
    TESSELLANE_CHECK(row.text_into("outcome", t.outcome));
    TESSELLANE_ASSIGN(t.frame_drops, row.integer("frame_drops"));
    TESSELLANE_CHECK(row.optional_text_into("extra_json", t.extra_json));
    return {};
}

Result<Trial> from_row(const Row& row) {
    Trial t;
    TESSELLANE_CHECK(read_row(row, t));
    return t;
}

}  // namespace tessellane::db::trials
