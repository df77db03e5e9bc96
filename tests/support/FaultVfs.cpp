/*
 * Interposes on SQLite's file access. install() fills a VFS whose methods hand over to the real
 * one, kept in pAppData, and vfsOpen wraps each real file in a File whose kMethods forward in the
 * same way. Calls that have a letter in Call pass through count() first, which numbers and logs
 * them, raises the kill and tells fileWrite whether to fail. Counters and armed faults share one
 * static State, and the faults act only between startCounting() and stopCounting().
 */
#include "support/FaultVfs.h"

#include <sqlite3.h>

#include <csignal>
#include <cstring>

namespace faultvfs {

namespace {

// Zero disarms killAt and failFrom, because counted calls are numbered from 1. goodWrites needs -1
// for that, as 0 is a real limit: the first growing write fails.
struct State {
    sqlite3_vfs* real = nullptr;
    bool counting = false;
    int count = 0;
    int killAt = 0;
    int failFrom = 0;
    int failCode = SQLITE_OK;
    int goodWrites = -1;  // growing writes let through before they fail; -1: no such limit
    int grown = 0;
    int failed = 0;
    QByteArray log;
};

State& state() {
    static State s;
    return s;
}

// Our file handle; the real one follows it in the same allocation.
struct File {
    // Must stay the first member: SQLite holds a sqlite3_file* to this struct, and the casts back
    // to File rely on both having the same address.
    sqlite3_file base;
    sqlite3_file* real;
    bool journal;
};

sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->real;
}

// Delete and access calls carry a path but no open flags, so the journal is told by its name:
// "a.db-journal" gives true, "a.db" and a null name give false.
bool isJournalName(const char* name) {
    return name && (std::strstr(name, "-journal") || std::strstr(name, "-mj"));
}

// Counts a call; dies here when this is the call to die before. True when a write must fail.
bool count(Call call, bool journal) {
    State& s = state();
    if (!s.counting) {
        return false;
    }
    ++s.count;
    const char letter = char(call);
    s.log.append(journal ? char(letter - 'a' + 'A') : letter);
    // Callers count before they forward, so with killAt at 3, calls 1 and 2 have reached the real
    // VFS and call 3 has not. SIGKILL cannot be caught, so no destructor or rollback runs.
    if (s.count == s.killAt) {
        std::raise(SIGKILL);
    }
    // Only fileWrite uses this result; reads, syncs and truncates go on working after writes begin
    // to fail.
    return s.failFrom > 0 && s.count >= s.failFrom;
}

bool count(Call call, sqlite3_file* file) {
    return count(call, reinterpret_cast<File*>(file)->journal);
}

int fileClose(sqlite3_file* file) {
    return real(file)->pMethods->xClose(real(file));
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    count(Call::Read, file);
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    State& s = state();
    const bool failing = count(Call::Write, file);
    if (failing || (s.counting && s.goodWrites >= 0)) {
        // Like a full disk: a write that needs no new room (a page written back in place, as
        // a rollback does) still succeeds.
        sqlite3_int64 size = 0;
        // Asks the real file directly, so this check adds nothing to the count or the log.
        real(file)->pMethods->xFileSize(real(file), &size);
        // A write grows the file when its end lies past the current size. With a size of 8192,
        // 4096 bytes at offset 4096 end at 8192 and pass; at offset 8192 they end at 12288 and may
        // fail. With goodWrites at 2, grown is 0 and 1 for the two that pass and 2 for the third,
        // which fails. When `failing` is true, grown is left alone.
        if (offset + amount > size && (failing || s.grown++ >= s.goodWrites)) {
            ++s.failed;
            return s.failCode;
        }
    }
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    count(Call::Truncate, file);
    return real(file)->pMethods->xTruncate(real(file), size);
}

int fileSync(sqlite3_file* file, int flags) {
    count(Call::Sync, file);
    return real(file)->pMethods->xSync(real(file), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    count(Call::FileSize, file);
    return real(file)->pMethods->xFileSize(real(file), size);
}

int fileLock(sqlite3_file* file, int level) {
    count(Call::Lock, file);
    return real(file)->pMethods->xLock(real(file), level);
}

int fileUnlock(sqlite3_file* file, int level) {
    count(Call::Unlock, file);
    return real(file)->pMethods->xUnlock(real(file), level);
}

int fileCheckLock(sqlite3_file* file, int* result) {
    count(Call::CheckLock, file);
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}

int fileControl(sqlite3_file* file, int op, void* argument) {
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}

int fileSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, memory);
}

