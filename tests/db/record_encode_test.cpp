/*
 * Pins the exact JSON text that json_text writes for patient, protocol, session, trial and
 * session-with-trials records, and the text from append_json_string and append_json_real. Some
 * tests compare whole strings. Others parse the text back with nlohmann::ordered_json, which keeps
 * keys in the order they were written, so keys_of can check that every key appears in the expected
 * order. Stored JSON columns are written as escaped strings, absent optionals and non-finite reals
 * as null, and int64 seeds with all their digits.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/json_text.hpp"
#include "db/record_text.hpp"

namespace tessellane::db {
namespace {

using Keys = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// The written text read back, for its keys and values.
template <class Record>
Json to_json(const Record& record) {
    // Parses with ordered_json so that keys_of sees the written order; plain nlohmann::json would
    // sort the keys.
    return Json::parse(json_text(record));
}

// append_json_string appends to out, including the surrounding quotes, as the expected texts show.
std::string string_text(const std::string& raw) {
    std::string out;
    append_json_string(out, raw);
    return out;
}

Keys keys_of(const Json& object) {
    Keys out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

// All 14 session keys in their written order; optional fields stay present as null rather than
// being dropped.
const Keys session_keys = {"id",           "patient_id",    "protocol_id",      "protocol_snapshot_json",
                           "test_type",    "session_label", "rng_seed",         "started_at",
                           "completed_at", "status",        "calibration_json", "environment_json",
                           "summary_json", "readiness_json"};

sessions::Session in_progress() {
    return sessions::Session{"s1",
                             "p1",
                             std::nullopt,
                             "{}",
                             "central_rt",
                             "pre",
                             0,
                             "2024-05-01T10:00:00+00:00",
                             std::nullopt,
                             "in_progress",
                             "{}",
                             std::nullopt,
                             std::nullopt,
                             std::nullopt};
}

TEST(EncodeRecord, PatientAndProtocolInDeclarationOrder) {
    patients::Patient p{
        "p1", std::nullopt, "Ada", "Lovelace", "1815-12-10", "", true, "2024-01-01 10:00:00", "2024-01-02 11:00:00"};
    EXPECT_EQ(json_text(p),
              R"({"id":"p1","external_id":null,"first_name":"Ada","last_name":"Lovelace","dob":"1815-12-10",)"
              R"("notes":"","archived":true,"created_at":"2024-01-01 10:00:00","updated_at":"2024-01-02 11:00:00"})");

    protocols::Protocol pr{"pr1", "Simple", "central_rt", R"({"trials":20})", false, true, "2024-01-01 10:00:00"};
    // params_json stays a string; it is never embedded as JSON.
    EXPECT_EQ(json_text(pr), R"({"id":"pr1","name":"Simple","test_type":"central_rt","params_json":"{\"trials\":20}",)"
                             R"("is_builtin":false,"archived":true,"created_at":"2024-01-01 10:00:00"})");
}

TEST(EncodeRecord, SessionKeepsEveryKeyAndExactSeeds) {
    EXPECT_EQ(json_text(in_progress()),
              R"({"id":"s1","patient_id":"p1","protocol_id":null,"protocol_snapshot_json":"{}",)"
              R"("test_type":"central_rt","session_label":"pre","rng_seed":0,"started_at":"2024-05-01T10:00:00+00:00",)"
              R"("completed_at":null,"status":"in_progress","calibration_json":"{}","environment_json":null,)"
              R"("summary_json":null,"readiness_json":null})");

    // 2^53+1 = 9007199254740993 cannot be held exactly by a double, so its exact digits show the
    // seed is written as an integer.
    const std::vector<std::pair<std::int64_t, std::string>> seeds = {
        {-1, "-1"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {(std::int64_t{1} << 53) + 1, "9007199254740993"},
    };
    for (const auto& [seed, digits] : seeds) {
        auto s = in_progress();
        s.rng_seed = seed;
        s.completed_at = "2024-05-01T10:05:00+00:00";
        s.summary_json = "{}";
        auto text = json_text(s);
        // Matching up to ,"started_at" checks that the digits are complete, with nothing trailing
        // them.
        EXPECT_NE(text.find(R"("rng_seed":)" + digits + R"(,"started_at")"), std::string::npos) << text;
        EXPECT_EQ(keys_of(to_json(s)), session_keys);
    }
}

// The whole real 250.0 keeps its fraction as "250.0". NaN and both infinities have no JSON form
// and are written as null.
TEST(EncodeRecord, TrialRealsAreShortestAndNonFiniteIsNull) {
    trials::Trial t{42, "s1", 1, false, "{}", 250.0, std::nullopt, 0.1, "hit", 3, std::nullopt};
    EXPECT_EQ(json_text(t),
              R"({"id":42,"session_id":"s1","trial_index":1,"is_catch":false,"stim_json":"{}","onset_ts_ms":250.0,)"
              R"("response_key":null,"rt_ms":0.1,"outcome":"hit","frame_drops":3,"extra_json":null})");

    for (double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        t.onset_ts_ms = odd;
        t.rt_ms = odd;
        auto j = to_json(t);
        EXPECT_TRUE(j["onset_ts_ms"].is_null());
        EXPECT_TRUE(j["rt_ms"].is_null());
    }
    t.id.reset();
    EXPECT_TRUE(to_json(t)["id"].is_null());
}

TEST(EncodeRecord, SessionWithTrialsIsFlat) {
    sessions::SessionWithTrials empty{in_progress(), {}};
    auto text = json_text(empty);
    auto session_text = json_text(in_progress());
    // The trials key sits at the same level as the session's keys: the text equals the session
    // text with its closing brace replaced by ,"trials":[]}.
    EXPECT_EQ(text, session_text.substr(0, session_text.size() - 1) + R"(,"trials":[]})");
    Keys with_trials = session_keys;
    with_trials.push_back("trials");
    EXPECT_EQ(keys_of(to_json(empty)), with_trials);

    trials::Trial first{1, "s1", 0, false, "{}", 1.5, "f", 200.0, "hit", 0, std::nullopt};
    trials::Trial second = first;
    second.id = 2;
    second.trial_index = 1;
    auto two = to_json(sessions::SessionWithTrials{in_progress(), {first, second}});
    ASSERT_EQ(two["trials"].size(), 2u);
    EXPECT_EQ(two["trials"][0], to_json(first));
    EXPECT_EQ(two["trials"][1]["id"], 2);
    EXPECT_EQ(keys_of(two["trials"][0]),
              (Keys{"id", "session_id", "trial_index", "is_catch", "stim_json", "onset_ts_ms", "response_key", "rt_ms",
                    "outcome", "frame_drops", "extra_json"}));
}

TEST(JsonText, EscapesAsThePageExpects) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quote \" backslash \\", R"("quote \" backslash \\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x01\x1f\x0b", 3) + std::string(1, '\0'), R"("\u0001\u001f\u000b\u0000")"},
        {"a/b \x7f \xc3\xa9 \xe2\x82\xac", "\"a/b \x7f \xc3\xa9 \xe2\x82\xac\""},
        // Each broken sequence becomes one U+FFFD.
        {"a\xff"
         "b\xe2\x82",
         "\"a\xef\xbf\xbd"
         "b\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const auto& [raw, text] : cases) {
        EXPECT_EQ(string_text(raw), text);
    }
}

// Numbers as the page has always received them: shortest digits, a fraction or an exponent always.
TEST(JsonText, AwkwardDoublesKeepTheirForm) {
    // 1e-4 is written as "0.0001" but 1e-5 as "1e-05", with a two-digit exponent. 1e15 takes an
    // exponent while 123456789012345.6, of the same order, stays positional. The literal
    // 9007199254740993.0 rounds to the double 9007199254740992, which is why those digits appear.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.1, "0.1"},
        {300.0, "300.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {355.000000000029, "355.000000000029"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {1e15, "1e+15"},
        {123456789012345.6, "123456789012345.6"},
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        // Integers past 2^53, where a double no longer holds every integer.
        {9007199254740993.0, "9.007199254740992e+15"},
        {1152921504606846976.0, "1.152921504606847e+18"},
    };
    for (const auto& [value, text] : cases) {
        std::string out;
        append_json_real(out, value);
        EXPECT_EQ(out, text) << text;
    }
}

TEST(JsonText, StoredJsonTextSurvivesTheRoundTrip) {
    auto s = in_progress();
    // Holds quotes, backslashes, a newline, a tab and a control byte, all of which must come back
    // byte for byte after parsing.
    s.summary_json = "{\"note\":\"say \\\"hi\\\"\",\n\t\"path\":\"C:\\\\x\"}\x01";
    s.environment_json = std::string("bad \xff byte");
    auto text = json_text(sessions::SessionWithTrials{s, {}});
    auto back = nlohmann::json::parse(text);
    EXPECT_EQ(back["summary_json"].get<std::string>(), *s.summary_json);
    EXPECT_EQ(back["environment_json"].get<std::string>(), "bad \xef\xbf\xbd byte");
    // Newlines inside stored strings are escaped, so the whole text stays on one line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace tessellane::db
