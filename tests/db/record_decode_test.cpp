/*
 * Checks the JSON decoders for the input records against exact outcomes. Each case pairs a JSON
 * text with either the record it must yield or the exact message its refusal must display. The
 * check helper parses each text with nlohmann::json, runs the decoder and compares the result's
 * value or error().display(). Records decode either from objects keyed by field name, with unknown
 * keys ignored, or from positional arrays of exact length. Refusal messages name the kind found
 * and the kind expected. Further tests cover the scalar decoders, describe_json_value for every
 * JSON kind, and that a binary value decodes exactly as the byte array it holds.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/record_json.hpp"

namespace tessellane::db {
namespace {

using patients::PatientInput;
using protocols::ProtocolInput;
using sessions::SessionInput;
using trials::Trial;

// Either the record the text decodes to, or the exact message of its refusal.
template <class R>
struct Case {
    std::string json;
    // Present when the text must decode to this record; when it is empty the case must fail with
    // exactly message.
    std::optional<R> value;
    std::string message;
};

// SCOPED_TRACE tags every failure in an iteration with its input text. A failing ASSERT returns
// from check, so the later cases in the same list are skipped.
template <class R, class Decoder>
void check(const std::vector<Case<R>>& cases, Decoder decode) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto result = decode(nlohmann::json::parse(c.json));
        if (c.value) {
            // On an unexpected refusal the decoder's own message is streamed, so the failure shows
            // why decoding failed.
            ASSERT_TRUE(result) << result.error().display();
            EXPECT_EQ(*result, *c.value);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().display(), c.message);
        }
    }
}

TEST(DecodeRecord, PatientInput) {
    const PatientInput bare{std::nullopt, "Ada", "Lovelace", std::nullopt, ""};
    const PatientInput full{"E-1", "Ada", "Lovelace", "1815-12-10", "notes"};
    // Absent or null external_id and dob become nullopt, and absent notes becomes "", but an
    // explicit null notes is refused. Arrays must hold all five fields in order, optional ones
    // included, so [null,"Ada","Lovelace"] fails on length. Elements are decoded in order and a
    // bad one is reported before the length is checked: [null,1] fails on the integer 1, not on
    // having 2 elements. Too many elements give the "fewer elements" message instead.
    const std::vector<Case<PatientInput>> cases = {
        {R"({"first_name":"Ada","last_name":"Lovelace"})", bare, ""},
        {R"({"external_id":"E-1","first_name":"Ada","last_name":"Lovelace","dob":"1815-12-10","notes":"notes"})", full,
         ""},
        {R"({"external_id":null,"first_name":"Ada","last_name":"Lovelace","dob":null})", bare, ""},
        // Unknown keys are ignored whatever they hold; field names are case-sensitive.
        {R"({"First_Name":"X","first_name":"Ada","last_name":"Lovelace","extra":{"deep":[1,null]}})", bare, ""},
        {R"({"First_Name":"Ada","last_name":"Lovelace"})", std::nullopt, "missing field `first_name`"},
        {R"({"first_name":"Ada"})", std::nullopt, "missing field `last_name`"},
        {R"({})", std::nullopt, "missing field `first_name`"},
        {R"({"first_name":"Ada","last_name":"Lovelace","notes":null})", std::nullopt,
         "invalid type: null, expected a string"},
        {R"({"first_name":"Ada","last_name":"Lovelace","external_id":true})", std::nullopt,
         "invalid type: boolean `true`, expected a string"},
        // A present value of the wrong type is reported before a missing field.
        {R"({"last_name":5})", std::nullopt, "invalid type: integer `5`, expected a string"},
        {R"([null,"Ada","Lovelace",null])", bare, ""},
        {R"(["E-1","Ada","Lovelace","1815-12-10","notes"])", full, ""},
        {R"([null,"Ada","Lovelace"])", std::nullopt, "invalid length 3, expected struct PatientInput with 5 elements"},
        {R"([])", std::nullopt, "invalid length 0, expected struct PatientInput with 5 elements"},
        {R"([null,"Ada","Lovelace",null,"notes",1])", std::nullopt,
         "invalid length 6, expected fewer elements in array"},
        {R"([null,1])", std::nullopt, "invalid type: integer `1`, expected a string"},
        {R"([null,"Ada","Lovelace",null,null])", std::nullopt, "invalid type: null, expected a string"},
        {R"("Ada")", std::nullopt, R"(invalid type: string "Ada", expected struct PatientInput)"},
        {R"(null)", std::nullopt, "invalid type: null, expected struct PatientInput"},
        {R"(false)", std::nullopt, "invalid type: boolean `false`, expected struct PatientInput"},
    };
    // The decoder is passed as a plain function, and the Decoder template parameter accepts it
    // directly.
    check(cases, decode_patient_input);
}

TEST(DecodeRecord, ProtocolInput) {
    const ProtocolInput p{"Simple", "central_rt", R"({"n":1})"};
    // The unknown "id" key is ignored. params_json must be JSON text held in a string; a nested
    // object is refused as "map" and a nested array as "sequence". When a string is quoted in a
    // message, its quote and backslash are escaped again, as in the quoted-name case.
    const std::vector<Case<ProtocolInput>> cases = {
        {R"({"name":"Simple","test_type":"central_rt","params_json":"{\"n\":1}","id":7})", p, ""},
        {R"(["Simple","central_rt","{\"n\":1}"])", p, ""},
        {R"({"name":"Simple","test_type":"central_rt"})", std::nullopt, "missing field `params_json`"},
        {R"({"name":null,"test_type":"central_rt","params_json":"{}"})", std::nullopt,
         "invalid type: null, expected a string"},
        {R"({"name":"Simple","test_type":"central_rt","params_json":{"n":1}})", std::nullopt,
         "invalid type: map, expected a string"},
        {R"(["Simple","central_rt"])", std::nullopt, "invalid length 2, expected struct ProtocolInput with 3 elements"},
        {R"(["Simple","central_rt","{}","x"])", std::nullopt, "invalid length 4, expected fewer elements in array"},
        {R"(["Simple",["central_rt"],"{}"])", std::nullopt, "invalid type: sequence, expected a string"},
        {R"("a \"quoted\" \\ name")", std::nullopt,
         R"(invalid type: string "a \"quoted\" \\ name", expected struct ProtocolInput)"},
        {R"(1.5)", std::nullopt, "invalid type: floating point `1.5`, expected struct ProtocolInput"},
    };
    check(cases, decode_protocol_input);
}

TEST(DecodeRecord, SessionInput) {
    // Builds the record that every object(...) text decodes to, given only the seed.
    auto with_seed = [](std::int64_t seed) {
        return SessionInput{"p1", "pr1", "{}", "central_rt", "pre", seed, "{}", "{\"e\":1}", "{\"r\":1}"};
    };
    // Splices the seed's raw JSON text into an otherwise fixed object, so each case varies only
    // rng_seed.
    auto object = [](const std::string& seed) {
        return R"({"patient_id":"p1","protocol_id":"pr1","protocol_snapshot_json":"{}","test_type":"central_rt",)"
               R"("session_label":"pre","rng_seed":)" +
               seed + R"(,"calibration_json":"{}","environment_json":"{\"e\":1}","readiness_json":"{\"r\":1}"})";
    };
    // protocol_id, environment_json and readiness_json are optional, while session_label is
    // required even though the seed is negative.
    const SessionInput minimal{"p1", std::nullopt, "{}", "t", "post", -3, "{}", std::nullopt, std::nullopt};
    // rng_seed must be a JSON integer that fits i64. 42.0 and 4.2e1 are refused as floating point
    // although they are whole. 2^63 and 2^64-1 parse as unsigned integers and are refused as
    // "invalid value". -2^63-1 fits neither int64 nor uint64, so nlohmann parses it as a double
    // and it is reported as floating point -9223372036854776000. In the shifted six-element array,
    // position 4 (session_label) holds -3, so a type error is reported rather than the length.
    const std::vector<Case<SessionInput>> cases = {
        {object("42"), with_seed(42), ""},
        {object("9223372036854775807"), with_seed(INT64_MAX), ""},
        {object("-9223372036854775808"), with_seed(INT64_MIN), ""},
        {object("42.0"), std::nullopt, "invalid type: floating point `42`, expected i64"},
        {object("4.2e1"), std::nullopt, "invalid type: floating point `42`, expected i64"},
        {object("9223372036854775808"), std::nullopt, "invalid value: integer `9223372036854775808`, expected i64"},
        {object("18446744073709551615"), std::nullopt, "invalid value: integer `18446744073709551615`, expected i64"},
        {object("-9223372036854775809"), std::nullopt,
         "invalid type: floating point `-9223372036854776000`, expected i64"},
        {object("\"42\""), std::nullopt, R"(invalid type: string "42", expected i64)"},
        {object("null"), std::nullopt, "invalid type: null, expected i64"},
        {R"({"patient_id":"p1","protocol_snapshot_json":"{}","test_type":"t","session_label":"post",)"
         R"("rng_seed":-3,"calibration_json":"{}"})",
         minimal, ""},
        {R"({"patient_id":"p1","protocol_snapshot_json":"{}","test_type":"t","rng_seed":-3,"calibration_json":"{}"})",
         std::nullopt, "missing field `session_label`"},
        {R"({"rng_seed":1.0})", std::nullopt, "invalid type: floating point `1`, expected i64"},
        {R"(["p1",null,"{}","t","post",-3,"{}",null,null])", minimal, ""},
        {R"(["p1",null,"{}","t","post",-3,"{}",null])", std::nullopt,
         "invalid length 8, expected struct SessionInput with 9 elements"},
        {R"(["p1","{}","t","post",-3,"{}"])", std::nullopt, "invalid type: integer `-3`, expected a string"},
        {R"(["p1",null,"{}","t","post",-3,"{}",null,null,null])", std::nullopt,
         "invalid length 10, expected fewer elements in array"},
        {R"(7)", std::nullopt, "invalid type: integer `7`, expected struct SessionInput"},
    };
    check(cases, decode_session_input);
}

// The fields run in declaration order: id, session_id, trial_index, is_catch, stim_json,
// onset_ts_ms, response_key, rt_ms, outcome, frame_drops, extra_json.
Trial sample_trial() { return Trial{std::nullopt, "s1", 3, true, "{}", 250.0, "f", 312.5, "hit", 0, std::nullopt}; }

TEST(DecodeRecord, Trial) {
    auto object = [](const std::string& extra) {
        return R"({"session_id":"s1","trial_index":3,"is_catch":true,"stim_json":"{}","onset_ts_ms":250,)"
               R"("response_key":"f","rt_ms":312.5,"outcome":"hit","frame_drops":0)" +
               extra + "}";
    };
    // Gives id the value 9, so the object with "id":9 and the array starting with 9 must both
    // decode to it.
    Trial with_id = sample_trial();
    with_id.id = 9;
    // A trial with every optional field absent; only the required ones are set.
    Trial bare{std::nullopt, "s1", 0, false, "{}", std::nullopt, std::nullopt, std::nullopt, "miss", 2, std::nullopt};
    // is_catch accepts only booleans, so 0 and null are refused. frame_drops given as 1e3 is a
    // floating point value and is refused. onset_ts_ms accepts the integer 250 as f64 but refuses
    // the string "250". The array form needs all 11 positions, with id first.
    const std::vector<Case<Trial>> cases = {
        {object(""), sample_trial(), ""},
        {object(R"(,"id":9,"unknown":[1,2])"), with_id, ""},
        {object(R"(,"id":null,"extra_json":null)"), sample_trial(), ""},
        {R"({"session_id":"s1","trial_index":0,"is_catch":false,"stim_json":"{}","outcome":"miss","frame_drops":2})",
         bare, ""},
        {R"({"session_id":"s1","trial_index":0,"is_catch":0,"stim_json":"{}","outcome":"miss","frame_drops":2})",
         std::nullopt, "invalid type: integer `0`, expected a boolean"},
        {R"({"session_id":"s1","trial_index":0,"is_catch":false,"stim_json":"{}","outcome":"miss","frame_drops":1e3})",
         std::nullopt, "invalid type: floating point `1000`, expected i64"},
        {R"({"session_id":"s1","trial_index":0,"is_catch":false,"stim_json":"{}","onset_ts_ms":"250",)"
         R"("outcome":"miss","frame_drops":2})",
         std::nullopt, R"(invalid type: string "250", expected f64)"},
        {R"({"session_id":"s1","trial_index":0,"is_catch":false,"stim_json":"{}","frame_drops":2})", std::nullopt,
         "missing field `outcome`"},
        {R"({"session_id":"s1","trial_index":0,"is_catch":null,"stim_json":"{}","outcome":"miss","frame_drops":2})",
         std::nullopt, "invalid type: null, expected a boolean"},
        {R"([9,"s1",3,true,"{}",250,"f",312.5,"hit",0,null])", with_id, ""},
        {R"([null,"s1",3,true,"{}",250,"f",312.5,"hit",0])", std::nullopt,
         "invalid length 10, expected struct Trial with 11 elements"},
        {R"([null,"s1",3,true,"{}",250,"f",312.5,"hit",0,null,null])", std::nullopt,
         "invalid length 12, expected fewer elements in array"},
        {R"(true)", std::nullopt, "invalid type: boolean `true`, expected struct Trial"},
    };
    check(cases, decode_trial);
}

// decode_trials requires a JSON array, so an object with key "0" is refused as a map. It decodes
// each element as a Trial and reports the first failing element's message with no index. An empty
// array gives an empty vector.
TEST(DecodeRecord, TrialsArgument) {
    const std::string good = R"({"session_id":"s1","trial_index":3,"is_catch":true,"stim_json":"{}",)"
                             R"("onset_ts_ms":250,"response_key":"f","rt_ms":312.5,"outcome":"hit","frame_drops":0})";
    auto two = decode_trials(nlohmann::json::parse("[" + good + "," + good + "]"));
    ASSERT_TRUE(two) << two.error().display();
    EXPECT_EQ(*two, (std::vector<Trial>{sample_trial(), sample_trial()}));

    auto none = decode_trials(nlohmann::json::parse("[]"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"({"0":{}})", "invalid type: map, expected a sequence"},
        {R"(null)", "invalid type: null, expected a sequence"},
        {"[" + good + R"(,{"session_id":"s1"}])", "missing field `trial_index`"},
        {"[" + good + ",5]", "invalid type: integer `5`, expected struct Trial"},
    };
    for (const auto& [json, message] : refused) {
        SCOPED_TRACE(json);
        auto result = decode_trials(nlohmann::json::parse(json));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().display(), message);
    }
}

// Decoders never coerce across kinds: the string "true" is not a boolean, and 0.5 is not a boolean
// either. Null means absent only for the optional string, and the empty string is a present value.
TEST(DecodeValue, StringsAndFlagsTakeOnlyTheirKind) {
    using nlohmann::json;
    EXPECT_EQ(decode_optional_string(nullptr).value(), std::nullopt);
    EXPECT_EQ(decode_optional_string("").value(), std::optional<std::string>(""));
    EXPECT_EQ(decode_optional_string(false).error().display(), "invalid type: boolean `false`, expected a string");
    EXPECT_EQ(decode_string("").value(), "");
    EXPECT_EQ(decode_string(json::array()).error().display(), "invalid type: sequence, expected a string");
    EXPECT_EQ(decode_boolean(json::parse("0.5")).error().display(),
              "invalid type: floating point `0.5`, expected a boolean");
    EXPECT_EQ(decode_boolean("true").error().display(), "invalid type: string \"true\", expected a boolean");
}

TEST(DescribeJsonValue, EveryKind) {
    // Scalars are named with their value. Integers are written in decimal, including unsigned ones
    // beyond int64. Reals use shortest round-trip digits written out positionally, so 1e300
    // becomes a 1 and 300 zeros, 5e-324 gets 323 zeros after the point, and the largest double
    // gives 17 digits plus 292 zeros. -0.0 keeps its sign. Arrays and objects are named only by
    // kind.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"-1", "integer `-1`"},
        {"1", "integer `1`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"1.5", "floating point `1.5`"},
        {"42.0", "floating point `42`"},
        {"0.1", "floating point `0.1`"},
        // Shortest round-trip digits, written out in full: no exponent, no trailing ".0".
        {"1.0", "floating point `1`"},
        {"1e3", "floating point `1000`"},
        {"-0.0", "floating point `-0`"},
        {"1e-7", "floating point `0.0000001`"},
        {"1e15", "floating point `1000000000000000`"},
        {"-1.25e-3", "floating point `-0.00125`"},
        {"123.456e2", "floating point `12345.6`"},
        {"1e300", "floating point `1" + std::string(300, '0') + "`"},
        {"5e-324", "floating point `0." + std::string(323, '0') + "5`"},
        {"1.7976931348623157e308", "floating point `17976931348623157" + std::string(292, '0') + "`"},
        {R"("a\"b\\c")", R"(string "a\"b\\c")"},
        {R"("")", R"(string "")"},
        {"[1]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& [json, description] : cases) {
        EXPECT_EQ(describe_json_value(nlohmann::json::parse(json)), description) << json;
    }
}

// A posted call holds a top-level array of bytes as binary: every decoder must read it as the
// integer array it was sent as, with the same value or the same message.
TEST(DecodeValue, ABinaryDecodesAsTheIntegerArrayItHolds) {
    using nlohmann::json;
    // A success collapses to "decoded", so these decoders are compared only by their messages; the
    // integers entry also compares decoded values.
    auto outcome = [](const auto& result) { return result ? std::string("decoded") : result.error().display(); };
    // Decodes a sequence of integers and lists each one, so a binary value must yield the same
    // numbers as the array, not just the same success.
    auto integers = [](const json& value) -> std::string {
        auto result = decode_sequence(value, decode_integer);
        if (!result) return result.error().display();
        std::string text;
        for (auto n : *result) text += std::to_string(n) + ",";
        return text;
    };
    const std::vector<std::pair<std::string, std::function<std::string(const json&)>>> decoders = {
        {"string", [&](const json& v) { return outcome(decode_string(v)); }},
        {"optional string", [&](const json& v) { return outcome(decode_optional_string(v)); }},
        {"boolean", [&](const json& v) { return outcome(decode_boolean(v)); }},
        {"integer", [&](const json& v) { return outcome(decode_integer(v)); }},
        {"optional real", [&](const json& v) { return outcome(decode_optional_real(v)); }},
        {"patient input", [&](const json& v) { return outcome(decode_patient_input(v)); }},
        {"protocol input", [&](const json& v) { return outcome(decode_protocol_input(v)); }},
        {"session input", [&](const json& v) { return outcome(decode_session_input(v)); }},
        {"trials", [&](const json& v) { return outcome(decode_trials(v)); }},
        {"integers", integers},
    };
    // Byte arrays with one element, the values 0 and 255, and a 300-element array.
    const std::vector<std::vector<std::uint8_t>> arrays = {
        {0}, {1, 2}, {255, 0, 7}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}, std::vector<std::uint8_t>(300, 42)};
    for (const auto& bytes : arrays) {
        // A vector of uint8_t converts to a JSON array of numbers, while json::binary keeps the
        // same bytes as a binary value. The ASSERT confirms the two really differ in kind before
        // they are compared.
        const json as_sent(bytes);
        const json held = json::binary(bytes);
        ASSERT_TRUE(as_sent.is_array() && held.is_binary());
        EXPECT_EQ(describe_json_value(held), "sequence");
        for (const auto& [name, decode] : decoders) {
            EXPECT_EQ(decode(held), decode(as_sent)) << name << " of " << as_sent.dump();
        }
    }
}

}  // namespace
}  // namespace tessellane::db
