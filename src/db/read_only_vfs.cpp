#include "db/read_only_vfs.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <sqlite3.h>

namespace tessellane::db {

namespace {

constexpr const char* layer_name = "tessellane-read-only";

sqlite3_vfs* base_layer = nullptr;

// The -wal's index, which a connection otherwise keeps in the -shm beside the file. It is only
// this connection's: nothing else reads the chosen file through it, so its locks always succeed.
struct PrivateIndex {
    int region_size = 0;
    std::vector<std::unique_ptr<char[]>> regions;
};

// The database file or its -wal, opened read-only by the base layer into the bytes that follow.
// `real` is null for a -wal that does not exist, which reads as an empty file. Built in the
// memory SQLite gives the open and ended by the close.
struct File {
    sqlite3_file header{};
    sqlite3_file* real = nullptr;
    PrivateIndex index;
};

File* as_file(sqlite3_file* f) { return std::launder(reinterpret_cast<File*>(f)); }
sqlite3_file* real_of(sqlite3_file* f) { return as_file(f)->real; }

int close_file(sqlite3_file* f) {
    File* file = as_file(f);
    const int rc =
        file->real != nullptr && file->real->pMethods != nullptr ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
    file->~File();
    return rc;
}

int read_file(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    return real_of(f)->pMethods->xRead(real_of(f), out, amount, offset);
}
int refuse_write(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int refuse_truncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int nothing_to_sync(sqlite3_file*, int) { return SQLITE_OK; }
int file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }

// A reader needs no more than a shared lock; a stronger one is only asked for when a closing
// connection would fold the -wal into the file and delete it.
int lock(sqlite3_file* f, int level) {
    if (level > SQLITE_LOCK_SHARED) return SQLITE_BUSY;
    return real_of(f)->pMethods->xLock(real_of(f), level);
}
int unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int check_reserved(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int file_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int device_characteristics(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }

int index_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    PrivateIndex& index = as_file(f)->index;
    *out = nullptr;
    if (index.regions.empty()) index.region_size = size;
    if (size != index.region_size) return SQLITE_IOERR_SHMSIZE;
    if (static_cast<std::size_t>(region) >= index.regions.size()) {
        if (!extend) return SQLITE_OK;
        while (index.regions.size() <= static_cast<std::size_t>(region)) {
            std::unique_ptr<char[]> added(new (std::nothrow) char[static_cast<std::size_t>(size)]());
            if (!added) return SQLITE_NOMEM;
            index.regions.push_back(std::move(added));
        }
    }
    *out = index.regions[static_cast<std::size_t>(region)].get();
    return SQLITE_OK;
}
int index_lock(sqlite3_file*, int, int, int) { return SQLITE_OK; }
void index_barrier(sqlite3_file*) { std::atomic_thread_fence(std::memory_order_seq_cst); }
int index_unmap(sqlite3_file* f, int) {
    as_file(f)->index = PrivateIndex{};
    return SQLITE_OK;
}

int fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    const sqlite3_io_methods* m = real_of(f)->pMethods;
    if (m->iVersion < 3 || m->xFetch == nullptr) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return m->xFetch(real_of(f), offset, amount, out);
}
int unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    const sqlite3_io_methods* m = real_of(f)->pMethods;
    if (m->iVersion < 3 || m->xUnfetch == nullptr) return SQLITE_OK;
    return m->xUnfetch(real_of(f), offset, p);
}

constexpr sqlite3_io_methods file_methods = {
    3,          close_file,    read_file,      refuse_write, refuse_truncate, nothing_to_sync,        file_size,
    lock,       unlock,        check_reserved, file_control, sector_size,     device_characteristics, index_map,
    index_lock, index_barrier, index_unmap,    fetch,        unfetch,
};

// The -wal that is not there: empty, and never created.
int read_nothing(sqlite3_file*, void* out, int amount, sqlite3_int64) {
    std::memset(out, 0, static_cast<std::size_t>(amount));
    return SQLITE_IOERR_SHORT_READ;
}
int no_size(sqlite3_file*, sqlite3_int64* size) {
    *size = 0;
    return SQLITE_OK;
}
int no_lock(sqlite3_file*, int) { return SQLITE_OK; }
int nothing_reserved(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}
int no_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int default_sector(sqlite3_file*) { return 4096; }
int no_characteristics(sqlite3_file*) { return 0; }

constexpr sqlite3_io_methods absent_methods = {
    1,       close_file, read_nothing,     refuse_write, refuse_truncate, nothing_to_sync,    no_size,
    no_lock, no_lock,    nothing_reserved, no_control,   default_sector,  no_characteristics, nullptr,
    nullptr, nullptr,    nullptr,          nullptr,      nullptr,
};

bool is_side_file(std::string_view name) { return name.ends_with("-wal") || name.ends_with("-shm"); }

