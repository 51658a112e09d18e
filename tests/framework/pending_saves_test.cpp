/*
 * Tests PendingSaves, which keeps chunked saves keyed by owner, page and save id. begin opens a
 * SaveTarget through a factory, append writes numbered parts in turn, finish checks the part count
 * and closes the target, and cancel, drop_owner and drop_stale discard saves. FakeTarget records
 * what reached it in a shared Seen, so a test can still read the outcome after PendingSaves has
 * destroyed the target. Fixture holds a hand-moved clock value, which tests advance past
 * save_step_lifetime. parse_save_step, which turns a save address into a step, is tested first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/pending_saves.hpp"

namespace tessellane::framework {
namespace {

using Clock = PendingSaves::Clock;
using namespace std::chrono_literals;

// What a target was given, and whether it is still there to be written.
struct Seen {
    // Every appended part, concatenated in arrival order.
    std::string bytes;
    bool finished = false;
    // True only when the target was destroyed without finish having run, which marks a discarded
    // save.
    bool dropped = false;
};

class FakeTarget final : public SaveTarget {
public:
    FakeTarget(std::shared_ptr<Seen> seen, std::size_t room) : seen_(std::move(seen)), room_(room) {}
    // The shared Seen outlives the target, so this flag stays readable after PendingSaves releases
    // the target.
    ~FakeTarget() override { seen_->dropped = !seen_->finished; }
    std::expected<void, nlohmann::json> append(std::span<const std::uint8_t> bytes) override {
        // An append either keeps all of its bytes or none. With room 5 and "ab" written, a 10-byte
        // part gives 2 + 10 = 12 > 5, so the part is refused whole with the disk-full text.
        if (seen_->bytes.size() + bytes.size() > room_)
            return std::unexpected("io error: No space left on device (os error 28)");
        seen_->bytes.append(bytes.begin(), bytes.end());
        return {};
    }
    std::expected<void, nlohmann::json> finish() override {
        seen_->finished = true;
        return {};
    }

private:
    std::shared_ptr<Seen> seen_;
    std::size_t room_;
};

std::span<const std::uint8_t> bytes(std::string_view text) {
    // A view of the text's own bytes, not a copy, so the text must outlive the span; string
    // literals do.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// For a part the number is its index. For finish it is the total count of parts.
SaveStep part(std::size_t k, std::string id = "s1") { return SaveStep{SaveStep::Kind::Part, std::move(id), k}; }
SaveStep finish(std::size_t n, std::string id = "s1") { return SaveStep{SaveStep::Kind::Finish, std::move(id), n}; }

struct Fixture {
    PendingSaves saves;
    Clock::time_point now = Clock::now();
    // Defaults are 1 << 20 = 1048576 bytes of room, owner "main" and page 1, which are the values
    // the tests pass to append and finish.
    std::shared_ptr<Seen> begin(std::string id = "s1", std::size_t room = 1 << 20, std::string owner = "main",
                                std::uint64_t page = 1) {
        auto seen = std::make_shared<Seen>();
        auto begun = saves.begin(
            owner, page, id, [&] { return SaveTargetResult(std::make_unique<FakeTarget>(seen, room)); }, now);
        // EXPECT rather than ASSERT because the helper returns a value. The error is dumped only
        // when begin failed.
        EXPECT_TRUE(begun) << (begun ? "" : begun.error().dump());
        return seen;
    }
};

TEST(SaveStepAddress, NamesTheStepOrIsRefused) {
    struct Case {
        const char* rest;
        SaveStep::Kind kind;
        std::size_t number;
    };
    // An id may hold letters, digits, '-' and '_'. Begin and Cancel carry number 0.
    const Case good[] = {{"ab-C_9?begin", SaveStep::Kind::Begin, 0},
                         {"x?part=1", SaveStep::Kind::Part, 1},
                         {"x?part=123456789", SaveStep::Kind::Part, 123456789},
                         {"x?finish=0", SaveStep::Kind::Finish, 0},
                         {"x?finish=17", SaveStep::Kind::Finish, 17},
                         {"x?cancel", SaveStep::Kind::Cancel, 0}};
    for (const auto& c : good) {
        auto step = parse_save_step(c.rest);
        ASSERT_TRUE(step) << c.rest;
        EXPECT_EQ(step->kind, c.kind) << c.rest;
        EXPECT_EQ(step->number, c.number) << c.rest;
    }
    EXPECT_EQ(parse_save_step("ab-C_9?begin")->id, "ab-C_9");
    // Refused forms include: no verb, empty id, a '/' in the id, part 0, a leading zero, a sign,
    // trailing text, an empty number, a ten-digit number (nine digits pass), two verbs, cancel
    // with a value, a capitalised verb and a 65-character id. finish=0 is accepted while part=0 is
    // not.
    for (const std::string& rest :
         std::vector<std::string>{"x", "?begin", "a/b?begin", "x?part=0", "x?part=01", "x?part=-1", "x?part=1x",
                                  "x?part=", "x?finish=1234567890", "x?begin&part=1", "x?cancel=1", "x?Begin",
                                  std::string(65, 'a') + "?begin"}) {
        auto step = parse_save_step(rest);
        ASSERT_FALSE(step) << rest;
        // Every malformed address gets the same text, whichever rule it broke.
        EXPECT_EQ(step.error().display(), "no such save address") << rest;
    }
}

TEST(PendingSaves, WritesThePartsInOrderAsTheyComeAndFinishesOnce) {
    Fixture f;
    auto seen = f.begin();
    ASSERT_TRUE(f.saves.append("main", 1, part(1), bytes("ab"), f.now));
    // Each step keeps the save alive for another lifetime.
    f.now += save_step_lifetime - 1s;
    // At lifetime - 1s after part 1 the save is still alive, and this part renews it.
    ASSERT_TRUE(f.saves.append("main", 1, part(2), bytes("cd"), f.now));
    EXPECT_EQ(seen->bytes, "abcd");
    EXPECT_FALSE(seen->finished);
    // Measured from part 2, so at finish 2 × lifetime - 2s have passed since begin, more than one
    // lifetime, and the save is still accepted.
    f.now += save_step_lifetime - 1s;
    // finish(2) declares two parts, which matches the two that came, so the target is finished.
    ASSERT_TRUE(f.saves.finish("main", 1, finish(2), f.now));
    EXPECT_TRUE(seen->finished);
    EXPECT_TRUE(f.saves.empty());
    // The finished save was removed, so a repeated finish finds nothing.
    auto again = f.saves.finish("main", 1, finish(2), f.now);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "save s1 is not in progress; nothing was written");
}

TEST(PendingSaves, AnythingOutOfTurnDropsTheSaveAndSaysSo) {
    const std::string gone = "save s1 is not in progress; nothing was written";
    struct Case {
        const char* name;
        std::function<PendingSaves::Status(Fixture&)> step;
        std::string refusal;
    };
    // Each case starts from a save with room 5 and part 1 ("ab") written, so part 2 is due.
    const Case cases[] = {
        {"a part skipped", [](Fixture& f) { return f.saves.append("main", 1, part(3), bytes("x"), f.now); },
         "part 3 of save s1 arrived out of order (part 2 was due); the save was dropped and nothing was written"},
        {"a part sent twice", [](Fixture& f) { return f.saves.append("main", 1, part(1), bytes("x"), f.now); },
         "part 1 of save s1 arrived out of order (part 2 was due); the save was dropped and nothing was written"},
        {"a finish before the last part", [](Fixture& f) { return f.saves.finish("main", 1, finish(2), f.now); },
         "save s1 was finished after 2 parts, but 1 came; nothing was written"},
        {"a part after the lifetime",
         [](Fixture& f) {
             // Exactly one lifetime after the last step counts as expired. The previous test shows
             // that lifetime - 1s does not.
             f.now += save_step_lifetime;
             return f.saves.append("main", 1, part(2), bytes("x"), f.now);
         },
         gone},
        {"a part of the document loaded since",
         [](Fixture& f) { return f.saves.append("main", 2, part(2), bytes("x"), f.now); }, gone},
        {"a full disk", [](Fixture& f) { return f.saves.append("main", 1, part(2), bytes("0123456789"), f.now); },
         "io error: No space left on device (os error 28)"},
        {"a cancel",
         [](Fixture& f) {
             // cancel reports nothing, so the finish that follows shows whether the save is gone.
             f.saves.cancel("main", 1, "s1");
             return f.saves.finish("main", 1, finish(1), f.now);
         },
         gone},
        {"the page loaded again",
         [](Fixture& f) {
             // drop_owner discards every save of owner "main".
             f.saves.drop_owner("main");
             return f.saves.finish("main", 1, finish(1), f.now);
         },
         gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Fixture per case keeps the cases from sharing saves or clock.
        Fixture f;
        auto seen = f.begin("s1", 5);
        ASSERT_TRUE(f.saves.append("main", 1, part(1), bytes("ab"), f.now));
        auto refused = c.step(f);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.refusal);
        // In every case the target is destroyed unfinished, including the full-disk case where the
        // target itself failed.
        EXPECT_TRUE(seen->dropped);
        EXPECT_FALSE(seen->finished);
        EXPECT_TRUE(f.saves.empty());
    }
}

TEST(PendingSaves, ASaveIsItsOwnPagesAlone) {
    Fixture f;
    auto mine = f.begin("s1");
    // Another window's step, or a cancel from a document that has gone, leaves it alone.
    EXPECT_FALSE(f.saves.append("other", 1, part(1), bytes("x"), f.now));
    // Page 0 and owner "other" each fail to match the save's (main, 1), so neither cancel touches
    // it.
    f.saves.cancel("main", 0, "s1");
    f.saves.cancel("other", 1, "s1");
    EXPECT_FALSE(mine->dropped);
    // Part 1 is still due, so the foreign append neither advanced nor dropped the save.
    ASSERT_TRUE(f.saves.append("main", 1, part(1), bytes("x"), f.now));

    // A repeated id for the same owner and page is refused before the factory runs; ADD_FAILURE
    // would flag an open.
    auto twice = f.saves.begin(
        "main", 1, "s1",
        []() -> SaveTargetResult {
            ADD_FAILURE() << "opened";
            return nullptr;
        },
        f.now);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "save s1 was begun already");
    EXPECT_FALSE(mine->dropped);

    auto refused_open = f.saves.begin(
        "main", 1, "s2", [] { return SaveTargetResult(std::unexpected("io error: denied")); }, f.now);
    ASSERT_FALSE(refused_open);
    EXPECT_EQ(refused_open.error(), "io error: denied");

    // The sweep drops the saves of documents no longer shown and the late ones.
    auto late = f.begin("s3");
    f.now += 30s;
    // s1 is renewed at +30s, while s3 has had no step since its begin at t0.
    ASSERT_TRUE(f.saves.append("main", 1, part(2), bytes("y"), f.now));
    f.now += 31s;
    // A predicate that is always true marks every (owner, page) as still shown, so only age can
    // drop a save. At +61s, s3 (61s idle) goes and s1 (31s idle) stays, which holds only if the
    // lifetime is above 31s and at most 61s.
    f.saves.drop_stale([](std::string_view, std::uint64_t) { return true; }, f.now);
    EXPECT_TRUE(late->dropped);
    EXPECT_FALSE(mine->dropped);
    // Page 1 is now reported as not shown, so s1 is dropped regardless of its age.
    f.saves.drop_stale([](std::string_view, std::uint64_t page) { return page != 1; }, f.now);
    EXPECT_TRUE(mine->dropped);
    EXPECT_TRUE(f.saves.empty());
}

TEST(PendingSaves, RefusesMoreOpenSavesThanItsCap) {
    Fixture f;
    // Fills every slot up to open_saves_cap with saves that each have their own id.
    for (std::size_t i = 0; i < open_saves_cap; ++i) f.begin("s" + std::to_string(i));
    bool opened = false;
    // Once the cap is reached the next begin is refused before its factory runs, so opened stays
    // false; the refusal names 8.
    auto refused = f.saves.begin(
        "main", 1, "one-more",
        [&] {
            opened = true;
            return SaveTargetResult(nullptr);
        },
        f.now);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "more than 8 saves are in progress; save one-more was not begun");
    EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace tessellane::framework
