/*
 * Tests the protocol commands against the fixture's database: saving new and existing protocols,
 * archiving, fetching, listing and seeding built-ins. The three helpers wrap those commands in
 * must and are the path most tests take to create rows and read them back. Between them, the tests
 * pin down several rules. Params are kept as given and parsed as JSON before anything else.
 * Built-in rows cannot be changed by users. Test types are limited by the database. Seeding
 * matches built-in rows by name and rewrites them only when the params text differs.
 */
#include "command_fixture.hpp"
#include "commands/protocols.hpp"

namespace tessellane::testing {
namespace {

using commands::BuiltinDefinition;
using commands::Protocol;
using commands::ProtocolInput;

class ProtocolsTest : public CommandTest {
protected:
    // With std::nullopt as the id, save_protocol inserts a new row rather than editing one.
    Protocol save_new(std::string name, std::string params = "{}", std::string test_type = "central_rt") {
        return must(commands::save_protocol(db, std::nullopt,
                                            ProtocolInput{std::move(name), std::move(test_type), std::move(params)}));
    }
    Protocol builtin(const std::string& name) {
        // When no built-in has that name, the empty id is passed on, and get_protocol reports it
        // as NotFound, as UnknownIdsAreNotFound shows.
        auto id = text("SELECT id FROM protocols WHERE is_builtin = 1 AND name = '" + name + "'");
        return must(commands::get_protocol(db, id.value_or("")));
    }
    std::vector<std::string> listed_names() {
        std::vector<std::string> out;
        // The names come back in list_protocols order, so tests can check both the ordering and
        // which rows are left out.
        for (const auto& p : must(commands::list_protocols(db))) out.push_back(p.name);
        return out;
    }
};

// The params are stored byte for byte: the spaces and newline around " true\n" and the repeated
// key "a" survive. Each pass adds another row named "P", so user protocols may share a name. The
// id is checked only for its length of 36.
TEST_F(ProtocolsTest, SaveNewAcceptsAnySingleJsonValueAndKeepsTheText) {
    for (const std::string params : {"null", "42", "\"text\"", "{ \"a\" : [1, 2],\n \"a\": 3 }", " true\n"}) {
        auto p = commands::save_protocol(db, std::nullopt, ProtocolInput{"P", "visual_field", params});
        ASSERT_TRUE(p) << params << ": " << p.error().display();
        EXPECT_EQ(p->params_json, params);
        EXPECT_FALSE(p->is_builtin);
        EXPECT_FALSE(p->archived);
        EXPECT_EQ(p->id.size(), 36u);
    }
}

// Each bad text is tried with no id, an unknown id, a user id and a built-in id. Every time the
// JSON error comes back, never NotFound or the built-in refusal, so params are parsed first.
TEST_F(ProtocolsTest, SaveRefusesInvalidParamsBeforeLookingAtTheId) {
    auto user = save_new("Mine");
    ASSERT_TRUE(commands::seed_builtin_protocols(db, {{"Built", "central_rt", "{}"}}));
    const std::string builtin_id = builtin("Built").id;
    struct Case {
        std::string params, reason;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},  {"{} x", "trailing characters at line 1 column 4"},
        {"{}\n[1]", "trailing characters at line 2 column 1"}, {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
    };
    for (const std::optional<std::string>& id : {std::optional<std::string>(), std::optional<std::string>("no-such-id"),
                                                 std::optional(user.id), std::optional(builtin_id)}) {
        for (const auto& c : cases) {
            auto saved = commands::save_protocol(db, id, ProtocolInput{"X", "central_rt", c.params});
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error().kind(), Error::Kind::Invalid);
            EXPECT_EQ(saved.error().display(), "protocol params is not valid JSON: " + c.reason);
        }
    }
    // Only the user row and the built-in remain, and the user row compares equal to what was
    // saved, so no failed save wrote anything.
    EXPECT_EQ(count("SELECT COUNT(*) FROM protocols"), 2);
    EXPECT_EQ(must(commands::get_protocol(db, user.id)), user);
}

// Even a save that repeats the stored name, type and params exactly is refused for a built-in.
// Afterwards the row still compares equal to what was read before.
TEST_F(ProtocolsTest, BuiltInProtocolsCannotBeEditedOrArchived) {
    ASSERT_TRUE(commands::seed_builtin_protocols(db, {{"Built", "central_rt", "{\"n\":1}"}}));
    const Protocol stored = builtin("Built");

    auto edited =
        commands::save_protocol(db, stored.id, ProtocolInput{stored.name, stored.test_type, stored.params_json});
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error().kind(), Error::Kind::Invalid);
    EXPECT_EQ(edited.error().display(), "built-in protocols cannot be edited; save a copy");

