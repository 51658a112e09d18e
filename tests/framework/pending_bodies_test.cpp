/*
 * Tests PendingBodies, which holds reply bodies under random tokens until the owning window
 * fetches them once. A body also goes when it outlives kept_reply_lifetime, when its window is
 * dropped, or when a byte cap pushes out the oldest; size() counts the bytes held. The last test
 * checks that a kept reply is sent as JSON whose body is the address to fetch it from.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/bridge_protocol.hpp"
#include "framework/pending_bodies.hpp"

namespace tessellane::framework {
namespace {

using Clock = PendingBodies::Clock;
using namespace std::chrono_literals;

TEST(PendingBodies, ABodyIsHandedOutOnceToItsOwnWindowOnly) {
    PendingBodies store;
    const Clock::time_point now{};
    const std::string token = store.keep("main", "[1,2,3]", now);
    // A take by another window returns nothing and does not use the body up: the owner's take
    // right after still gets it.
    EXPECT_EQ(store.take(token, "other", now), std::nullopt);
    EXPECT_EQ(store.take(token, "main", now), "[1,2,3]");
    EXPECT_EQ(store.take(token, "main", now), std::nullopt);
    // The guessed tokens are empty, 64 zeros, the first half of a real token, and a real token
    // with one more digit.
    for (const std::string& made_up : {std::string(), std::string(64, '0'), token.substr(0, 32), token + "0"}) {
        EXPECT_EQ(store.take(made_up, "main", now), std::nullopt) << made_up;
    }
    EXPECT_TRUE(store.empty());
}

TEST(PendingBodies, TokensAreLongRandomHexAndNeverRepeat) {
    PendingBodies store;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string token = store.keep("main", "x", Clock::time_point{});
        // Each token is 64 characters, all lowercase hex digits, and none of the 200 repeats.
        ASSERT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        EXPECT_TRUE(seen.insert(token).second) << token;
    }
}

TEST(PendingBodies, AnUnfetchedBodyIsDroppedAfterItsLifetime) {
    PendingBodies store;
    const Clock::time_point start{};
    const std::string early = store.keep("main", "early", start);
    const std::string late = store.keep("main", "late", start + 30s);
    // Lifetime runs from each body's own keep time and ends inclusively: early, kept at start, is
    // gone exactly at start plus the lifetime, while late, kept 30 seconds later, is still there.
    EXPECT_EQ(store.take(early, "main", start + kept_reply_lifetime), std::nullopt);
    EXPECT_EQ(store.take(late, "main", start + kept_reply_lifetime), "late");

    store.keep("main", "idle", start);
    store.drop_expired(start + kept_reply_lifetime - 1s);
    EXPECT_FALSE(store.empty());
    store.drop_expired(start + kept_reply_lifetime);
    EXPECT_TRUE(store.empty());
}

TEST(PendingBodies, ALoadedAgainOrClosedWindowLosesOnlyItsOwnBodies) {
    PendingBodies store;
    const Clock::time_point now{};
    const std::string first = store.keep("main", "a", now);
    const std::string second = store.keep("main", "b", now);
    const std::string kept = store.keep("other", "c", now);
    store.drop_owner("main");
    EXPECT_EQ(store.take(first, "main", now), std::nullopt);
    EXPECT_EQ(store.take(second, "main", now), std::nullopt);
    EXPECT_EQ(store.take(kept, "other", now), "c");
}

// A page that asks and never fetches cannot make the native side hold more than the cap.
TEST(PendingBodies, TheOldestGoOnceAllTogetherPassTheCap) {
    // The cap is 10 bytes. a and b make 8, and c brings the total to 12, so the oldest, a, is
    // dropped whichever window owns it, leaving 8.
    PendingBodies store(10);
    const Clock::time_point now{};
    const std::string a = store.keep("main", "aaaa", now);
    const std::string b = store.keep("other", "bbbb", now);
    const std::string c = store.keep("main", "cccc", now);  // 12 bytes: a goes
    EXPECT_EQ(store.size(), 8u);
    EXPECT_EQ(store.take(a, "main", now), std::nullopt);
    EXPECT_EQ(store.take(b, "other", now), "bbbb");
    EXPECT_EQ(store.size(), 4u);
    // The newest is kept whatever its length; everything before it goes.
    const std::string d = store.keep("main", "0123456789abcdef", now);
    EXPECT_EQ(store.take(c, "main", now), std::nullopt);
    EXPECT_EQ(store.take(d, "main", now), "0123456789abcdef");
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.size(), 0u);

    // Bodies fetched, expired or dropped with their window no longer count.
    const std::string e = store.keep("main", "eeeee", now);
    store.drop_owner("main");
    store.keep("main", "fffff", now);
    store.drop_expired(now + kept_reply_lifetime);
    const std::string g = store.keep("main", "gggggggggg", now + kept_reply_lifetime);
    // e went with its window and f expired, so only g's 10 bytes count; that is exactly the cap,
    // and g stays.
    EXPECT_EQ(store.size(), 10u);
    EXPECT_EQ(store.take(g, "main", now + kept_reply_lifetime), "gggggggggg");
    EXPECT_EQ(store.take(e, "main", now), std::nullopt);
}

TEST(BridgeProtocol, AKeptReplyNamesItsAddress) {
    auto reply = nlohmann::json::parse(bridge_reply_kept("ipc://localhost/ab12"));
    EXPECT_EQ(reply, nlohmann::json({{"ok", true}, {"body", "ipc://localhost/ab12"}}));
}

}  // namespace
}  // namespace tessellane::framework
