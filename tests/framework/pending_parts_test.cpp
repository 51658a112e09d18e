/*
 * Tests parse_call_part, which splits a call address into the command address and a call name,
 * part and count taken from its query. Also tests PendingParts, which joins the parts of a split
 * call into one body. Parts are kept per window, document number and call name, and must arrive in
 * order with the same command and count as the first; the last part returns the joined text. A
 * wrong part, another document, an expired call, drop_stale or the byte cap drops what was kept,
 * and size() counts the bytes held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/pending_parts.hpp"

namespace tessellane::framework {
namespace {

using Clock = PendingParts::Clock;
using namespace std::chrono_literals;
using Added = std::expected<std::optional<std::string>, std::string>;

// The refusal as the page reads it.
Added text_of(Result<std::optional<std::string>> added) {
    // Replaces the error with its display() text, so refusals compare as the strings the page
    // would see.
    if (!added) return std::unexpected(added.error().display());
    return std::move(*added);
}

const std::string cmd = "ipc://localhost/call/save_binary_file";

// Builds part k of n of a call named c1, unless another name is given.
CallPart part(std::size_t k, std::size_t n, std::string call = "c1") { return CallPart{std::move(call), k, n}; }

TEST(CallPartAddress, NamesThePartOrTheWholeCall) {
    // Without a query the address stands for the whole call, counted as one part (of is 1).
    auto whole = parse_call_part(cmd);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->first, cmd);
    EXPECT_EQ(whole->second.of, 1u);
    // The address part is a view into the address given.
    const std::string address = cmd + "?call=ab-C_9&part=2&of=3";
    auto second = parse_call_part(address);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->first, cmd);
    EXPECT_EQ(second->second.call, "ab-C_9");
    EXPECT_EQ(second->second.part, 2u);
    EXPECT_EQ(second->second.of, 3u);
    // The refused queries are: empty; an empty call name; a slash in the name; part 0 or a part
    // above of; a leading zero or a sign; a trailing or extra parameter; keys out of order; no
    // count; a count of a million; text after the count. Each gives the same error.
    for (const char* query :
         {"?", "?call=&part=1&of=1", "?call=a/b&part=1&of=2", "?call=a&part=0&of=2", "?call=a&part=3&of=2",
          "?call=a&part=01&of=2", "?call=a&part=-1&of=2", "?call=a&part=1&of=2&", "?call=a&part=1&of=2&x=1",
          "?part=1&of=2&call=a", "?call=a&part=1", "?call=a&part=1&of=1000000", "?call=a&part=1&of=2x"}) {
        auto parsed = parse_call_part(cmd + query);
        ASSERT_FALSE(parsed) << query;
        EXPECT_EQ(parsed.error().display(), "no such call address") << query;
    }
    EXPECT_FALSE(parse_call_part(cmd + "?call=" + std::string(65, 'a') + "&part=1&of=2"));
}

TEST(PendingParts, PartsInOrderGiveTheWholeBodyOnceTheLastIsIn) {
    PendingParts store;
    const Clock::time_point now{};
    EXPECT_EQ(text_of(store.add("main", 1, cmd, part(1, 3), "{\"a\":", now)), Added(std::nullopt));
    // Another call, window or document does not mix with this one.
    EXPECT_EQ(text_of(store.add("main", 1, cmd, part(1, 2, "c2"), "[1,", now)), Added(std::nullopt));
    EXPECT_EQ(text_of(store.add("other", 1, cmd, part(1, 2), "x", now)), Added(std::nullopt));
    EXPECT_EQ(text_of(store.add("main", 1, cmd, part(2, 3), "[1,2", now)), Added(std::nullopt));
    EXPECT_EQ(text_of(store.add("main", 1, cmd, part(3, 3), "]}", now)), Added("{\"a\":[1,2]}"));
    EXPECT_EQ(text_of(store.add("main", 1, cmd, part(2, 2, "c2"), "2]", now)), Added("[1,2]"));
    // size() counts bytes: only the other window's one-byte part is still held.
    EXPECT_EQ(store.size(), 1u);
    // One part is the whole call; nothing is kept.
    EXPECT_EQ(text_of(store.add("main", 1, cmd, part(1, 1), "{}", now)), Added("{}"));
    EXPECT_EQ(store.size(), 1u);
}

TEST(PendingParts, APartOutOfOrderOrMissingDropsTheCall) {
    struct Case {
        const char* what;
        std::vector<CallPart> before;
        CallPart refused;
        std::string text;
    };
    // A refusal says nothing was done when no call had begun, and that the call was dropped when
    // parts were already kept; each refusal names the part that was due.
    const std::vector<Case> cases = {
        {"no first part",
         {},
         part(2, 3),
         "part 2 of 3 of call c1 arrived out of order (part 1 was due); nothing was done"},
        {"a part missing",
         {part(1, 3)},
         part(3, 3),
         "part 3 of 3 of call c1 arrived out of order (part 2 was due); the call was dropped"},
        {"a part twice",
         {part(1, 3), part(2, 3)},
         part(2, 3),
         "part 2 of 3 of call c1 arrived out of order (part 3 was due); the call was dropped"},
        {"the first again",
         {part(1, 3)},
         part(1, 3),
         "part 1 of 3 of call c1 arrived out of order (part 2 was due); the call was dropped"},
        {"another count",
         {part(1, 3)},
         part(2, 4),
         "part 2 of call c1 names another command or number of parts than its first; the call was dropped"},
    };
    for (const Case& c : cases) {
        PendingParts store;
        const Clock::time_point now{};
        for (const CallPart& p : c.before) {
            ASSERT_EQ(text_of(store.add("main", 1, cmd, p, "xx", now)), Added(std::nullopt)) << c.what;
        }
        EXPECT_EQ(text_of(store.add("main", 1, cmd, c.refused, "yy", now)), Added(std::unexpected(c.text))) << c.what;
        EXPECT_TRUE(store.empty()) << c.what;
        EXPECT_EQ(store.size(), 0u) << c.what;
        // What was sent before the refusal is gone: the rest of the call cannot complete it.
        EXPECT_FALSE(store.add("main", 1, cmd, part(3, 3), "zz", now)) << c.what;
    }
    PendingParts store;
    ASSERT_EQ(text_of(store.add("main", 1, cmd, part(1, 2), "{", Clock::time_point{})), Added(std::nullopt));
    // A later part naming another command is refused too.
    EXPECT_FALSE(store.add("main", 1, "ipc://localhost/call/get_patient", part(2, 2), "}", Clock::time_point{}));
}

TEST(PendingParts, PartsOfAnotherDocumentOrTooLateDoNotJoin) {
    PendingParts store;
    const Clock::time_point start{};
    ASSERT_EQ(text_of(store.add("main", 1, cmd, part(1, 2), "old", start)), Added(std::nullopt));
    // The page loaded again: its earlier document's parts are not this one's.
    EXPECT_FALSE(store.add("main", 2, cmd, part(2, 2), "]}", start));
    // The mismatch also dropped document 1's kept part, not just the new part.
    EXPECT_TRUE(store.empty());

    ASSERT_EQ(text_of(store.add("main", 2, cmd, part(1, 2), "a", start)), Added(std::nullopt));
    // A part arriving exactly kept_parts_lifetime after the call's first part was kept is refused,
    // and the call is dropped.
    EXPECT_FALSE(store.add("main", 2, cmd, part(2, 2), "b", start + kept_parts_lifetime));
    EXPECT_TRUE(store.empty());

    ASSERT_EQ(text_of(store.add("main", 2, cmd, part(1, 2), "a", start)), Added(std::nullopt));
    ASSERT_EQ(text_of(store.add("main", 3, cmd, part(1, 2, "c2"), "b", start)), Added(std::nullopt));
    ASSERT_EQ(text_of(store.add("other", 1, cmd, part(1, 2, "c3"), "c", start)), Added(std::nullopt));
    const auto shown = [](std::string_view owner, std::uint64_t page) { return owner == "main" && page == 3; };
    // drop_stale keeps only what shown accepts: main's document 2 part and the other window's part
    // go although neither has expired, leaving c2's one byte.
    store.drop_stale(shown, start + 1s);
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(text_of(store.add("main", 3, cmd, part(2, 2, "c2"), "c", start + 1s)), Added("bc"));
    ASSERT_EQ(text_of(store.add("main", 3, cmd, part(1, 2), "a", start)), Added(std::nullopt));
    // A call of the shown document still goes once kept_parts_lifetime has passed since its part
    // was kept.
    store.drop_stale(shown, start + kept_parts_lifetime);
    EXPECT_TRUE(store.empty());
}

TEST(PendingParts, CallsInFlightHoldNoMoreThanTheCap) {
    PendingParts store(10);
    const Clock::time_point now{};
    ASSERT_EQ(text_of(store.add("main", 1, cmd, part(1, 3), "aaaa", now)), Added(std::nullopt));
    ASSERT_EQ(text_of(store.add("main", 1, cmd, part(1, 2, "c2"), "bbbb", now)), Added(std::nullopt));
    // c1's 4 bytes, plus c2's 4, plus 3 more would make 11, over the cap of 10, so c1 is refused
    // and dropped and only c2's 4 bytes stay.
    EXPECT_EQ(
        text_of(store.add("main", 1, cmd, part(2, 3), "aaa", now)),
        Added(std::unexpected(std::string("the calls in flight would hold more than 10 bytes; call c1 was dropped"))));
    EXPECT_EQ(store.size(), 4u);
    // 4 plus 6 reaches the cap exactly, which is allowed, and the finished call frees its bytes.
    EXPECT_EQ(text_of(store.add("main", 1, cmd, part(2, 2, "c2"), "bbbbbb", now)), Added("bbbbbbbbbb"));
    EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace tessellane::framework
