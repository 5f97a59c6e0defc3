/*
 * A SQLite file layer that passes every call to the default layer, except that a write which would
 * lengthen a file under one folder fails with SQLITE_FULL while the shared flag is set. Each
 * opened file is a File header followed, at an aligned offset, by the real layer's own file
 * object, and real() finds that object. The constructor captures the default layer once, copies it
 * into the shared State with its own open, delete, access and path methods, and registers the copy
 * as default. Whether a file is watched is decided at open, so a later change of folder reaches
 * only files opened afterwards.
 */
#include "support/FullDisk.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include <sqlite3.h>

namespace newstest {

namespace {

// One process-wide instance serves every FullDisk; the mutex guards the folder and the first
// setup, and full is atomic because write reads it without the mutex.
struct State {
    std::mutex mutex;
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
    std::string folder;
    std::atomic<bool> full{false};
};

State& state()
{
    // A function-local static lives until the program exits, so the registered layer stays valid
    // after every FullDisk is gone.
    static State instance;
    return instance;
}

// A file opened through the full disk's layer: its own methods, then the real file's storage.
struct File {
    // base is the first member, so the sqlite3_file pointer SQLite passes in is also a pointer to
    // this File.
    sqlite3_file base;
    // Set once in open from the folder in force then; it never changes for the life of the file.
    bool watched;
};
// sizeof(File) rounded up to the strictest alignment, so the real file object after it is aligned:
// a 16-byte File with 16-byte alignment gives 16, a 24-byte one gives 32.
constexpr size_t kRealOffset = (sizeof(File) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

// The real layer's file object sits kRealOffset bytes in, in the room that the constructor's
// larger szOsFile reserves.
sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
}

// This method and those after it down to unfetch only forward to the same slot of the real file's
// method table.
int close(sqlite3_file* file)
{
    return real(file)->pMethods->xClose(real(file));
}
int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}
int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    // Unwatched files, and watched files once full is cleared, write without any check.
    if (reinterpret_cast<File*>(file)->watched && state().full.load()) {
        sqlite3_int64 size = 0;
        // The size is asked of the real file on each write: with a file of 8192 bytes, 4096 bytes
        // at offset 4096 end at 8192 and pass, while the same write at 8192 would end at 12288 and
        // fail.
        int result = real(file)->pMethods->xFileSize(real(file), &size);
        if (result != SQLITE_OK)
            return result;
        // The bytes of a file are there already; only new ones need room.
        if (offset + amount > size)
            return SQLITE_FULL;
    }
    // Every other case goes straight to the real file.
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}
int truncate(sqlite3_file* file, sqlite3_int64 size)
{
    return real(file)->pMethods->xTruncate(real(file), size);
}
int sync(sqlite3_file* file, int flags)
{
    return real(file)->pMethods->xSync(real(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}
int lock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}
int unlock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}
int checkReservedLock(sqlite3_file* file, int* reserved)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), reserved);
}
int fileControl(sqlite3_file* file, int operation, void* argument)
{
    return real(file)->pMethods->xFileControl(real(file), operation, argument);
}
int sectorSize(sqlite3_file* file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}
int deviceCharacteristics(sqlite3_file* file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped)
{
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, mapped);
}
int shmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, count, flags);
}
void shmBarrier(sqlite3_file* file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}
int shmUnmap(sqlite3_file* file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}
int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages)
{
    return real(file)->pMethods->xFetch(real(file), offset, amount, pages);
}
int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages)
{
    return real(file)->pMethods->xUnfetch(real(file), offset, pages);
}

// One table of methods for each version the real files may have: SQLite calls only the
// methods of the version a file's table says.
const sqlite3_io_methods kMethods[] = {
    {1, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl,
     sectorSize, deviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl,
     sectorSize, deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, nullptr, nullptr},
    {3, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl,
     sectorSize, deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, fetch, unfetch},
};

// pMethods is cleared first, so a failed real open leaves this file with no methods as well.
int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto& shared = state();
    auto* wrapped = reinterpret_cast<File*>(file);
    wrapped->base.pMethods = nullptr;
    {
        std::lock_guard guard(shared.mutex);
        // Matching on folder plus "/" keeps folder "/tmp/a" from also catching "/tmp/ab/x"; the
        // lock is needed because a new FullDisk may be rewriting the folder.
        wrapped->watched = name && std::string(name).starts_with(shared.folder + "/");
    }
    // The real layer builds its file in the storage after the header; its table version picks one
    // of kMethods, and clamping sends a version 4 or higher to the version 3 table.
    int result = shared.real->xOpen(shared.real, name, real(file), flags, outFlags);
    // A file the real layer left without methods is not closed by SQLite; neither is this one.
    if (const sqlite3_io_methods* methods = real(file)->pMethods)
        wrapped->base.pMethods = &kMethods[std::clamp(methods->iVersion, 1, 3) - 1];
    // The real layer's result is passed on unchanged, failure included.
    return result;
}

// Delete, access and path resolution behave exactly as in the real layer.
int remove(sqlite3_vfs*, const char* name, int syncDirectory)
{
    return state().real->xDelete(state().real, name, syncDirectory);
}
int access(sqlite3_vfs*, const char* name, int flags, int* answer)
{
    return state().real->xAccess(state().real, name, flags, answer);
}
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return state().real->xFullPathname(state().real, name, size, out);
}

} // namespace

// Only the first FullDisk copies the default layer; later ones reuse the copy and only set the
// folder and the flag.
FullDisk::FullDisk(const std::string& folder)
{
    auto& shared = state();
    std::lock_guard guard(shared.mutex);
    if (!shared.real) {
        // A null name asks SQLite for whichever layer is default at this moment.
        shared.real = sqlite3_vfs_find(nullptr);
        shared.vfs = *shared.real;
        // SQLite allocates szOsFile bytes for each file, which must hold both the header and the
        // real file.
        shared.vfs.szOsFile = static_cast<int>(kRealOffset) + shared.real->szOsFile;
        shared.vfs.zName = "quorvane-full-disk";
        shared.vfs.pAppData = nullptr;
        // pNext belongs to SQLite's list of layers and is filled in when the layer is registered.
        shared.vfs.pNext = nullptr;
        shared.vfs.xOpen = open;
        shared.vfs.xDelete = remove;
        shared.vfs.xAccess = access;
        shared.vfs.xFullPathname = fullPathname;
    }
    shared.folder = folder;
    shared.full = true;
    // The second argument makes the layer the default; registering it again, as a later FullDisk
    // does, only moves it back to the default position.
    sqlite3_vfs_register(&shared.vfs, 1);
}

// The folder is left as it was; with full cleared, watched files write freely again.
FullDisk::~FullDisk()
{
    auto& shared = state();
    shared.full = false;
    // Files opened through the layer keep using it: it stays registered, no longer the default.
    sqlite3_vfs_register(shared.real, 1);
}

} // namespace newstest
