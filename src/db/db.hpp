#pragma once

#include <mutex>

#include "db/sqlite.hpp"

namespace tessellane::db {

// The process's one connection to the data file; every use goes through lock().
class Db {
public:
    explicit Db(Connection connection) : connection_(std::move(connection)) {}

    class Guard {
    public:
        sqlite3* connection() const { return db_->connection_.get(); }
        // Restore and relocation swap the live connection while they hold the lock.
        Connection replace(Connection next) {
            Connection previous = std::move(db_->connection_);
            db_->connection_ = std::move(next);
            return previous;
        }

    private:
        friend class Db;
        explicit Guard(Db& db) : db_(&db), lock_(db.mutex_) {}
        Db* db_;
        std::unique_lock<std::mutex> lock_;
    };

    // std::mutex has no poisoned state: a holder that failed has released it on unwinding.
    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    Connection connection_;
};

}  // namespace tessellane::db
