#pragma once

// A SQLite file layer for reading a database file that is not ours to change, such as a backup
// the user chose. A read-only connection on the default layer still creates a -shm (and, for a
// file in write-ahead mode, an empty -wal) beside the file and leaves them there. Through this
// layer the file and its -wal are opened read-only and never created, written or removed; the
// index of the -wal lives in the connection's own memory. Other files the connection opens
// (temporary files, the target of "VACUUM INTO") are opened as usual.

namespace tessellane::db {

// The layer's name for sqlite3_open_v2, registered on first use. Open with SQLITE_OPEN_READONLY.
const char* read_only_vfs();

}  // namespace tessellane::db
