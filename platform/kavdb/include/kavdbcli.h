// kavdbcli: the client library of the database, as an embedded engine on SQLite.
// Programs load libkavdbcli.so at run time and bind these 79 functions by name. Every function
// returns 0 or a status code of the 10000 range (KavDbCodes below); it never throws. Calls may come
// from any thread but are serialised inside; a client handle belongs to the caller that created it.
//
// Memory: a block handed out through a `void**` argument is allocated by the library and released
// by the caller with FreePtr; on success the block is never null, even when it holds no bytes. On a
// non-zero return nothing is allocated and out pointers are left untouched. The in-place calls
// (FindRec, FindRecNext, NewRec, ModRec, DelRec, CursorOperation) write into the caller's buffer
// and never replace the caller's pointer. A null pointer argument gives KAVDB_BAD_POINTER.
//
// Storage: a client handle is bound to one service by InitUserEx (the 211-byte connection block):
// the block's "Server" text is the data directory (empty: $KAV_DATA_DIR, else ~/.local/share/kav),
// its "Service" text names the database file <dir>/<Service>.kdb (letters, digits, '_', '-', '.').
// A service holds any number of tablespaces, each known by a name and a database id ("SYSDB" is
// 19). One transaction of a handle covers all tablespaces of its service.
//
// Numbers: record type = 10000 + table index in the dictionary; field number = table index * 1000 +
// field position; key field number 1 means "no key" (natural order: insertion order). A record
// image is the row length long: record length minus data offset of the table's dictionary entry.
#pragma once
#include <stdint.h>

#if defined(KAVDB_BUILDING)
#define KAVDB_API __attribute__((visibility("default")))
#else
#define KAVDB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Status codes the library returns (texts are the client's message table).
enum KavDbCodes {
  KAVDB_OK = 0,
  KAVDB_TRANSACTION_FAILED = 10001,  // could not begin a transaction
  KAVDB_NOT_FOUND = 10002,  // no record, no further record, no blob, no lock, count of none
  KAVDB_NO_SUCH_TABLESPACE = 10003,  // OpenDbExA: the service holds no tablespace of that name
  KAVDB_DB_CLOSED = 10004,           // the database id is not open on this handle
  KAVDB_DUPLICATE = 10005,       // unique key exists; record locked by another handle; name exists
  KAVDB_WRITE_ERROR = 10006,     // the file could not be written: no room, I/O error, read-only
  KAVDB_READ_ERROR = 10011,      // a file could not be read
  KAVDB_BAD_TABLE = 10012,       // record type not in the dictionary
  KAVDB_BAD_KEY = 10013,         // field number not a key of the table
  KAVDB_NO_USER = 10014,         // unknown client handle (10014 is also the callers' "no handle")
  KAVDB_BAD_CONNECTION = 10015,  // malformed connection block; handle not bound to a service
  KAVDB_NO_MEMORY = 10016,
  KAVDB_BAD_DB_ID = 10017,           // OpenDbExA: the name is stored under another id
  KAVDB_ALREADY_OPEN = 10020,        // OpenDbExA of a database open on the handle already
  KAVDB_NO_KEY = 10021,              // FindRec/FindRecNext without a defined key
  KAVDB_TRANSACTION_ACTIVE = 10023,  // BeginTransaction while one is open; admin call inside one
  KAVDB_SYSTEM_RECORD = 10025,       // DropDatabase of SYSDB
  KAVDB_BAD_DIRECTION = 10029,       // unknown cursor or bookmark operation
  KAVDB_DICT_MISMATCH = 10031,       // dictionary malformed or not matching the stored tables
  KAVDB_DICT_MISSING = 10034,        // CreateTablespace: no description file
  KAVDB_BAD_RECORD_SIZE = 10036,     // an image or length that is not the table's row length
  KAVDB_NOT_AVAILABLE = 10038,       // function not offered by this library
  KAVDB_NO_SUCH_SERVICE = 10039,     // service file missing or bad service name
  KAVDB_NAME_TOO_LONG = 10049,
  KAVDB_BAD_POINTER = 10050,      // a required pointer argument is null
  KAVDB_TIMEOUT = 10054,          // the database stayed busy past the connection's Timeout
  KAVDB_INTERNAL = 10057,         // unexpected failure inside the library
  KAVDB_NO_DIRECTORY = 10058,     // data directory missing or not writable; a -wal or -shm that
                                  // cannot be made or opened there
  KAVDB_NO_SUCH_OBJECT = 10060,   // unknown cursor id
  KAVDB_SEQUENCE_FAILED = 10061,  // unknown sequence, or a sequence past its maximum without cycle
  KAVDB_DAMAGED = 10065           // the file is no database of this library or is damaged
};