int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}

void fileShmBarrier(sqlite3_file* file) {
    real(file)->pMethods->xShmBarrier(real(file));
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer) {
    return real(file)->pMethods->xFetch(real(file), offset, amount, pointer);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
    return real(file)->pMethods->xUnfetch(real(file), offset, pointer);
}

// The entries are positional and must follow the order of sqlite3_io_methods. Version 3 tells
// SQLite that the shared-memory methods and xFetch and xUnfetch are present.
const sqlite3_io_methods kMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* ours = reinterpret_cast<File*>(file);
    // The real handle starts right after ours, in the room install() reserves through szOsFile.
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    ours->journal = (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL)) != 0;
    count(Call::Open, ours->journal);
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    const int rc = realVfs->xOpen(realVfs, name, ours->real, flags, outFlags);
    // SQLite calls xClose even after a failed open if pMethods is set, so ours is set exactly when
    // the real VFS set its own.
    ours->base.pMethods = ours->real->pMethods ? &kMethods : nullptr;
    return rc;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    count(Call::Delete, isJournalName(name));
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xDelete(realVfs, name, syncDir);
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    count(Call::Access, isJournalName(name));
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xAccess(realVfs, name, flags, result);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xFullPathname(realVfs, name, size, out);
}

void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xDlOpen(realVfs, name);
}

void vfsDlError(sqlite3_vfs* vfs, int size, char* out) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    realVfs->xDlError(realVfs, size, out);
}

void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xDlSym(realVfs, handle, symbol);
}

void vfsDlClose(sqlite3_vfs* vfs, void* handle) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    realVfs->xDlClose(realVfs, handle);
}

int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xRandomness(realVfs, size, out);
}

int vfsSleep(sqlite3_vfs* vfs, int microseconds) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xSleep(realVfs, microseconds);
}

int vfsCurrentTime(sqlite3_vfs* vfs, double* now) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xCurrentTime(realVfs, now);
}

int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xGetLastError(realVfs, size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    auto* realVfs = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return realVfs->xCurrentTimeInt64(realVfs, now);
}

}  // namespace

void install() {
    // Static because SQLite keeps the pointer given at registration and does not copy the struct.
    static sqlite3_vfs vfs;
    State& s = state();
    // A set `real` marks the VFS as installed, so a repeat call does not clear a struct that
    // SQLite has in its list.
    if (s.real) {
        return;
    }
    sqlite3_initialize();
    s.real = sqlite3_vfs_find("unix");
    vfs = sqlite3_vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
    vfs.mxPathname = s.real->mxPathname;
    vfs.zName = "tarvix-fault";
    vfs.pAppData = s.real;
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    sqlite3_vfs_register(&vfs, 1);
}

// Leaves the armed faults and `grown` as they are: a fault stays armed for the next count, and
// only failWritesAfter() starts its budget of growing writes afresh.
void startCounting() {
    State& s = state();
    s.count = 0;
    s.failed = 0;
    s.log.clear();
    s.counting = true;
}

void stopCounting() {
    state().counting = false;
}

int callCount() {
    return state().count;
}

QByteArray callLog() {
    return state().log;
}

void killBefore(int n) {
    state().killAt = n;
}

void failWritesFrom(int n, int code) {
    state().failFrom = n;
    state().failCode = code;
}

void failWritesAfter(int good, int code) {
    state().goodWrites = good;
    state().grown = 0;
    state().failCode = code;
}

int failedWrites() {
    return state().failed;
}

// Both cases are listed because journal calls are logged in capitals. Opening counts only as 'O';
// an 'o', the opening of another file, falls to the default.
bool changesDisk(char letter) {
    switch (letter) {
        case 'w':
        case 'W':
        case 't':
        case 'T':
        case 's':
        case 'S':
        case 'd':
        case 'D':
        case 'O':  // opening a journal creates it
            return true;
        default:
            return false;
    }
}

}  // namespace faultvfs
