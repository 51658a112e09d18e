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
    EXPECT_EQ(store.take(token, "other", now), std::nullopt);
    EXPECT_EQ(store.take(token, "main", now), "[1,2,3]");
    EXPECT_EQ(store.take(token, "main", now), std::nullopt);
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

TEST(BridgeProtocol, AKeptReplyNamesItsAddress) {
    auto reply = nlohmann::json::parse(bridge_reply_kept("ipc://localhost/ab12"));
    EXPECT_EQ(reply, nlohmann::json({{"ok", true}, {"body", "ipc://localhost/ab12"}}));
}

}  // namespace
}  // namespace tessellane::framework
