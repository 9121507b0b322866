// FncLoader: the binding of the client library. The one global instance, fncLoader, loads
// libkavdbcli.so while the program starts (KAV_DBCLI, then the program's directory, then the
// loader path) and binds its 79 functions by name. A missing library or function leaves its slot
// null; a caller tests the slot first (DbBound) and raises 10038 naming it.
// The binding is written during static initialisation and only read afterwards; one thread.
// The client library's own header is never included: the slot types below are the contract.
#pragma once
#include <cstdint>
#include <memory>

#include "DbDescError.h"
#include "DynLoad.h"

// Every client-library function returns 0 for success or a status code of 10000..10069.
// h: client handle; id: database id; type: record type; len: row length; key: key field number.
// Blocks that come back through void** belong to the library: copy, then release with FreePtr.
//
// X(slot name without "pf", decorated export name, parameter list), in slot order.
#define KAV_DBCLI_FUNCTIONS(X)                                                                     \
  X(FreePtr, "_FreePtr@4", (void* block))                                                          \
  X(CreateDbHandler, "_CreateDbHandler@4", (int32_t * h))                                          \
  X(InitUserEx, "_InitUserEx@8", (int32_t h, const char* info))                                    \
  X(SetCode, "_SetCode@12", (int32_t h, int32_t length, const char* code))                         \
  X(FreeDbHandler, "_FreeDbHandler@4", (int32_t h))                                                \
  X(ArchiveDb, "_ArchiveDb@4", (int32_t h))                                                        \
  X(RestoreArchive, "_RestoreArchive@8", (int32_t h, int32_t archive))                             \
  X(CreateDatabase, "_CreateDatabase@16",                                                          \
    (int32_t h, const char* first, const char* second, const char* third))                         \
  X(Connect, "_Connect@8", (int32_t h, const char* server))                                        \
  X(DropDatabase, "_DropDatabase@8", (int32_t h, const char* name))                                \
  X(CreateTablespace, "_CreateTablespace@8", (int32_t h, const char* name))                        \
  X(Reindex, "_Reindex@4", (int32_t h))                                                            \
  X(GetServiceNames, "_GetServiceNames@16",                                                        \
    (int32_t h, void** block, int32_t* bytes, int32_t* count))                                     \
  X(FindRecNext, "_FindRecNext@20",                                                                \
    (int32_t h, int32_t id, int32_t type, int32_t len, void** image))                              \
  X(StepToRelative, "_StepToRelative@16", (int32_t h, int32_t id, int32_t type, int32_t steps))    \
  X(ReadCurrentRec, "_ReadCurrentRec@20",                                                          \
    (int32_t h, int32_t id, int32_t type, int32_t len, void** row))                                \
  X(SetEventPtr, "_SetEventPtr@8", (int32_t h, void* handler))                                     \
  X(SetEventCookie, "_SetEventCookie@8", (int32_t h, void* cookie))                                \
  X(SqlGetResult, "_SqlGetResult@24",                                                              \
    (int32_t h, int32_t query, int32_t row, int32_t * bytes, void** block, int32_t* count))        \
  X(SqlGetResultText, "_SqlGetResultText@8", (int32_t h, void** text))                             \
  X(OpenExtPackage, "_OpenExtPackage@8", (int32_t h, const char* name))                            \
  X(CloseExtPackage, "_CloseExtPackage@8", (int32_t h, int32_t package))                           \
  X(CallExtFnc, "_CallExtFnc@24",                                                                  \
    (int32_t h, int32_t package, const char* function, const void* in, int32_t* bytes,             \
     void** out))                                                                                  \
  X(CloseDb, "_CloseDb@8", (int32_t h, int32_t id))                                                \
  X(OpenDbEx, "_OpenDbEx@12", (int32_t h, int32_t id, const char* name))                           \
  X(OpenDbExA, "_OpenDbExA@16", (int32_t h, int32_t id, const char* name, uint8_t mode))           \
  X(GetKavVersion, "_GetKavVersion@12", (int32_t h, int32_t * major, int32_t * minor))             \
  X(GetDbDescription, "_GetDbDescription@16",                                                      \
    (int32_t h, int32_t id, void** block, int32_t* bytes))                                         \
  X(BeginTransaction, "_BeginTransaction@16",                                                      \
    (int32_t h, const char* name, int32_t reserved1, int32_t reserved2))                           \
  X(AddToTransaction, "_AddToTransaction@12", (int32_t h, int32_t id, int32_t type))               \
  X(EndTransaction, "_EndTransaction@8", (int32_t h, uint8_t commit))                              \
  X(GetServerParam, "_GetServerParam@12", (int32_t h, const char* name, void** value))             \
  X(FindBlob, "_FindBlob@16", (int32_t h, int32_t blob, int32_t * bytes, void** data))             \
  X(NewBlob, "_NewBlob@16", (int32_t h, int32_t * blob, int32_t bytes, const void* data))          \
  X(DelBlob, "_DelBlob@8", (int32_t h, int32_t blob))                                              \
  X(FirstRec, "_FirstRec@20", (int32_t h, int32_t id, int32_t type, int32_t len, void** row))      \
  X(PrevRec, "_PrevRec@20", (int32_t h, int32_t id, int32_t type, int32_t len, void** row))        \
  X(NextRec, "_NextRec@20", (int32_t h, int32_t id, int32_t type, int32_t len, void** row))        \
  X(LastRec, "_LastRec@20", (int32_t h, int32_t id, int32_t type, int32_t len, void** row))        \
  X(DefineKey, "_DefineKey@16", (int32_t h, int32_t id, int32_t type, int32_t key))                \
  X(FindRec, "_FindRec@20", (int32_t h, int32_t id, int32_t type, int32_t len, void** image))      \
  X(NewRec, "_NewRec@20", (int32_t h, int32_t id, int32_t type, int32_t len, void** image))        \
  X(ModRec, "_ModRec@20", (int32_t h, int32_t id, int32_t type, int32_t len, void** image))        \
  X(DelRec, "_DelRec@20", (int32_t h, int32_t id, int32_t type, int32_t len, void** image))        \
  X(FindData, "_FindData@28",                                                                      \
    (int32_t h, int32_t * bytes, void** block, int32_t b, int32_t a, int32_t id, char kind))       \
  X(WriteData, "_WriteData@24",                                                                    \
    (int32_t h, int32_t b, int32_t * a, int32_t c, int32_t id, char kind))                         \
  X(LockRecord, "_LockRecord@16", (int32_t h, int32_t id, int32_t type, int32_t lockKey))          \
  X(UnlockRecord, "_UnlockRecord@16", (int32_t h, int32_t id, int32_t type, int32_t lockKey))      \
  X(WhoMadeLock, "_WhoMadeLock@20",                                                                \
    (int32_t h, int32_t id, int32_t type, int32_t lockKey, char* holder32))                        \
  X(GetNextId, "_GetNextId@12", (int32_t h, const char* sequence, int32_t* value))                 \
  X(GetServerTime, "_GetServerTime@8", (int32_t h, int32_t * value))                               \
  X(GetStatuses, "_GetStatuses@12", (int32_t h, int32_t * bytes, void** block))                    \
  X(RaimaStatistic, "_RaimaStatistic@16", (int32_t h, int32_t id, int32_t * bytes, void** block))  \
  X(KillUser, "_KillUser@8", (int32_t h, int32_t user))                                            \
  X(GetMaxuser, "_GetMaxuser@4", (int32_t * count))                                                \
  X(GetCompanyDataFile, "_GetCompanyDataFile@12", (int32_t h, int32_t * bytes, void** block))      \
  X(CursorCreate, "_CursorCreate@20",                                                              \
    (int32_t h, int32_t id, int32_t type, int32_t key, int32_t * cursor))                          \
  X(CursorDrop, "_CursorDrop@8", (int32_t h, int32_t cursor))                                      \
  X(CursorOperation, "_CursorOperation@20",                                                        \
    (int32_t h, int32_t cursor, int32_t operation, int32_t len, void* image))                      \
  X(BookmarkCreate, "_BookmarkCreate@16", (int32_t h, int32_t id, int32_t type, int32_t * mark))   \
  X(BookmarkDrop, "_BookmarkDrop@8", (int32_t h, int32_t mark))                                    \
  X(BookmarkOperation, "_BookmarkOperation@12", (int32_t h, int32_t mark, uint8_t operation))      \
  X(GetCount, "_GetCount@16", (int32_t h, int32_t id, int32_t type, int32_t * count))              \
  X(GetConditionedCount, "_GetConditionedCount@32",                                                \
    (int32_t h, int32_t id, int32_t type, int32_t key, int32_t len, const void* low,               \
     const void* high, int32_t* count))                                                            \
  X(FindList, "_FindList@28",                                                                      \
    (int32_t h, int32_t * len, void** keyImage, void** rows, int32_t id, int32_t type,             \
     int32_t key))                                                                                 \
  X(FindGreater, "_FindGreater@28",                                                                \
    (int32_t h, int32_t * len, void** keyImage, void** rows, int32_t id, int32_t type,             \
     int32_t key))                                                                                 \
  X(FindLess, "_FindLess@28",                                                                      \
    (int32_t h, int32_t * len, void** keyImage, void** rows, int32_t id, int32_t type,             \
     int32_t key))                                                                                 \
  X(GetAllRec, "_GetAllRec@20", (int32_t h, int32_t id, int32_t type, int32_t * len, void** rows)) \
  X(SqlOperation, "_SqlOperation@12", (int32_t h, const char* sql, int32_t* query))                \
  X(FindListOr, "_FindListOr@28",                                                                  \
    (int32_t h, int32_t * len, void** keyImages, void** rows, int32_t id, int32_t type,            \
     int32_t key))                                                                                 \
  X(GetLockList, "_GetRecLocks@12", (int32_t h, int32_t * bytes, void** block))                    \
  X(RestoreTimestamps, "_RestoreTimestamps@16",                                                    \
    (int32_t h, const char* service, const char* first, const char* second))                       \
  X(GetV3FileInfo, "_GetV3FileInfo@24",                                                            \
    (int32_t h, const char* service, const void* fileEntry, int32_t* first, int32_t* second,       \
     int32_t* third))                                                                              \
  X(GetAllBinaryDescriptor, "_GetAllBinaryDescriptor@16",                                          \
    (int32_t h, const char* service, void** block, int32_t* bytes))                                \
  X(Restructure, "_Restructure@16",                                                                \
    (int32_t h, const char* service, const void* block, int32_t bytes))                            \
  X(SetServerParam, "_SetServerParam@12", (int32_t h, const char* name, const char* value))        \
  X(LockRecords, "_LockRecords@12", (int32_t h, int32_t count, const void* keys))                  \
  X(SetUserInfo, "_SetUserInfo@8", (int32_t h, const char* info))                                  \
  X(FindBetween, "_FindBetween@32",                                                                \
    (int32_t h, int32_t id, int32_t type, const void* low, const void* high, void** rows,          \
     int32_t key, int32_t* len))