// --- Connection
// --------------------------------------------------------------------------------------

// Releases a block that the library handed out. Null gives KAVDB_BAD_POINTER.
KAVDB_API int32_t FreePtr(void* block);
// Creates a client handle and writes it to *handle (never 10014). The handle is unbound until
// InitUserEx or Connect. Released with FreeDbHandler.
KAVDB_API int32_t CreateDbHandler(int32_t* handle);
// Binds the handle to the service named by the 211-byte connection block (caller's buffer, read
// only): length 211 at 0, user at 8, computer at 40, "Server" at 72, "Service" at 104, "Openmode"
// at 168, UseBlob 200, UseLock 201, EnableEvents 202, process id 203, "Timeout" (seconds, 0 = 10)
// at 207. The service file must exist (10039) and be readable (10011); a busy database is waited
// for up to Timeout, then 10054. The first reader of a service makes the -wal and -shm beside its
// file: with no room for them 10006, in a directory where they cannot be made 10058. 10065 only for
// a file SQLite finds corrupt or no service of this library.
KAVDB_API int32_t InitUserEx(int32_t handle, const void* connectionBlock);
// Stores an access code for the handle (caller's buffer, copied). Always 0 for a valid handle.
KAVDB_API int32_t SetCode(int32_t handle, int32_t length, const char* code);
// Rolls back the handle's open transaction, drops its locks, cursors and bookmarks, closes it.
KAVDB_API int32_t FreeDbHandler(int32_t handle);

// --- Administration
// --------------------------------------------------------------------------------- A new service:
// CreateDbHandler, Connect(h, dataDir) (or InitUserEx of an existing service's block),
// CreateDatabase(h, serviceName, "", ""), FreeDbHandler. Then tablespaces on a handle bound to the
// service by InitUserEx: CreateTablespace("SYSDB") first, then the others.

// Binds the handle to a data directory only (caller's text; empty: the default directory), for
// CreateDatabase, GetServiceNames, GetAllBinaryDescriptor, GetV3FileInfo and RestoreTimestamps.
KAVDB_API int32_t Connect(int32_t handle, const char* server);
// Creates the empty service file <dir>/<service>.kdb (the directory too when missing). second and
// third are not used (may be null). An existing service gives 10005.
KAVDB_API int32_t CreateDatabase(int32_t handle, const char* service, const char* second,
                                 const char* third);
// Creates a tablespace in the handle's service from a dictionary block kept in a description file:
// `name` is either a tablespace name, read from <dir>/<NAME>.dbd, or a path ending in ".dbd"
// (absolute, or relative to the data directory) whose base name is the tablespace name. Names are
// upper-cased. Id: "SYSDB" gets 19. Any other tablespace gets the "dbid" of SYSDB's "tablespace"
// row of that name when one exists; otherwise max(stored ids, 19) + 1, and a row {name, dbid,
// vermajor, verminor, versub, verbuild} is appended to SYSDB's "tablespace" table, the versions
// taken from the dictionary header's first eight bytes (four signed 16-bit numbers: major, minor,
// sub, build). SYSDB must exist first (10003). An existing name gives 10005, a malformed dictionary
// 10031, a missing file 10034.
KAVDB_API int32_t CreateTablespace(int32_t handle, const char* name);
// Drops the tablespace `name` of the handle's service with all its records and its "tablespace"
// row. SYSDB cannot be dropped (10025); an unknown name gives 10003; inside a transaction 10023.
KAVDB_API int32_t DropDatabase(int32_t handle, const char* name);
// Copies the handle's service into the next archive <dir>/archive/<service>.<n>.kdb (n = 1, 2,
// ...).
KAVDB_API int32_t ArchiveDb(int32_t handle);
// Replaces the contents of the handle's service by archive n (n <= 0: the newest). 10002 when there
// is no such archive; inside a transaction 10023.
KAVDB_API int32_t RestoreArchive(int32_t handle, int32_t archive);
// Rebuilds the key columns of every table of the service from the stored images, then every index.
KAVDB_API int32_t Reindex(int32_t handle);
// Lists the services of the handle's data directory: *block (library's, FreePtr) holds *count
// zero-terminated names, *bytes long (0 and *count 0 when there is none).
KAVDB_API int32_t GetServiceNames(int32_t handle, void** block, int32_t* bytes, int32_t* count);
// Checks that `service` in the handle's data directory is a sound database of this library (quick
// integrity check of the whole file): 0, 10039 when missing, 10065 when damaged. When first and
// second name a tablespace and one of its tables, only that table and its indexes are checked
// (10003 for an unknown tablespace, 10012 for an unknown table); empty or null: the whole file.
KAVDB_API int32_t RestoreTimestamps(int32_t handle, const char* service, const char* first,
                                    const char* second);