    auto archived = commands::archive_protocol(db, stored.id);
    ASSERT_FALSE(archived);
    EXPECT_EQ(archived.error().kind(), Error::Kind::Invalid);
    EXPECT_EQ(archived.error().display(), "built-in protocols cannot be archived");

    EXPECT_EQ(must(commands::get_protocol(db, stored.id)), stored);
}

// Archiving twice succeeds both times. The edit keeps id and created_at, leaves archived set, and
// adds no row.
TEST_F(ProtocolsTest, UserProtocolsAreEditedAndArchivedInPlace) {
    Protocol p = save_new("Old", "{}");
    ASSERT_TRUE(commands::archive_protocol(db, p.id));
    ASSERT_TRUE(commands::archive_protocol(db, p.id));

    auto edited = commands::save_protocol(db, p.id, ProtocolInput{"New", "choice_rt", "[ 1 ]"});
    ASSERT_TRUE(edited) << edited.error().display();
    EXPECT_EQ(edited->id, p.id);
    EXPECT_EQ(edited->name, "New");
    EXPECT_EQ(edited->test_type, "choice_rt");
    EXPECT_EQ(edited->params_json, "[ 1 ]");
    EXPECT_TRUE(edited->archived);
    EXPECT_EQ(edited->created_at, p.created_at);
    EXPECT_EQ(count("SELECT COUNT(*) FROM protocols"), 1);
}

// Both the word and the empty string give NotFound. For the empty id the message is "protocol "
// with its trailing space, and a save under an unknown id creates no row.
TEST_F(ProtocolsTest, UnknownIdsAreNotFound) {
    for (const std::string id : {"missing", ""}) {
        auto got = commands::get_protocol(db, id);
        auto saved = commands::save_protocol(db, id, ProtocolInput{"X", "central_rt", "{}"});
        auto archived = commands::archive_protocol(db, id);
        for (const Error& e : {got.error(), saved.error(), archived.error()}) {
            EXPECT_EQ(e.kind(), Error::Kind::NotFound);
            EXPECT_EQ(e.display(), "protocol " + id);
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM protocols"), 0);
}

// The type is refused by the database, not by the command, so the kind is Database. The match is
// case-sensitive: "Central_RT" fails where "central_rt" is accepted, and the edited row stays as
// it was.
TEST_F(ProtocolsTest, TestTypeOutsideTheFourIsADatabaseErrorAndStoresNothing) {
    auto created = commands::save_protocol(db, std::nullopt, ProtocolInput{"X", "timeout_rt", "{}"});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind(), Error::Kind::Database);
    EXPECT_TRUE(created.error().display().starts_with("database error: ")) << created.error().display();
    EXPECT_EQ(count("SELECT COUNT(*) FROM protocols"), 0);

    Protocol p = save_new("Y");
    auto edited = commands::save_protocol(db, p.id, ProtocolInput{"Z", "Central_RT", "[]"});
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error().kind(), Error::Kind::Database);
    EXPECT_EQ(must(commands::get_protocol(db, p.id)), p);
}

// Expected order: the built-ins Alpha, Omega and Zeta, then the user rows Alpha, Zulu and beta.
// "beta" follows "Zulu" because uppercase letters come before lowercase in byte order. The two
// rows named Alpha are both listed, and the archived row is not.
TEST_F(ProtocolsTest, ListPutsBuiltInsFirstThenByteOrderAndLeavesArchivedOut) {
    save_new("Alpha");
    save_new("beta");
    save_new("Zulu");
    Protocol gone = save_new("Archived");
    ASSERT_TRUE(commands::archive_protocol(db, gone.id));
    ASSERT_TRUE(commands::seed_builtin_protocols(
        db, {{"Zeta", "central_rt", "{}"}, {"Omega", "visual_field", "{}"}, {"Alpha", "choice_rt", "{}"}}));
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"Alpha", "Omega", "Zeta", "Alpha", "Zulu", "beta"}));
    EXPECT_TRUE(must(commands::list_protocols(db)).front().is_builtin);
}

