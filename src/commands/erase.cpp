/*
 * Wipes every record after a typed confirmation. Under the Db lock it first writes a safety copy
 * of the live file into the data folder. It then deletes the rows of all five tables inside one
 * transaction, so a failed delete leaves the stored rows as they were.
 */
#include "commands/data_files.hpp"
#include "commands/live_data_file.hpp"
#include "commands/safety_copy.hpp"

namespace tessellane::commands {

Status erase_all_data(const AppHandle& app, db::Db& db, const std::string& confirmation) {
    // The phrase is compared exactly, so lowercase or padded text is refused before anything is
    // touched.
    if (confirmation != "ERASE") {
        return fail(Error::invalid("confirmation phrase did not match"));
    }
    TESSELLANE_TRY(std::filesystem::path folder, data_dir(app));
    const std::string safety_copy = safety_copy_name("tessellane-before-erase-");

    auto guard = db.lock();
    sqlite3* connection = guard.connection();
    TESSELLANE_CHECK(write_safety_copy(connection, folder, safety_copy));
    TESSELLANE_TRY(auto transaction, db::Transaction::begin(connection, "BEGIN DEFERRED"));
    // Children before parents, so no step leaves a row pointing at a deleted one.
    for (const char* statement : {"DELETE FROM trials", "DELETE FROM sessions", "DELETE FROM protocols",
                                  "DELETE FROM patients", "DELETE FROM settings"}) {
        TESSELLANE_CHECK(db::exec(connection, statement));
    }
    return transaction.commit();
}

}  // namespace tessellane::commands