// The dictionaries of every tablespace of `service`: *block (library's, FreePtr), *bytes long:
// int32 count, then per tablespace a 260-byte zero-terminated name, an int32 length L and L bytes
// of dictionary.
KAVDB_API int32_t GetAllBinaryDescriptor(int32_t handle, const char* service, void** block,
                                         int32_t* bytes);
// For one 60-byte file entry (caller's buffer): *first = 0, *second = the service file's size in
// KiB, *third = its page size. 10039 when the service is missing.
KAVDB_API int32_t GetV3FileInfo(int32_t handle, const char* service, const void* fileEntry,
                                int32_t* first, int32_t* second, int32_t* third);

// --- Tablespaces and dictionaries
// --------------------------------------------------------------------

// Opens tablespace `name` (any case) under `dbId` on the handle. 10020 when already open on the
// handle, 10003 when the service lacks it, 10017 when it is stored under another id, 10031 when its
// stored tables do not match its dictionary. The mode is not used.
KAVDB_API int32_t OpenDbExA(int32_t handle, int32_t dbId, const char* name, uint8_t mode);
// The dictionary block of an open database id: *block (library's, FreePtr) and *length. 10004 when
// the id is not open on the handle.
KAVDB_API int32_t GetDbDescription(int32_t handle, int32_t dbId, void** block, int32_t* length);

// --- Navigation (the handle's current record of (dbId, type), along the handle's defined key)
// --------

// Defines the key of (dbId, type) for this handle: a field number whose key kind is not 'n', or 1
// for none. The current record stays the same record.
KAVDB_API int32_t DefineKey(int32_t handle, int32_t dbId, int32_t type, int32_t keyField);
// First/previous/next/last record in key order; it becomes current; *row (library's, FreePtr)
// receives one image of `length` bytes (must be the row length: 10036). 10002 when there is none.
// After the current record is deleted, Next and Prev yield its neighbours.
KAVDB_API int32_t FirstRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row);
KAVDB_API int32_t PrevRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row);
KAVDB_API int32_t NextRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row);
KAVDB_API int32_t LastRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row);
// The current record again (library's block); 10002 when there is none or it was deleted.
KAVDB_API int32_t ReadCurrentRec(int32_t handle, int32_t dbId, int32_t type, int32_t length,
                                 void** row);

// --- Finds (in place: *image is the caller's buffer, holding the key value on entry)
// -----------------

// The first record whose defined key equals the key in *image; it is written over *image and
// becomes current. 10021 without a defined key, 10002 when none.
KAVDB_API int32_t FindRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image);
// The next record after the current one with the same key value as *image.
KAVDB_API int32_t FindRecNext(int32_t handle, int32_t dbId, int32_t type, int32_t length,
                              void** image);

// --- Selects (use their key argument; change neither the defined key nor the current record)
// --------- *rows is a block of the library (FreePtr) of whole images; *length holds the row length
// on entry and the byte count on exit. 10002 when no row qualifies. Keys compare as the field type
// says: text as the bytes up to the first zero, unsigned and case-sensitive; numbers as numbers
// (unsigned when flagged); compound keys component by component; ties in insertion order.

// Rows whose key equals the key in *keyImage (caller's), in insertion order.
KAVDB_API int32_t FindList(int32_t handle, int32_t* length, void** keyImage, void** rows,
                           int32_t dbId, int32_t type, int32_t keyField);
// Rows whose key equals any key of the images in *keyImages (caller's; *length on entry is their
// byte count): for each key in the order given, its rows in insertion order, each row once.
KAVDB_API int32_t FindListOr(int32_t handle, int32_t* length, void** keyImages, void** rows,
                             int32_t dbId, int32_t type, int32_t keyField);
// Rows whose key is >= the key in *keyImage, ascending.
KAVDB_API int32_t FindGreater(int32_t handle, int32_t* length, void** keyImage, void** rows,
                              int32_t dbId, int32_t type, int32_t keyField);
