/*
 * Loads the database client shared library and fills one function-pointer slot per export, then
 * keeps the library open until Unload. The library is located through kav::FindLibrary with
 * "KAV_DBCLI" and the default name "libkavdbcli.so". At compile time, each entry of
 * KAV_DBCLI_FUNCTIONS has its decorated export name checked against the declared argument count,
 * and the list must hold exactly 79 entries. The global fncLoader loads during static
 * initialization. Unload nulls every slot before closing the library. SetOrderLanguage changes the
 * process-wide collation that string ordering follows.
 */
#include "FunctionLoader.h"

#include <clocale>
#include <string_view>
#include <type_traits>

namespace {

// Argument bytes of a function on the library's home platform, where each argument takes 4.
template <class R, class... A>
constexpr size_t ArgBytes(R (*)(A...)) {
  // Example: a function with two parameters gives 8, as in "_Connect@8".
  return 4 * sizeof...(A);
}

// Whether decorated is "_" + function + "@" + bytes.
constexpr bool Decorates(std::string_view decorated, std::string_view function, size_t bytes) {
  const size_t at = decorated.rfind('@');
  // Refuses a name without a leading '_', without an '@', whose middle part is not the function,
  // or with nothing after the last '@'.
  if (decorated.empty() || decorated[0] != '_' || at == std::string_view::npos ||
      decorated.substr(1, at - 1) != function || at + 1 == decorated.size())
    return false;
  size_t n = 0;
  for (char c : decorated.substr(at + 1)) {
    if (c < '0' || c > '9') return false;
    // The digits after '@' are read as a decimal count. In "_Connect@8" with function "Connect",
    // the middle is "Connect" and n ends as 8.
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n == bytes;
}

// Each export name agrees with the library's declaration of its function.
#define KAV_DBCLI_CHECK(name, function, decorated)                      \
  static_assert(Decorates(decorated, #function, ArgBytes(&::function)), \
                "the export name of " #function " does not match its declaration");
KAV_DBCLI_FUNCTIONS(KAV_DBCLI_CHECK)
#undef KAV_DBCLI_CHECK

#define KAV_DBCLI_COUNT(name, function, decorated) +1
static_assert(0 KAV_DBCLI_FUNCTIONS(KAV_DBCLI_COUNT) == 79, "the client library has 79 functions");
#undef KAV_DBCLI_COUNT

}  // namespace

// Constructed with load set, so the library is opened before main runs.
FncLoader fncLoader(true);

FncLoader::FncLoader(bool load) : load_(load) {
  if (load) Load();
}

FncLoader::~FncLoader() { Unload(); }

void FncLoader::Load() {
  auto lib = std::make_unique<kav::DynLib>();
  // When the library cannot be opened, the function returns with the slots, module_ and load_ as
  // they were.
  if (!lib->Open(kav::FindLibrary("KAV_DBCLI", "libkavdbcli.so"))) return;
  load_ = true;
  // The looked-up address is cast to the slot's own pointer type, so one lambda serves slots of
  // every signature.
  auto bind = [&lib](auto& slot, const char* decorated) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(lib->Symbol(decorated));
  };
  // The lookup order is the library's historical one, not the slot order.
  bind(pfFreePtr, "_FreePtr@4");
  bind(pfCreateDbHandler, "_CreateDbHandler@4");
  bind(pfInitUserEx, "_InitUserEx@8");
  bind(pfSetCode, "_SetCode@12");
  bind(pfFreeDbHandler, "_FreeDbHandler@4");
  bind(pfArchiveDb, "_ArchiveDb@4");
  bind(pfRestoreArchive, "_RestoreArchive@8");
  bind(pfCreateDatabase, "_CreateDatabase@16");
  bind(pfConnect, "_Connect@8");
  bind(pfDropDatabase, "_DropDatabase@8");
  bind(pfCreateTablespace, "_CreateTablespace@8");
  bind(pfReindex, "_Reindex@4");
  bind(pfGetServiceNames, "_GetServiceNames@16");
  bind(pfGetCount, "_GetCount@16");
  bind(pfGetConditionedCount, "_GetConditionedCount@32");
  bind(pfFindRecNext, "_FindRecNext@20");
  bind(pfStepToRelative, "_StepToRelative@16");
  bind(pfReadCurrentRec, "_ReadCurrentRec@20");
  bind(pfSetEventPtr, "_SetEventPtr@8");
  bind(pfSetEventCookie, "_SetEventCookie@8");
  bind(pfSqlOperation, "_SqlOperation@12");
  bind(pfSqlGetResult, "_SqlGetResult@24");
  bind(pfSqlGetResultText, "_SqlGetResultText@8");
  bind(pfOpenExtPackage, "_OpenExtPackage@8");
  bind(pfCloseExtPackage, "_CloseExtPackage@8");
  bind(pfCallExtFnc, "_CallExtFnc@24");
  bind(pfCloseDb, "_CloseDb@8");
  bind(pfOpenDbEx, "_OpenDbEx@12");
  bind(pfOpenDbExA, "_OpenDbExA@16");
  bind(pfGetKavVersion, "_GetKavVersion@12");
  bind(pfGetDbDescription, "_GetDbDescription@16");
  bind(pfBeginTransaction, "_BeginTransaction@16");
  bind(pfAddToTransaction, "_AddToTransaction@12");
  bind(pfEndTransaction, "_EndTransaction@8");
  bind(pfGetServerParam, "_GetServerParam@12");
  bind(pfFindBlob, "_FindBlob@16");
  bind(pfNewBlob, "_NewBlob@16");
  bind(pfDelBlob, "_DelBlob@8");
  bind(pfFirstRec, "_FirstRec@20");
  bind(pfPrevRec, "_PrevRec@20");
  bind(pfNextRec, "_NextRec@20");
  bind(pfLastRec, "_LastRec@20");
  bind(pfDefineKey, "_DefineKey@16");
  bind(pfFindRec, "_FindRec@20");
  bind(pfNewRec, "_NewRec@20");
  bind(pfModRec, "_ModRec@20");
  bind(pfDelRec, "_DelRec@20");
  bind(pfFindList, "_FindList@28");
  bind(pfFindGreater, "_FindGreater@28");
  bind(pfFindLess, "_FindLess@28");
  bind(pfGetAllRec, "_GetAllRec@20");
  bind(pfFindData, "_FindData@28");
  bind(pfWriteData, "_WriteData@24");
  bind(pfLockRecord, "_LockRecord@16");
  bind(pfUnlockRecord, "_UnlockRecord@16");
  bind(pfWhoMadeLock, "_WhoMadeLock@20");
  bind(pfGetNextId, "_GetNextId@12");
  bind(pfGetServerTime, "_GetServerTime@8");
  bind(pfGetStatuses, "_GetStatuses@12");
  bind(pfRaimaStatistic, "_RaimaStatistic@16");
  bind(pfKillUser, "_KillUser@8");
  bind(pfGetMaxuser, "_GetMaxuser@4");
  bind(pfGetCompanyDataFile, "_GetCompanyDataFile@12");
  bind(pfCursorCreate, "_CursorCreate@20");
  bind(pfCursorDrop, "_CursorDrop@8");
  bind(pfCursorOperation, "_CursorOperation@20");
  bind(pfBookmarkCreate, "_BookmarkCreate@16");
  bind(pfBookmarkDrop, "_BookmarkDrop@8");
  bind(pfBookmarkOperation, "_BookmarkOperation@12");
  bind(pfFindListOr, "_FindListOr@28");
  // The slot's name differs from its export: pfGetLockList binds the export "_GetRecLocks".
  bind(pfGetLockList, "_GetRecLocks@12");
  bind(pfRestoreTimestamps, "_RestoreTimestamps@16");
  bind(pfGetV3FileInfo, "_GetV3FileInfo@24");
  bind(pfGetAllBinaryDescriptor, "_GetAllBinaryDescriptor@16");
  bind(pfRestructure, "_Restructure@16");
  bind(pfSetServerParam, "_SetServerParam@12");
  bind(pfLockRecords, "_LockRecords@12");
  bind(pfSetUserInfo, "_SetUserInfo@8");
  bind(pfFindBetween, "_FindBetween@32");
  // The loader takes ownership of the library only after every slot has been bound.
  module_ = std::move(lib);
}

void FncLoader::Unload() {
  // Slots first: nothing may call into a library that is gone.
  auto lib = std::move(module_);
  // Clear nulls every slot in the list and resets module_, which is already empty after the move.
  Clear();
  // The library is closed only after no slot points into it.
  lib.reset();
}

void FncLoader::Clear() {
#define KAV_DBCLI_CLEAR(name, function, decorated) pf##name = nullptr;
  KAV_DBCLI_FUNCTIONS(KAV_DBCLI_CLEAR)
#undef KAV_DBCLI_CLEAR
  module_.reset();
}

const char* FncLoader::SetOrderLanguage(const char* locale) {
  // The change is process-wide and affects the collation order that strcoll and similar calls use.
  // A null argument only asks for the current name.
  const char* set = std::setlocale(LC_COLLATE, locale);
  if (!set)
    throw DbDescError(0, KavErrPos("FunctionLoader", "FncLoader::SetOrderLanguage", __LINE__), {});
  // Returns the name setlocale reports for the collation it set, which may differ from the text
  // passed in.
  return set;
}