// A second identical seeding leaves the list equal and two rows in the table. Seeding an empty
// list removes no existing built-in.
TEST_F(ProtocolsTest, SeedingTwiceChangesNothing) {
    const std::vector<BuiltinDefinition> defs = {
        {"Simple", "central_rt", "{\"trials\": 20}"},
        {"Field", "visual_field", "{\"points\": 54}"},
    };
    ASSERT_TRUE(commands::seed_builtin_protocols(db, defs));
    auto first = must(commands::list_protocols(db));
    ASSERT_TRUE(commands::seed_builtin_protocols(db, defs));
    EXPECT_EQ(must(commands::list_protocols(db)), first);
    EXPECT_EQ(count("SELECT COUNT(*) FROM protocols"), 2);
    EXPECT_TRUE(commands::seed_builtin_protocols(db, {}));
    EXPECT_EQ(must(commands::list_protocols(db)), first);
}

// Only the params text decides a refresh. A new test type with the same text is ignored, while a
// whitespace change rewrites both text and type in the existing row.
TEST_F(ProtocolsTest, SeedingRefreshesParamsThatDifferInAnyByte) {
    ASSERT_TRUE(commands::seed_builtin_protocols(db, {{"Simple", "central_rt", "{\"trials\":20}"}}));
    const Protocol before = builtin("Simple");

    // Same text, other test type: nothing changes.
    ASSERT_TRUE(commands::seed_builtin_protocols(db, {{"Simple", "choice_rt", "{\"trials\":20}"}}));
    EXPECT_EQ(builtin("Simple"), before);

    // Differs only in white space: text and test type are rewritten, the row stays.
    ASSERT_TRUE(commands::seed_builtin_protocols(db, {{"Simple", "peripheral_rt", "{\"trials\": 20}"}}));
    Protocol after = builtin("Simple");
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.created_at, before.created_at);
    EXPECT_EQ(after.params_json, "{\"trials\": 20}");
    EXPECT_EQ(after.test_type, "peripheral_rt");
}

// The first definition inserts the row and the second, whose params "2" differ from "1", refreshes
// that same row. One row is left, holding the second definition's params and type.
TEST_F(ProtocolsTest, SeedingTheSameNameTwiceInOneCallKeepsTheFirstRow) {
    ASSERT_TRUE(commands::seed_builtin_protocols(db, {{"Twin", "central_rt", "1"}, {"Twin", "choice_rt", "2"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM protocols"), 1);
    Protocol twin = builtin("Twin");
    EXPECT_EQ(twin.params_json, "2");
    EXPECT_EQ(twin.test_type, "choice_rt");
}

// A new name with a bad type is skipped and the call still succeeds. A refresh with a bad type
// fails as Database: "Early", written before it, stays, "Late" is never written, and Fine keeps
// its old params.
TEST_F(ProtocolsTest, SeededTestTypeOutsideTheFour) {
    // A new name: skipped silently.
    ASSERT_TRUE(commands::seed_builtin_protocols(db, {{"Odd", "timeout_rt", "{}"}, {"Fine", "central_rt", "{}"}}));
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"Fine"}));

    // An existing built-in with other params: the refresh fails after the earlier definitions were written.
    auto seeded = commands::seed_builtin_protocols(
        db, {{"Early", "central_rt", "{}"}, {"Fine", "timeout_rt", "[]"}, {"Late", "central_rt", "{}"}});
    ASSERT_FALSE(seeded);
    EXPECT_EQ(seeded.error().kind(), Error::Kind::Database);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"Early", "Fine"}));
    EXPECT_EQ(builtin("Fine").params_json, "{}");
}

// Seeding touches only built-in rows. The user's "Simple" is untouched while the built-in "Simple"
// is inserted and then refreshed.
TEST_F(ProtocolsTest, UserProtocolOfTheSameNameIsLeftAlone) {
    const Protocol user = save_new("Simple", "{\"mine\":true}", "choice_rt");
    ASSERT_TRUE(commands::seed_builtin_protocols(db, {{"Simple", "central_rt", "{}"}}));
    ASSERT_TRUE(commands::seed_builtin_protocols(db, {{"Simple", "visual_field", "[]"}}));
    EXPECT_EQ(must(commands::get_protocol(db, user.id)), user);
    Protocol seeded = builtin("Simple");
    EXPECT_EQ(seeded.params_json, "[]");
    EXPECT_EQ(seeded.test_type, "visual_field");
    EXPECT_TRUE(seeded.is_builtin);
    EXPECT_FALSE(seeded.archived);
}

}  // namespace
}  // namespace tessellane::testing
