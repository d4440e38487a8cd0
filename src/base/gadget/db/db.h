// The device database: the SQLite file "gadget/gadget.db" of the program's
// archives, opened read-only through the SQLite file system "archive", which
// serves files straight from the asset manager's memory.
//
// The database and its models (db/) stay in namespace gadget: gadget::Model
// and gadget::open_database are the names the rest of the system knows.

#ifndef BASE_GADGET_DB_DB_H_
#define BASE_GADGET_DB_DB_H_

#include <sqlite3.h>

namespace gadget {

// The name of the SQLite file system over the asset manager.
inline constexpr char kArchiveVfsName[] = "archive";
// The asset that holds the device database.
inline constexpr char kDatabaseAsset[] = "gadget/gadget.db";

// The process's connection to the device database, opened read-only on the
// first call. A failed open is logged once and not retried: this and every
// later call return null. The connection is never closed.
sqlite3* open_database();

// Registers the "archive" file system with SQLite (not as the default) on the
// first call; later calls do nothing. open_database calls it.
void register_archive_vfs();

}  // namespace gadget

#endif  // BASE_GADGET_DB_DB_H_
