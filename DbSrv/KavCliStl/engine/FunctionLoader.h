// FncLoader: the binding of the client library. The one global instance, fncLoader, loads
// libkavdbcli.so while the program starts (KAV_DBCLI, then the program's directory, then the
// loader path) and binds its 79 functions by name. A missing library or function leaves its slot
// null; a caller tests the slot first (DbBound) and raises 10038 naming it.
// The binding is written during static initialisation and only read afterwards; one thread.
// The slot types are those of the library's own header: a call through a slot is a call of the
// function as the library defines it (the programs never link the library itself).
#pragma once
#include <cstdint>
#include <memory>

#include "DbDescError.h"
#include "DynLoad.h"
#include "kavdbcli.h"

// Every client-library function returns 0 for success or a status code of 10000..10069; the
// header says who allocates and who frees. Blocks that come back through void** belong to the
// library: copy, then release with FreePtr.
//
// X(slot name without "pf", the library's function, decorated export name), in slot order.
#define KAV_DBCLI_FUNCTIONS(X)                                                    \
  X(FreePtr, FreePtr, "_FreePtr@4")                                               \
  X(CreateDbHandler, CreateDbHandler, "_CreateDbHandler@4")                       \
  X(InitUserEx, InitUserEx, "_InitUserEx@8")                                      \
  X(SetCode, SetCode, "_SetCode@12")                                              \
  X(FreeDbHandler, FreeDbHandler, "_FreeDbHandler@4")                             \
  X(ArchiveDb, ArchiveDb, "_ArchiveDb@4")                                         \
  X(RestoreArchive, RestoreArchive, "_RestoreArchive@8")                          \
  X(CreateDatabase, CreateDatabase, "_CreateDatabase@16")                         \
  X(Connect, Connect, "_Connect@8")                                               \
  X(DropDatabase, DropDatabase, "_DropDatabase@8")                                \
  X(CreateTablespace, CreateTablespace, "_CreateTablespace@8")                    \
  X(Reindex, Reindex, "_Reindex@4")                                               \
  X(GetServiceNames, GetServiceNames, "_GetServiceNames@16")                      \
  X(FindRecNext, FindRecNext, "_FindRecNext@20")                                  \
  X(StepToRelative, StepToRelative, "_StepToRelative@16")                         \
  X(ReadCurrentRec, ReadCurrentRec, "_ReadCurrentRec@20")                         \
  X(SetEventPtr, SetEventPtr, "_SetEventPtr@8")                                   \
  X(SetEventCookie, SetEventCookie, "_SetEventCookie@8")                          \
  X(SqlGetResult, SqlGetResult, "_SqlGetResult@24")                               \
  X(SqlGetResultText, SqlGetResultText, "_SqlGetResultText@8")                    \
  X(OpenExtPackage, OpenExtPackage, "_OpenExtPackage@8")                          \
  X(CloseExtPackage, CloseExtPackage, "_CloseExtPackage@8")                       \
  X(CallExtFnc, CallExtFnc, "_CallExtFnc@24")                                     \
  X(CloseDb, CloseDb, "_CloseDb@8")                                               \
  X(OpenDbEx, OpenDbEx, "_OpenDbEx@12")                                           \
  X(OpenDbExA, OpenDbExA, "_OpenDbExA@16")                                        \
  X(GetKavVersion, GetKavVersion, "_GetKavVersion@12")                            \
  X(GetDbDescription, GetDbDescription, "_GetDbDescription@16")                   \
  X(BeginTransaction, BeginTransaction, "_BeginTransaction@16")                   \
  X(AddToTransaction, AddToTransaction, "_AddToTransaction@12")                   \
  X(EndTransaction, EndTransaction, "_EndTransaction@8")                          \
  X(GetServerParam, GetServerParam, "_GetServerParam@12")                         \
  X(FindBlob, FindBlob, "_FindBlob@16")                                           \
  X(NewBlob, NewBlob, "_NewBlob@16")                                              \
  X(DelBlob, DelBlob, "_DelBlob@8")                                               \
  X(FirstRec, FirstRec, "_FirstRec@20")                                           \
  X(PrevRec, PrevRec, "_PrevRec@20")                                              \
  X(NextRec, NextRec, "_NextRec@20")                                              \
  X(LastRec, LastRec, "_LastRec@20")                                              \
  X(DefineKey, DefineKey, "_DefineKey@16")                                        \
  X(FindRec, FindRec, "_FindRec@20")                                              \
  X(NewRec, NewRec, "_NewRec@20")                                                 \
  X(ModRec, ModRec, "_ModRec@20")                                                 \
  X(DelRec, DelRec, "_DelRec@20")                                                 \
  X(FindData, FindData, "_FindData@28")                                           \
  X(WriteData, WriteData, "_WriteData@24")                                        \
  X(LockRecord, LockRecord, "_LockRecord@16")                                     \
  X(UnlockRecord, UnlockRecord, "_UnlockRecord@16")                               \
  X(WhoMadeLock, WhoMadeLock, "_WhoMadeLock@20")                                  \
  X(GetNextId, GetNextId, "_GetNextId@12")                                        \
  X(GetServerTime, GetServerTime, "_GetServerTime@8")                             \
  X(GetStatuses, GetStatuses, "_GetStatuses@12")                                  \
  X(RaimaStatistic, RaimaStatistic, "_RaimaStatistic@16")                         \
  X(KillUser, KillUser, "_KillUser@8")                                            \
  X(GetMaxuser, GetMaxuser, "_GetMaxuser@4")                                      \
  X(GetCompanyDataFile, GetCompanyDataFile, "_GetCompanyDataFile@12")             \
  X(CursorCreate, CursorCreate, "_CursorCreate@20")                               \
  X(CursorDrop, CursorDrop, "_CursorDrop@8")                                      \
  X(CursorOperation, CursorOperation, "_CursorOperation@20")                      \
  X(BookmarkCreate, BookmarkCreate, "_BookmarkCreate@16")                         \
  X(BookmarkDrop, BookmarkDrop, "_BookmarkDrop@8")                                \
  X(BookmarkOperation, BookmarkOperation, "_BookmarkOperation@12")                \
  X(GetCount, GetCount, "_GetCount@16")                                           \
  X(GetConditionedCount, GetConditionedCount, "_GetConditionedCount@32")          \
  X(FindList, FindList, "_FindList@28")                                           \
  X(FindGreater, FindGreater, "_FindGreater@28")                                  \
  X(FindLess, FindLess, "_FindLess@28")                                           \
  X(GetAllRec, GetAllRec, "_GetAllRec@20")                                        \
  X(SqlOperation, SqlOperation, "_SqlOperation@12")                               \
  X(FindListOr, FindListOr, "_FindListOr@28")                                     \
  X(GetLockList, GetRecLocks, "_GetRecLocks@12")                                  \
  X(RestoreTimestamps, RestoreTimestamps, "_RestoreTimestamps@16")                \
  X(GetV3FileInfo, GetV3FileInfo, "_GetV3FileInfo@24")                            \
  X(GetAllBinaryDescriptor, GetAllBinaryDescriptor, "_GetAllBinaryDescriptor@16") \
  X(Restructure, Restructure, "_Restructure@16")                                  \
  X(SetServerParam, SetServerParam, "_SetServerParam@12")                         \
  X(LockRecords, LockRecords, "_LockRecords@12")                                  \
  X(SetUserInfo, SetUserInfo, "_SetUserInfo@8")                                   \
  X(FindBetween, FindBetween, "_FindBetween@32")

class FncLoader {
 public:
#define KAV_DBCLI_TYPE(name, function, decorated) using T##name = decltype(&::function);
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

#define KAV_DBCLI_SLOT(name, function, decorated) T##name pf##name = nullptr;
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
