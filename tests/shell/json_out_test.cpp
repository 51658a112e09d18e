// What the page receives: the flat session-with-trials body and the error string.

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/json_out.hpp"

namespace tessellane::testing {
namespace {

using db::sessions::Session;
using db::sessions::SessionWithTrials;
using db::trials::Trial;
using nlohmann::ordered_json;

// Sets every field the page reads except protocol_id, completed_at, environment_json, summary_json
// and readiness_json, which the first test expects as null.
Session in_progress() {
    Session s;
    s.id = "0b7c5e0e-3d7a-4a53-9a52-5f0b3f3c1a11";
    s.patient_id = "p";
    s.protocol_snapshot_json = "{}";
    s.test_type = "central_rt";
    s.session_label = "pre";
    s.rng_seed = 42;
    s.started_at = "2024-05-01T10:00:00.000+00:00";
    s.status = "in_progress";
    s.calibration_json = "{}";
    return s;
}

// Session fields in their expected order, with trials last.
const std::vector<std::string> body_keys = {"id",
                                            "patient_id",
                                            "protocol_id",
                                            "protocol_snapshot_json",
                                            "test_type",
                                            "session_label",
                                            "rng_seed",
                                            "started_at",
                                            "completed_at",
                                            "status",
                                            "calibration_json",
                                            "environment_json",
                                            "summary_json",
                                            "readiness_json",
                                            "trials"};

// ordered_json keeps members in the order they were parsed, so this list shows the order in the
// text.
std::vector<std::string> keys_of(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(SessionWithTrialsBody, NoTrialsAndNoOptionalFields) {
    const std::string text = shell::page_json(SessionWithTrials{in_progress(), {}});
    // The exact text: absent optional fields are written as null, and no trials gives an empty
    // array.
    EXPECT_EQ(text, R"({"id":"0b7c5e0e-3d7a-4a53-9a52-5f0b3f3c1a11","patient_id":"p","protocol_id":null,)"
                    R"("protocol_snapshot_json":"{}","test_type":"central_rt","session_label":"pre","rng_seed":42,)"
                    R"("started_at":"2024-05-01T10:00:00.000+00:00","completed_at":null,"status":"in_progress",)"
                    R"("calibration_json":"{}","environment_json":null,"summary_json":null,"readiness_json":null,)"
                    R"("trials":[]})");
}

TEST(SessionWithTrialsBody, TrialsFollowTheSessionFieldsFlat) {
    Session s = in_progress();
    s.protocol_id = "proto";
    s.completed_at = "2024-05-01T10:05:00.000+00:00";
    s.status = "completed";
    s.environment_json = "{\"w\":1}";
    s.summary_json = "{}";
    s.readiness_json = "[]";
    // The first trial fills every field except extra_json; the second differs in a few fields to
    // show nulls inside trials.
    Trial first{.id = 1,
                .session_id = s.id,
                .trial_index = 0,
                .is_catch = false,
                .stim_json = "{}",
                .onset_ts_ms = 250.0,
                .response_key = "space",
                .rt_ms = 312.5,
                .outcome = "hit",
                .frame_drops = 0,
                .extra_json = std::nullopt};
    Trial second = first;
    second.id = 2;
    second.trial_index = 1;
    second.is_catch = true;
    second.rt_ms = std::nullopt;
    second.response_key = std::nullopt;
    second.outcome = "miss";
    // Parsed as ordered_json so that keys_of sees the order of the text.
    const auto body = ordered_json::parse(shell::page_json(SessionWithTrials{s, {first, second}}));
    EXPECT_EQ(keys_of(body), body_keys);
    EXPECT_EQ(body["protocol_id"], "proto");
    EXPECT_EQ(body["readiness_json"], "[]");
    ASSERT_EQ(body["trials"].size(), 2u);
    // onset_ts_ms is written as 250.0, keeping the decimal point of a double.
    EXPECT_EQ(body["trials"][0].dump(),
              R"({"id":1,"session_id":"0b7c5e0e-3d7a-4a53-9a52-5f0b3f3c1a11","trial_index":0,"is_catch":false,)"
              R"("stim_json":"{}","onset_ts_ms":250.0,"response_key":"space","rt_ms":312.5,"outcome":"hit",)"
              R"("frame_drops":0,"extra_json":null})");
    EXPECT_EQ(body["trials"][1]["is_catch"], true);
    EXPECT_EQ(body["trials"][1]["rt_ms"], nullptr);
}

TEST(SessionWithTrialsBody, SeedKeepsEveryDigit) {
    const std::pair<std::int64_t, std::string> seeds[] = {
        {0, "0"},
        {-1, "-1"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {(std::int64_t{1} << 53) + 1, "9007199254740993"},
    };
    for (const auto& [seed, digits] : seeds) {
        Session s = in_progress();
        s.rng_seed = seed;
        const std::string text = shell::page_json(SessionWithTrials{s, {}});
        // Looks for the digits between the neighbouring keys in the raw text, not only after
        // parsing.
        EXPECT_NE(text.find(",\"rng_seed\":" + digits + ",\"started_at\":"), std::string::npos) << text;
        EXPECT_EQ(ordered_json::parse(text)["rng_seed"].get<std::int64_t>(), seed);
    }
}

TEST(SessionWithTrialsBody, StoredTextsReadBackByteForByte) {
    Session s = in_progress();
    // Holds quotes and backslashes that are already escaped, five control characters, another
    // control byte, a slash and a non-ASCII letter.
    s.summary_json = "{\"say\":\"\\\"hi\\\"\",\"path\":\"C:\\\\x\"}\t\n\r\b\f\x01/é";
    const std::string text = shell::page_json(SessionWithTrials{s, {}});
    EXPECT_NE(text.find(R"("summary_json":"{\"say\":\"\\\"hi\\\"\",\"path\":\"C:\\\\x\"}\t\n\r\b\f\u0001/é")"),
              std::string::npos)
        << text;
    // Parsing the text gives back the stored value unchanged.
    EXPECT_EQ(ordered_json::parse(text)["summary_json"].get<std::string>(), *s.summary_json);
}

TEST(PageJson, TextsAndAbsentValues) {
    EXPECT_EQ(shell::page_json(std::string("a \"b\" \\ c")), R"("a \"b\" \\ c")");
    // An empty optional gives null, while an empty string gives "" and not null.
    EXPECT_EQ(shell::page_json(std::optional<std::string>()), "null");
    EXPECT_EQ(shell::page_json(std::optional<std::string>("")), "\"\"");
    EXPECT_EQ(shell::page_json(std::optional<Session>()), "null");
    EXPECT_EQ(shell::page_json(std::vector<Session>{}), "[]");
    // A vector's elements are written with the same text as a single session.
    EXPECT_EQ(shell::page_json(std::vector<Session>{in_progress()}), "[" + shell::page_json(in_progress()) + "]");
    // A path with bytes that are not UTF-8 still gives JSON text.
    EXPECT_EQ(shell::page_json(std::string("/data/\xff.db")), "\"/data/\xEF\xBF\xBD.db\"");
}

TEST(Rejection, AnErrorIsItsDisplayTextAsOneString) {
    // Covers a database error without a message, an embedded quote, an embedded newline and an
    // empty text.
    const Error errors[] = {
        Error::database(19, "CHECK constraint failed: outcome IN (...)"),
        Error::database(5, nullptr),
        Error::io(2),
        Error::not_found("patient a\"b"),
        Error::invalid("line one\nline two"),
        Error::invalid(""),
    };
    for (const auto& error : errors) {
        const nlohmann::json value = shell::rejection(error);
        ASSERT_TRUE(value.is_string()) << value.dump();
        // Each rejection is a plain JSON string holding display(), not an object.
        EXPECT_EQ(value.get<std::string>(), error.display());
    }
    EXPECT_EQ(shell::rejection(Error::not_found("patient a\"b")).dump(), R"("patient a\"b")");
    // The kind of error does not show in the value: invalid and not_found with the same text give
    // equal rejections.
    EXPECT_EQ(shell::rejection(Error::invalid("x")), shell::rejection(Error::not_found("x")));
    // The "io error: " prefix comes from display(), and the invalid byte is replaced as in the
    // path case above.
    EXPECT_EQ(shell::rejection(Error::io_condition("bad \xc3")).dump(), "\"io error: bad \xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace tessellane::testing