// Rows whose key is <= the key in *keyImage, ascending.
KAVDB_API int32_t FindLess(int32_t handle, int32_t* length, void** keyImage, void** rows,
                           int32_t dbId, int32_t type, int32_t keyField);
// Rows whose key lies between the keys of low and high (caller's images), both bounds included,
// ascending.
KAVDB_API int32_t FindBetween(int32_t handle, int32_t dbId, int32_t type, const void* low,
                              const void* high, void** rows, int32_t keyField, int32_t* length);
// Every row of the table in insertion order; *length is only written (byte count).
KAVDB_API int32_t GetAllRec(int32_t handle, int32_t dbId, int32_t type, int32_t* length,
                            void** rows);

// --- Writing (in place; text fields are normalised and the stored image is written back)
// -------------

// Appends the image; it becomes current. 10005 for a duplicate unique key.
KAVDB_API int32_t NewRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image);
// Replaces the record that the defined key locates (key value of *image), or, with no key defined,
// the current record. 10002 when there is none, 10005 for a duplicate unique key.
KAVDB_API int32_t ModRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image);
// Deletes the record located as for ModRec. A deleted current record stays the position for
// Next/Prev.
KAVDB_API int32_t DelRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image);

// --- Blobs (ids start at 1; 0 and -1 are never blobs)
// ---------------------------------------------------

// The blob's bytes: *data (library's, FreePtr; null for an empty blob) and *length. 10002 when
// none.
KAVDB_API int32_t FindBlob(int32_t handle, int32_t blobId, int32_t* length, void** data);
// Stores `length` bytes (caller's) as a new blob and writes its id; the id passed in is not used.
KAVDB_API int32_t NewBlob(int32_t handle, int32_t* blobId, int32_t length, const void* data);
// Deletes a blob. 10002 when there is none.
KAVDB_API int32_t DelBlob(int32_t handle, int32_t blobId);

// --- Transactions (one per handle, over the whole service)
// --------------------------------------------

// Begins the handle's transaction (the name is not used); 10023 when one is open. Writes outside a
// transaction commit on their own. Sequence values taken inside are kept on roll back.
KAVDB_API int32_t BeginTransaction(int32_t handle, const char* name, int32_t unused1,
                                   int32_t unused2);
// Ends it: commit 1, roll back 0. Without an open transaction 0.
KAVDB_API int32_t EndTransaction(int32_t handle, uint8_t commit);

// --- Counts, ids, time
// ---------------------------------------------------------------------------------

// Number of records of the table in *count; 10002 (count 0) when the table is empty.
KAVDB_API int32_t GetCount(int32_t handle, int32_t dbId, int32_t type, int32_t* count);
// Next value of a sequence: a row of SYSDB's "sequencies" whose "seq_name" equals the name without
// regard to case. The value handed out is "seq_id", which then advances by "seq_step" (0 counts as
// 1); past a non-zero "seq_max" it wraps to "seq_min" when "seq_recycle" is 1, else 10061. Unknown
// 10061.
KAVDB_API int32_t GetNextId(int32_t handle, const char* sequence, int32_t* value);
// The server's date as a yyyymmdd number (local time).
KAVDB_API int32_t GetServerTime(int32_t handle, int32_t* value);

// --- Record locks (visible to every handle and process on the service)
// ---------------------------------

// Locks (dbId, type, key) for the handle; 10005 when another handle holds it. Released by
// UnlockRecord or FreeDbHandler; locks of a process that died are dropped.
KAVDB_API int32_t LockRecord(int32_t handle, int32_t dbId, int32_t type, int32_t key);
// 10002 when the handle holds no such lock.
KAVDB_API int32_t UnlockRecord(int32_t handle, int32_t dbId, int32_t type, int32_t key);
// The holder's user name into holder (caller's, 32 bytes, zero-terminated); 10002 when not locked.
KAVDB_API int32_t WhoMadeLock(int32_t handle, int32_t dbId, int32_t type, int32_t key,
                              char* holder);
// Every lock of the service: *block (library's, FreePtr) of 28-byte entries, *bytes long: int32
// dbId, type, key, holder process id, holder handle, then 8 zero bytes. No lock: 0 bytes.
KAVDB_API int32_t GetRecLocks(int32_t handle, int32_t* bytes, void** block);

// --- Server cursors and bookmarks
// ---------------------------------------------------------------------

// A cursor over (dbId, type) along keyField (-1 or 1: insertion order) with its own position.
KAVDB_API int32_t CursorCreate(int32_t handle, int32_t dbId, int32_t type, int32_t keyField,
                               int32_t* cursor);
