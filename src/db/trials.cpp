#include "db/trials.hpp"

namespace tessellane::db::trials {

Result<Trial> from_row(const Row& row) {
    Trial t;
    TESSELLANE_ASSIGN(t.id, row.optional_integer("id"));
    TESSELLANE_ASSIGN(t.session_id, row.text("session_id"));
    TESSELLANE_ASSIGN(t.trial_index, row.integer("trial_index"));
    TESSELLANE_ASSIGN(t.is_catch, row.flag("is_catch"));
    TESSELLANE_ASSIGN(t.stim_json, row.text("stim_json"));
    TESSELLANE_ASSIGN(t.onset_ts_ms, row.optional_real("onset_ts_ms"));
    TESSELLANE_ASSIGN(t.response_key, row.optional_text("response_key"));
    TESSELLANE_ASSIGN(t.rt_ms, row.optional_real("rt_ms"));
    TESSELLANE_ASSIGN(t.outcome, row.text("outcome"));
    TESSELLANE_ASSIGN(t.frame_drops, row.integer("frame_drops"));
    TESSELLANE_ASSIGN(t.extra_json, row.optional_text("extra_json"));
    return t;
}

}  // namespace tessellane::db::trials