constexpr int read_only_flags(int flags) {
    return (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_EXCLUSIVE)) |
           SQLITE_OPEN_READONLY;
}

int open_file(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    const bool wal = (flags & SQLITE_OPEN_WAL) != 0;
    const bool chosen = (flags & SQLITE_OPEN_MAIN_DB) != 0 && (flags & SQLITE_OPEN_READONLY) != 0;
    if (!wal && !chosen) {
        // Temporary files and the target of a copy: the base layer's, laid out where SQLite
        // put this file.
        return base_layer->xOpen(base_layer, name, f, flags, out_flags);
    }
    File* file = new (f) File;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    std::memset(file->real, 0, static_cast<std::size_t>(base_layer->szOsFile));
    int opened_flags = 0;
    const int rc = base_layer->xOpen(base_layer, name, file->real, read_only_flags(flags), &opened_flags);
    if (rc != SQLITE_OK) {
        // A layer may want a failed open closed too.
        if (file->real->pMethods != nullptr) file->real->pMethods->xClose(file->real);
        file->real = nullptr;
        int exists = 1;
        if (!wal || base_layer->xAccess(base_layer, name, SQLITE_ACCESS_EXISTS, &exists) != SQLITE_OK || exists) {
            // Without methods SQLite does not close the file: it ends here.
            file->~File();
            new (f) sqlite3_file{};
            return rc;
        }
        // Opened read-only, SQLite asks for the -wal of a file in write-ahead mode even when
        // there is none; an empty one is what it would have created.
        file->header.pMethods = &absent_methods;
        if (out_flags != nullptr) *out_flags = read_only_flags(flags);
        return SQLITE_OK;
    }
    file->header.pMethods = &file_methods;
    if (out_flags != nullptr) *out_flags = opened_flags;
    return SQLITE_OK;
}

int delete_file(sqlite3_vfs*, const char* name, int sync_folder) {
    if (is_side_file(name)) return SQLITE_IOERR_DELETE;
    return base_layer->xDelete(base_layer, name, sync_folder);
}

int file_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return base_layer->xAccess(base_layer, name, flags, out);
}
int full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return base_layer->xFullPathname(base_layer, name, size, out);
}
void* dl_open(sqlite3_vfs*, const char* name) { return base_layer->xDlOpen(base_layer, name); }
void dl_error(sqlite3_vfs*, int size, char* out) { base_layer->xDlError(base_layer, size, out); }
void (*dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return base_layer->xDlSym(base_layer, handle, symbol);
}
void dl_close(sqlite3_vfs*, void* handle) { base_layer->xDlClose(base_layer, handle); }
int randomness(sqlite3_vfs*, int size, char* out) { return base_layer->xRandomness(base_layer, size, out); }
int sleep_for(sqlite3_vfs*, int microseconds) { return base_layer->xSleep(base_layer, microseconds); }
int current_time(sqlite3_vfs*, double* out) { return base_layer->xCurrentTime(base_layer, out); }
int get_last_error(sqlite3_vfs*, int size, char* out) { return base_layer->xGetLastError(base_layer, size, out); }
int current_time_ms(sqlite3_vfs*, sqlite3_int64* out) {
    if (base_layer->iVersion >= 2 && base_layer->xCurrentTimeInt64 != nullptr) {
        return base_layer->xCurrentTimeInt64(base_layer, out);
    }
    double days = 0;
    const int rc = base_layer->xCurrentTime(base_layer, &days);
    *out = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

bool register_layer() {
    if (sqlite3_initialize() != SQLITE_OK) return false;
    base_layer = sqlite3_vfs_find(nullptr);
    if (base_layer == nullptr) return false;
    static sqlite3_vfs layer{};
    layer.iVersion = 2;
    layer.szOsFile = static_cast<int>(sizeof(File)) + base_layer->szOsFile;
    layer.mxPathname = base_layer->mxPathname;
    layer.zName = layer_name;
    layer.xOpen = open_file;
    layer.xDelete = delete_file;
    layer.xAccess = file_access;
    layer.xFullPathname = full_pathname;
    layer.xDlOpen = dl_open;
    layer.xDlError = dl_error;
    layer.xDlSym = dl_sym;
    layer.xDlClose = dl_close;
    layer.xRandomness = randomness;
    layer.xSleep = sleep_for;
    layer.xCurrentTime = current_time;
    layer.xGetLastError = get_last_error;
    layer.xCurrentTimeInt64 = current_time_ms;
    return sqlite3_vfs_register(&layer, 0) == SQLITE_OK;
}

}  // namespace

const char* read_only_vfs() {
    static const bool registered = register_layer();
    // Unregistered, the name opens nothing ("no such vfs"): a failure, never the default layer.
    (void)registered;
    return layer_name;
}

}  // namespace tessellane::db