// 10060 for a cursor id the handle does not hold (CursorOperation too).
KAVDB_API int32_t CursorDrop(int32_t handle, int32_t cursor);
// Operation 0 first, 1 previous, 2 next, 3 last, 4 current: the row is written over image
// (caller's, `length` = row length). 10002 when there is none, 10029 for another operation.
KAVDB_API int32_t CursorOperation(int32_t handle, int32_t cursor, int32_t operation, int32_t length,
                                  void* image);
// A bookmark holding the handle's current record of (dbId, type).
KAVDB_API int32_t BookmarkCreate(int32_t handle, int32_t dbId, int32_t type, int32_t* bookmark);
KAVDB_API int32_t BookmarkDrop(int32_t handle, int32_t bookmark);
// Operation 0 sets the bookmark to the current record, 1 makes the bookmarked record current again
// (10002 when it holds none); another operation 10029.
KAVDB_API int32_t BookmarkOperation(int32_t handle, int32_t bookmark, uint8_t operation);

// --- Data items (small numbered values per database and kind)
// ---------------------------------------

// WriteData stores `value` as a data item of (dbId, kind) under owner key `owner`: *item > 0
// replaces that item (10002 when missing), otherwise a new item is made and its id written to
// *item.
KAVDB_API int32_t WriteData(int32_t handle, int32_t owner, int32_t* item, int32_t value,
                            int32_t dbId, uint8_t kind);
// FindData returns the items of (dbId, kind, owner) (only item `item` when item > 0) as int32 pairs
// {item id, value}: *block (library's, FreePtr), *bytes long. 10002 when none.
KAVDB_API int32_t FindData(int32_t handle, int32_t* bytes, void** block, int32_t owner,
                           int32_t item, int32_t dbId, uint8_t kind);

// --- Not offered: each returns KAVDB_NOT_AVAILABLE (10038)
// ------------------------------------------
KAVDB_API int32_t SqlOperation(int32_t handle, const char* sql, int32_t* query);
KAVDB_API int32_t SqlGetResult(int32_t handle, int32_t query, int32_t row, int32_t* bytes,
                               void** block, int32_t* count);
KAVDB_API int32_t SqlGetResultText(int32_t handle, void** text);
KAVDB_API int32_t StepToRelative(int32_t handle, int32_t dbId, int32_t type, int32_t steps);
KAVDB_API int32_t SetEventPtr(int32_t handle, void* callback);
KAVDB_API int32_t SetEventCookie(int32_t handle, void* cookie);
KAVDB_API int32_t OpenExtPackage(int32_t handle, const char* name);
KAVDB_API int32_t CloseExtPackage(int32_t handle, int32_t package);
KAVDB_API int32_t CallExtFnc(int32_t handle, int32_t package, const char* function, const void* in,
                             int32_t* bytes, void** out);
KAVDB_API int32_t CloseDb(int32_t handle, int32_t dbId);
KAVDB_API int32_t OpenDbEx(int32_t handle, int32_t dbId, const char* name);
KAVDB_API int32_t GetKavVersion(int32_t handle, int32_t* major, int32_t* minor);
KAVDB_API int32_t AddToTransaction(int32_t handle, int32_t dbId, int32_t type);
KAVDB_API int32_t GetServerParam(int32_t handle, const char* name, void** value);
KAVDB_API int32_t GetStatuses(int32_t handle, int32_t* bytes, void** block);
KAVDB_API int32_t RaimaStatistic(int32_t handle, int32_t dbId, int32_t* bytes, void** block);
KAVDB_API int32_t KillUser(int32_t handle, int32_t user);
KAVDB_API int32_t GetMaxuser(int32_t* count);
KAVDB_API int32_t GetCompanyDataFile(int32_t handle, int32_t* bytes, void** block);
KAVDB_API int32_t GetConditionedCount(int32_t handle, int32_t dbId, int32_t type, int32_t keyField,
                                      int32_t length, const void* low, const void* high,
                                      int32_t* count);
KAVDB_API int32_t Restructure(int32_t handle, const char* service, const void* block,
                              int32_t bytes);
KAVDB_API int32_t SetServerParam(int32_t handle, const char* name, const char* value);
KAVDB_API int32_t LockRecords(int32_t handle, int32_t count, const void* keys);
KAVDB_API int32_t SetUserInfo(int32_t handle, const char* info);

#ifdef __cplusplus
}
#endif
