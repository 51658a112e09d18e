/*
 * Sets up a TestApp whose app data folder holds tessellane.db with patients p1 and p2. initial_ids
 * lists those two, so a test can show that a refused command changed nothing.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_test_db.hpp"
#include "support/test_app.hpp"

namespace tessellane::testing {

// A data file opened in the app data folder of a TestApp, holding two patients.
class DataFileTest : public ::testing::Test {
protected:
    // This runs after app is built, because app is declared before db and data_file() reads it.
    DataFileTest() : db(open_db(data_file())) {
        insert("p1");
        insert("p2");
    }

    std::filesystem::path data_folder() const { return app.app_data_folder(); }
    std::filesystem::path data_file() const { return data_folder() / "tessellane.db"; }

    void insert(const std::string& id) {
        auto guard = db->lock();
        insert_patient(guard.connection(), id);
    }
    std::set<std::string> ids() { return live_ids(*db); }

    std::vector<std::filesystem::path> files_starting_with(const std::filesystem::path& folder,
                                                           const std::string& prefix) const {
        std::vector<std::filesystem::path> found;
        // Errors go into ec, so a missing folder gives an empty list instead of throwing. Sorting
        // makes the order independent of the directory.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (entry.path().filename().string().starts_with(prefix)) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    const std::set<std::string> initial_ids{"p1", "p2"};
    TestApp app;
    std::unique_ptr<db::Db> db;
};

}  // namespace tessellane::testing