class FncLoader {
 public:
#define KAV_DBCLI_TYPE(name, decorated, params) using T##name = int32_t(*) params;
  KAV_DBCLI_FUNCTIONS(KAV_DBCLI_TYPE)
#undef KAV_DBCLI_TYPE

  // All slots null; loads the client library when load is set.
  explicit FncLoader(bool load);
  FncLoader(const FncLoader&) = delete;
  FncLoader& operator=(const FncLoader&) = delete;
  ~FncLoader();  // Unload

  // Loads libkavdbcli.so and binds every function it exports. When the library cannot be loaded
  // nothing changes; a function it lacks leaves its slot null.
  void Load();
  // Releases the library, then Clear.
  void Unload();
  // Every slot null, no library held; the load flag stays.
  void Clear();
  // Sets the C runtime's collation category and returns the name it reports; code 0 when the
  // runtime refuses the name.
  const char* SetOrderLanguage(const char* locale);

  bool IsLoaded() const { return load_; }

#define KAV_DBCLI_SLOT(name, decorated, params) T##name pf##name = nullptr;
  KAV_DBCLI_FUNCTIONS(KAV_DBCLI_SLOT)
#undef KAV_DBCLI_SLOT

 private:
  std::unique_ptr<kav::DynLib> module_;  // null when no library is held
  bool load_ = false;
};

// The program's binding, built during static initialisation.
extern FncLoader fncLoader;

// The slot when it is bound; else DbDescError 10038 with the caller's position and the slot's
// name as the only argument.
template <class Fn>
Fn DbBound(Fn slot, const char* slotName, const KavErrPos& pos) {
  if (!slot) throw DbDescError(kDbLibFunctionUnavailable, pos, StringVector(slotName));
  return slot;
}

// A slot of fncLoader with its name, for DbBound: DbBound(DB_SLOT(FindRec), pos)(...).
#define DB_SLOT(name) fncLoader.pf##name, "pf" #name
