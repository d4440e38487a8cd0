#include "base/gadget/db/db.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "base/asset_manager.h"
#include "base/logging.h"

namespace gadget {
namespace {

// The file system "archive". Files are assets, read whole into memory when
// SQLite opens them and immutable from then on:
//
//   xOpen         the asset of that name, reported read-only; SQLITE_CANTOPEN
//                 when there is none (or no name: no temporary files)
//   xAccess       READWRITE: never; exists or readable: the asset exists
//   xFullPathname the name unchanged (there are no directories)
//   xRead         beyond the end: SQLITE_IOERR_READ; across the end: the bytes
//                 there are, the rest zeroed, SQLITE_IOERR_SHORT_READ
//   xWrite, xTruncate    refused; xDelete, xSync, xLock, xUnlock: nothing to do
//   device        SQLITE_IOCAP_IMMUTABLE: SQLite takes no locks and looks for
//                 no journal
//
// Randomness, time, sleep and the last error come from the platform's default
// file system; no extension is ever loaded.
//
// No exception may unwind through SQLite: every method that reaches the asset
// manager catches.
struct ArchiveVfs {
  sqlite3_vfs vfs;
  sqlite3_vfs* parent;  // the platform's default
};

// SQLite allocates the record and hands it to xOpen as raw memory; the shared
// pointer is constructed there by xOpen and destroyed by xClose.
struct ArchiveVfsFile {
  sqlite3_file base;
  std::shared_ptr<base::Asset> asset;
};
static_assert(sizeof(ArchiveVfsFile) == 24);

ArchiveVfsFile* file_of(sqlite3_file* file) { return reinterpret_cast<ArchiveVfsFile*>(file); }
sqlite3_vfs* parent_of(sqlite3_vfs* vfs) { return reinterpret_cast<ArchiveVfs*>(vfs)->parent; }

int file_close(sqlite3_file* file) {
  file_of(file)->asset.~shared_ptr();
  return SQLITE_OK;
}

int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  const base::Asset& asset = *file_of(file)->asset;
  if (offset < 0 || amount < 0) return SQLITE_IOERR_READ;
  const sqlite3_int64 remaining = static_cast<sqlite3_int64>(asset.size()) - offset;
  if (remaining < 0) return SQLITE_IOERR_READ;
  const sqlite3_int64 copied = std::min<sqlite3_int64>(remaining, amount);
  if (copied > 0) std::memcpy(buffer, asset.data() + offset, static_cast<size_t>(copied));
  if (copied < amount) {
    std::memset(static_cast<char*>(buffer) + copied, 0, static_cast<size_t>(amount - copied));
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int file_write(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_IOERR_WRITE; }
int file_truncate(sqlite3_file*, sqlite3_int64) { return SQLITE_IOERR_TRUNCATE; }
int file_sync(sqlite3_file*, int) { return SQLITE_OK; }

int file_size(sqlite3_file* file, sqlite3_int64* size) {
  *size = static_cast<sqlite3_int64>(file_of(file)->asset->size());
  return SQLITE_OK;
}

int file_lock(sqlite3_file*, int) { return SQLITE_OK; }
int file_unlock(sqlite3_file*, int) { return SQLITE_OK; }

int file_check_reserved_lock(sqlite3_file*, int* result) {
  *result = 0;
  return SQLITE_OK;
}

// No file control applies to an immutable in-memory file. SQLITE_NOTFOUND is
// SQLite's answer for "not handled": with it, pragmas and the other controls
// fall back to SQLite's own handling instead of silently doing nothing.
int file_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }

int file_sector_size(sqlite3_file*) { return 0; }
int file_device_characteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

const sqlite3_io_methods kIoMethods = {
    1,  // iVersion
    file_close,
    file_read,
    file_write,
    file_truncate,
    file_sync,
    file_size,
    file_lock,
    file_unlock,
    file_check_reserved_lock,
    file_control,
    file_sector_size,
    file_device_characteristics,
    nullptr,  // xShmMap and the rest belong to later versions
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int vfs_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int, int* out_flags) {
  file->pMethods = nullptr;  // SQLite calls no xClose for a file left without methods
  if (name == nullptr) return SQLITE_CANTOPEN;
  std::shared_ptr<base::Asset> asset;
  try {
    asset = base::AssetManager::instance().get(name);
  } catch (...) {
    return SQLITE_CANTOPEN;  // the asset manager has logged why
  }
  new (&file_of(file)->asset) std::shared_ptr<base::Asset>(std::move(asset));
  file->pMethods = &kIoMethods;
  if (out_flags) *out_flags = SQLITE_OPEN_READONLY;
  return SQLITE_OK;
}

int vfs_delete(sqlite3_vfs*, const char*, int) { return SQLITE_OK; }

int vfs_access(sqlite3_vfs*, const char* name, int flags, int* result) {
  *result = 0;
  if (flags == SQLITE_ACCESS_READWRITE || name == nullptr) return SQLITE_OK;
  try {
    *result = base::AssetManager::instance().has(name) ? 1 : 0;
  } catch (...) {
    *result = 0;
  }
  return SQLITE_OK;
}

// The output always ends in a NUL; a name that does not fit is refused.
int vfs_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  if (size <= 0) return SQLITE_CANTOPEN;
  const size_t length = std::strlen(name);
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t copied = std::min(length, room);
  std::memcpy(out, name, copied);
  out[copied] = '\0';
  return length > room ? SQLITE_CANTOPEN : SQLITE_OK;
}

void* vfs_dl_open(sqlite3_vfs* vfs, const char* name) {
  sqlite3_vfs* parent = parent_of(vfs);
  return parent->xDlOpen ? parent->xDlOpen(parent, name) : nullptr;
}

void vfs_dl_error(sqlite3_vfs* vfs, int size, char* message) {
  sqlite3_vfs* parent = parent_of(vfs);
  if (parent->xDlError)
    parent->xDlError(parent, size, message);
  else if (size > 0)
    message[0] = '\0';
}

void (*vfs_dl_sym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }

void vfs_dl_close(sqlite3_vfs* vfs, void* handle) {
  sqlite3_vfs* parent = parent_of(vfs);
  if (parent->xDlClose) parent->xDlClose(parent, handle);
}

int vfs_randomness(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* parent = parent_of(vfs);
  return parent->xRandomness(parent, size, out);
}

int vfs_sleep(sqlite3_vfs* vfs, int microseconds) {
  sqlite3_vfs* parent = parent_of(vfs);
  return parent->xSleep(parent, microseconds);
}

int vfs_current_time(sqlite3_vfs* vfs, double* now) {
  sqlite3_vfs* parent = parent_of(vfs);
  return parent->xCurrentTime(parent, now);
}

int vfs_get_last_error(sqlite3_vfs* vfs, int size, char* message) {
  sqlite3_vfs* parent = parent_of(vfs);
  return parent->xGetLastError ? parent->xGetLastError(parent, size, message) : 0;
}

bool register_vfs_once() {
  sqlite3_vfs* parent = sqlite3_vfs_find(nullptr);
  BASE_RUNTIME_ASSERT(parent != nullptr);
  auto* archive = static_cast<ArchiveVfs*>(sqlite3_malloc(sizeof(ArchiveVfs)));
  BASE_RUNTIME_ASSERT(archive != nullptr);
  std::memset(archive, 0, sizeof(ArchiveVfs));
  sqlite3_vfs& vfs = archive->vfs;
  vfs.iVersion = 1;
  vfs.szOsFile = sizeof(ArchiveVfsFile);
  vfs.mxPathname = parent->mxPathname;
  vfs.zName = kArchiveVfsName;
  vfs.pAppData = nullptr;
  vfs.xOpen = vfs_open;
  vfs.xDelete = vfs_delete;
  vfs.xAccess = vfs_access;
  vfs.xFullPathname = vfs_full_pathname;
  vfs.xDlOpen = vfs_dl_open;
  vfs.xDlError = vfs_dl_error;
  vfs.xDlSym = vfs_dl_sym;
  vfs.xDlClose = vfs_dl_close;
  vfs.xRandomness = vfs_randomness;
  vfs.xSleep = vfs_sleep;
  vfs.xCurrentTime = vfs_current_time;
  vfs.xGetLastError = vfs_get_last_error;
  archive->parent = parent;
  // The record lives until the process ends.
  const int rc = sqlite3_vfs_register(&vfs, 0);
  if (rc != SQLITE_OK) LOG(ERROR) << "sqlite3_vfs_register() failed with error code " << rc;
  return rc == SQLITE_OK;
}

sqlite3* open_device_database() {
  register_archive_vfs();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(kDatabaseAsset, &db, SQLITE_OPEN_READONLY, kArchiveVfsName);
  if (rc != SQLITE_OK) {
    LOG(ERROR) << "sqlite3_open() failed with error code " << rc;
    sqlite3_close(db);
    db = nullptr;
  }
  return db;
}

}  // namespace

void register_archive_vfs() {
  static const bool registered = register_vfs_once();
  (void)registered;
}

sqlite3* open_database() {
  static sqlite3* const db = open_device_database();
  return db;
}

}  // namespace gadget
