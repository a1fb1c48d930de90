/*
 * Registers a SQLite file system that passes file operations on to the platform's and steps in at
 * two points, opens and syncs. vfsOpen builds each file as a wrapper with the platform's file
 * behind it, and the file functions find that inner file by pointer arithmetic. The callbacks
 * reach the live HeldSyncVfs through g_owner, which the constructor sets before registering and
 * the destructor clears after unregistering. A sync goes through onSync first, which may block the
 * calling thread until release().
 */
#include "HeldSyncVfs.h"

#include <sqlite3.h>

#include <cstdlib>

namespace {

HeldSyncVfs *g_owner = nullptr;
sqlite3_vfs *g_platform = nullptr;
sqlite3_vfs g_vfs {};

// Our file: the platform's file follows it in the same allocation.
struct HeldFile
{
    // Must stay the first member: SQLite passes a sqlite3_file pointer, which is cast to HeldFile.
    sqlite3_file base;
    sqlite3_io_methods methods;
};

sqlite3_file *platformFile(sqlite3_file *file)
{
    return reinterpret_cast<sqlite3_file *>(reinterpret_cast<HeldFile *>(file) + 1);
}

const sqlite3_io_methods &platformMethods(sqlite3_file *file)
{
    return *platformFile(file)->pMethods;
}

int fileClose(sqlite3_file *f) { return platformMethods(f).xClose(platformFile(f)); }
int fileRead(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset)
{
    return platformMethods(f).xRead(platformFile(f), data, amount, offset);
}
int fileWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    return platformMethods(f).xWrite(platformFile(f), data, amount, offset);
}
int fileTruncate(sqlite3_file *f, sqlite3_int64 size) { return platformMethods(f).xTruncate(platformFile(f), size); }
int fileSync(sqlite3_file *f, int flags)
{
    // Runs before the platform's xSync, so a held sync has not yet reached the platform.
    if (g_owner)
        g_owner->onSync();
    return platformMethods(f).xSync(platformFile(f), flags);
}
int fileSize(sqlite3_file *f, sqlite3_int64 *size) { return platformMethods(f).xFileSize(platformFile(f), size); }
int fileLock(sqlite3_file *f, int level) { return platformMethods(f).xLock(platformFile(f), level); }
int fileUnlock(sqlite3_file *f, int level) { return platformMethods(f).xUnlock(platformFile(f), level); }
int fileCheckReservedLock(sqlite3_file *f, int *out)
{
    return platformMethods(f).xCheckReservedLock(platformFile(f), out);
}
int fileControl(sqlite3_file *f, int op, void *arg) { return platformMethods(f).xFileControl(platformFile(f), op, arg); }
int fileSectorSize(sqlite3_file *f) { return platformMethods(f).xSectorSize(platformFile(f)); }
int fileDeviceCharacteristics(sqlite3_file *f) { return platformMethods(f).xDeviceCharacteristics(platformFile(f)); }
int fileShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return platformMethods(f).xShmMap(platformFile(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return platformMethods(f).xShmLock(platformFile(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file *f) { platformMethods(f).xShmBarrier(platformFile(f)); }
int fileShmUnmap(sqlite3_file *f, int deleteFlag) { return platformMethods(f).xShmUnmap(platformFile(f), deleteFlag); }
int fileFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return platformMethods(f).xFetch(platformFile(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return platformMethods(f).xUnfetch(platformFile(f), offset, page);
}

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *held = reinterpret_cast<HeldFile *>(file);
    // SQLite calls xClose after a failed open unless pMethods is null, so both pointers are
    // cleared before the refusal below can return.
    held->base.pMethods = nullptr;
    sqlite3_file *inner = platformFile(file);
    inner->pMethods = nullptr;
    if (g_owner && g_owner->refusesOpen())
        return SQLITE_CANTOPEN;
    const int rc = g_platform->xOpen(g_platform, name, inner, flags, outFlags);
    // Tests the methods, not rc: a failed open that still set them needs its xClose, which SQLite
    // reaches through the wrapper.
    if (!inner->pMethods)
        return rc;
    const sqlite3_io_methods &m = *inner->pMethods;
    // The table keeps the platform file's version, and later entries are filled only as far as it
    // goes: version 2 gets the shared memory functions but null for fetch and unfetch.
    held->methods = sqlite3_io_methods {m.iVersion, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize,
                                        fileLock, fileUnlock, fileCheckReservedLock, fileControl, fileSectorSize,
                                        fileDeviceCharacteristics,
                                        m.iVersion >= 2 ? fileShmMap : nullptr,
                                        m.iVersion >= 2 ? fileShmLock : nullptr,
                                        m.iVersion >= 2 ? fileShmBarrier : nullptr,
                                        m.iVersion >= 2 ? fileShmUnmap : nullptr,
                                        m.iVersion >= 3 ? fileFetch : nullptr,
                                        m.iVersion >= 3 ? fileUnfetch : nullptr};
    held->base.pMethods = &held->methods;
    return rc;
}

} // namespace

HeldSyncVfs::HeldSyncVfs()
{
    if (g_owner)
        std::abort(); // one at a time: it is the process's default file system
    g_platform = sqlite3_vfs_find(nullptr);
    g_vfs = *g_platform; // the platform's own functions, its own data
    g_vfs.pNext = nullptr;
    g_vfs.zName = "held-sync";
    // SQLite allocates this many bytes per file: with 160 for HeldFile and 120 for the platform,
    // 280, the inner file starting at byte 160.
    g_vfs.szOsFile = int(sizeof(HeldFile)) + g_platform->szOsFile;
    g_vfs.xOpen = vfsOpen;
    g_owner = this;
    sqlite3_vfs_register(&g_vfs, 1);
}

HeldSyncVfs::~HeldSyncVfs()
{
    // Wakes held syncs first; otherwise their threads would go on waiting.
    release();
    sqlite3_vfs_unregister(&g_vfs);
    sqlite3_vfs_register(g_platform, 1);
    g_owner = nullptr;
}

void HeldSyncVfs::hold()
{
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void HeldSyncVfs::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
    }
    m_released.notify_all();
}

void HeldSyncVfs::onSync()
{
    // Returns before the hold is looked at, so the creating thread never blocks here and can still
    // call release().
    if (std::this_thread::get_id() == m_serviceThread) {
        ++m_serviceThreadSyncs;
        return;
    }
    ++m_otherSyncs;
    std::unique_lock lock(m_mutex);
    if (!m_holding)
        return;
    ++m_held;
    // The condition is checked again on waking, so a thread stays held if hold() was called again
    // before it got the mutex.
    m_released.wait(lock, [this] { return !m_holding; });
    --m_held;
}
