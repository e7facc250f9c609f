#pragma once
// A full disk for SQLite, as a file system that has run out of space shows it: files still
// open and read, but nothing grows. While a FullDisk lives it is SQLite's default file layer
// (wrapping the real one); `full` turns the space on and off. Close what was opened under it
// before it goes.
#include <sqlite3.h>

#include <atomic>

namespace kavrel::test {

class FullDisk {
  public:
    static inline std::atomic<bool> full{false};

    FullDisk() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "kavrel-full-disk";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = Open;
        full = true;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FullDisk() {
        full = false;
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };

    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    // Each file keeps its own real methods: the log and the database lock differently.
    static const sqlite3_io_methods* M(sqlite3_file* f) { return Real(f)->pMethods; }

    static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* self = static_cast<FullDisk*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
        int rc = self->real_->xOpen(self->real_, name, file->real, flags, outFlags);
        file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? &kMethods : nullptr;
        return rc;
    }

    static inline const sqlite3_io_methods kMethods = {
        3,
        [](sqlite3_file* f) { return M(f)->xClose(Real(f)); },
        [](sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
            return M(f)->xRead(Real(f), buf, n, off);
        },
        [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
            return full ? SQLITE_FULL : M(f)->xWrite(Real(f), buf, n, off);
        },
        [](sqlite3_file* f, sqlite3_int64 size) { return M(f)->xTruncate(Real(f), size); },
        [](sqlite3_file* f, int flags) { return M(f)->xSync(Real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return M(f)->xFileSize(Real(f), size); },
        [](sqlite3_file* f, int lock) { return M(f)->xLock(Real(f), lock); },
        [](sqlite3_file* f, int lock) { return M(f)->xUnlock(Real(f), lock); },
        [](sqlite3_file* f, int* out) { return M(f)->xCheckReservedLock(Real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return M(f)->xFileControl(Real(f), op, arg); },
        [](sqlite3_file* f) { return M(f)->xSectorSize(Real(f)); },
        [](sqlite3_file* f) { return M(f)->xDeviceCharacteristics(Real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            if (M(f)->iVersion < 2 || !M(f)->xShmMap) return SQLITE_IOERR;
            // The shared index grows by writing to it: no space, no growth.
            if (full && extend) return SQLITE_FULL;
            return M(f)->xShmMap(Real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int off, int n, int flags) {
            return M(f)->iVersion < 2 ? SQLITE_IOERR : M(f)->xShmLock(Real(f), off, n, flags);
        },
        [](sqlite3_file* f) {
            if (M(f)->iVersion >= 2) M(f)->xShmBarrier(Real(f));
        },
        [](sqlite3_file* f, int del) {
            return M(f)->iVersion < 2 ? SQLITE_OK : M(f)->xShmUnmap(Real(f), del);
        },
        [](sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
            if (M(f)->iVersion < 3) {
                *out = nullptr;
                return SQLITE_OK;
            }
            return M(f)->xFetch(Real(f), off, n, out);
        },
        [](sqlite3_file* f, sqlite3_int64 off, void* p) {
            return M(f)->iVersion < 3 ? SQLITE_OK : M(f)->xUnfetch(Real(f), off, p);
        },
    };

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
};

}  // namespace kavrel::test
