// The text writer against the former tree encoder, on generated records: the page must receive
// the same bytes (key order, escapes, numbers, null, the repair of invalid UTF-8).

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/record_text.hpp"
#include "db/tree_encoder.hpp"

namespace tessellane::db {
namespace {

// Seeded mt19937, so every run builds the same records and a reported round number reproduces a
// failure.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    // Uniform in [0, n-1]; n must be at least 1.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool coin() { return below(2) == 0; }

    // Plain text most of the time, else a mix of escapes, controls, UTF-8 and broken sequences.
    std::string text() {
        // Pieces are joined in random order, so a cut sequence may meet bytes from its neighbour,
        // giving combinations that no single piece holds.
        static const std::vector<std::string> pieces = {
            "a", "Z", " ", "0", "/", "\"", "\\", "\b", "\t", "\n", "\f", "\r", std::string(1, '\0'), "\x01", "\x1f",
            "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xed\x9f\xbf", "\xef\xbf\xbd",
            // broken: lone continuation, overlong, surrogate, cut sequences, out of range
            "\x80", "\xbf", "\xc0\xaf", "\xc1\xbf", "\xed\xa0\x80", "\xe2\x82", "\xf0\x9f\x98", "\xf4\x90\x80\x80",
            "\xf5", "\xff", "\xfe", "{\"k\":[1,2.5,\"x\"]}"};
        std::string out;
        // One time in four the text is built from 0 to 23 pieces; otherwise it is 0 to 39
        // lowercase letters. Either way it can be empty.
        if (below(4) == 0) {
            const std::size_t n = below(24);
            for (std::size_t i = 0; i < n; ++i) out += pieces[below(pieces.size())];
        } else {
            const std::size_t n = below(40);
            for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('a' + below(26));
        }
        return out;
    }
    std::optional<std::string> maybe_text() { return coin() ? std::optional<std::string>(text()) : std::nullopt; }

    std::int64_t integer() {
        static const std::vector<std::int64_t> edges = {0, -1, 1, INT64_MIN, INT64_MAX, (std::int64_t{1} << 53) + 1};
        if (below(4) == 0) return edges[below(edges.size())];
        return static_cast<std::int64_t>(random_() << 32 | random_());
    }

    // Typical times, whole values, tiny and huge values, and any bit pattern (NaN and infinity too).
    double real() {
        // Five equally likely kinds: quarter steps up to 99999/4 = 24999.75, whole numbers below
        // 2000, uniform reals within ±1e6, listed edge values, and raw bit patterns.
        switch (below(5)) {
            case 0:
                return static_cast<double>(below(100000)) / 4.0;
            case 1:
                return static_cast<double>(below(2000));
            case 2:
                return std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
            case 3: {
                static const std::vector<double> edges = {0.0,
                                                          -0.0,
                                                          1e-7,
                                                          1e15,
                                                          1e16,
                                                          1e21,
                                                          1e300,
                                                          5e-324,
                                                          2.2250738585072014e-308,
                                                          1.7976931348623157e308,
                                                          0.1,
                                                          1.0 / 3.0,
                                                          -250.125};
                return edges[below(edges.size())];
            }
            default:
                // Reinterprets 64 random bits, so NaNs, infinities and subnormals all occur.
                return std::bit_cast<double>(static_cast<std::uint64_t>(random_()) << 32 | random_());
        }
    }
    std::optional<double> maybe_real() { return coin() ? std::optional<double>(real()) : std::nullopt; }

    patients::Patient patient() {
        // Values are given in aggregate order; each maybe_ helper leaves its optional absent half
        // the time.
        return {text(), maybe_text(), text(), text(), maybe_text(), text(), coin(), text(), text()};
    }
    protocols::Protocol protocol() { return {text(), text(), text(), text(), coin(), coin(), text()}; }
    sessions::Session session() {
        return {text(), text(),       maybe_text(), text(), text(),       text(),       integer(),
                text(), maybe_text(), text(),       text(), maybe_text(), maybe_text(), maybe_text()};
    }
    trials::Trial trial() {
        return {coin() ? std::optional<std::int64_t>(integer()) : std::nullopt,
                text(),
                integer(),
                coin(),
                text(),
                maybe_real(),
                maybe_text(),
                maybe_real(),
                text(),
                integer(),
                maybe_text()};
    }
    sessions::SessionWithTrials session_with_trials() {
        sessions::SessionWithTrials out{session(), {}};
        // Adds zero to five trials.
        for (std::size_t i = below(6); i > 0; --i) out.trials.push_back(trial());
        return out;
    }

private:
    std::mt19937 random_;
};

// Builds the expected text for a list: each record goes through reference::to_json into one array,
// which reference::tree_text writes once.
template <class Record>
std::string tree_list_text(const std::vector<Record>& records) {
    reference::Json array = reference::Json::array();
    for (const auto& r : records) array.push_back(reference::to_json(r));
    return reference::tree_text(array);
}

TEST(RecordTextDifferential, EveryGeneratedRecordIsWrittenAsTheTreeEncoderWroteIt) {
    Generator make(20261216);
    // Each round checks all five record kinds. A failing ASSERT stops the test, and the message
    // names the kind and the round.
    for (int round = 0; round < 3000; ++round) {
        const auto p = make.patient();
        ASSERT_EQ(json_text(p), reference::tree_text(reference::to_json(p))) << "patient, round " << round;
        const auto pr = make.protocol();
        ASSERT_EQ(json_text(pr), reference::tree_text(reference::to_json(pr))) << "protocol, round " << round;
        const auto s = make.session();
        ASSERT_EQ(json_text(s), reference::tree_text(reference::to_json(s))) << "session, round " << round;
        const auto t = make.trial();
        ASSERT_EQ(json_text(t), reference::tree_text(reference::to_json(t))) << "trial, round " << round;
        const auto st = make.session_with_trials();
        ASSERT_EQ(json_text(st), reference::tree_text(reference::to_json(st))) << "with trials, round " << round;
    }
}

TEST(RecordTextDifferential, ListsAreWrittenAsTheTreeEncoderWroteThem) {
    Generator make(7);
    // A count of 0 covers the empty list, 1 a list without separators, and 2 and 17 the separators
    // between records.
    for (std::size_t count : {0u, 1u, 2u, 17u}) {
        std::vector<patients::Patient> patients;
        std::vector<protocols::Protocol> protocols;
        std::vector<sessions::Session> sessions;
        for (std::size_t i = 0; i < count; ++i) {
            patients.push_back(make.patient());
            protocols.push_back(make.protocol());
            sessions.push_back(make.session());
        }
        EXPECT_EQ(json_text(patients), tree_list_text(patients)) << count;
        EXPECT_EQ(json_text(protocols), tree_list_text(protocols)) << count;
        EXPECT_EQ(json_text(sessions), tree_list_text(sessions)) << count;
    }
}

}  // namespace
}  // namespace tessellane::db
