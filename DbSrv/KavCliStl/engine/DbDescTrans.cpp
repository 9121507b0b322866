// DbDescription: transactions, counts, next ids and bookmarks. Each passes one request to the
// client library; the state lives on the server.
#include "DbDesc.h"
#include "DbDescCall.h"

using dbdesc::Pos;

bool DbDescription::TransactionBegin(const std::string& name, bool strict) {
  static constexpr char kProc[] = "DbDescription::TransactionBegin";
  auto fn = DbBound(DB_SLOT(BeginTransaction), Pos(kProc, __LINE__));
  const int rc = fn(dbHandler_, name.c_str(), 0, 0);
  if (rc == kDbOk) return true;
  // When not strict, an already active transaction returns false so the caller works inside it.
  // Any other failure, or strict mode, throws with the name.
  if (rc == kDbLibTransactionActive && !strict) return false;
  throw DbDescError(rc, Pos(kProc, __LINE__), name);
}

void DbDescription::TransactionEnd(bool commit) {
  static constexpr char kProc[] = "DbDescription::TransactionEnd";
  auto fn = DbBound(DB_SLOT(EndTransaction), Pos(kProc, __LINE__));
  // Commit is passed as byte 1, rollback as byte 0.
  const int rc = fn(dbHandler_, static_cast<uint8_t>(commit ? 1 : 0));
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
}

int32_t DbDescription::GetRecCount(const std::string& table) {
  static constexpr char kProc[] = "DbDescription::GetRecCount";
  const int t = _RequireTable(table, kProc, __LINE__);
  auto fn = DbBound(DB_SLOT(GetCount), Pos(kProc, __LINE__));
  int32_t count = 0;
  const int rc = fn(dbHandler_, GetDbId(), kRecTypeBase + t, &count);
  // A table the server reports as not found counts as 0 rows.
  if (rc == kDbLibNotFound) return 0;
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
  // A negative count is treated as a broken server reply.
  if (count < 0) throw DbDescError(kDbLibServerError, Pos(kProc, __LINE__), {});
  return count;
}

int32_t DbDescription::GetNextId(const std::string& sequence) {
  static constexpr char kProc[] = "DbDescription::GetNextId";
  auto fn = DbBound(DB_SLOT(GetNextId), Pos(kProc, __LINE__));
  int32_t value = 0;
  const int rc = fn(dbHandler_, sequence.c_str(), &value);
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), sequence);
  return value;
}

int DbDescription::CreateBookmark(int* bookmark, const std::string& table) {
  static constexpr char kProc[] = "DbDescription::CreateBookmark";
  *bookmark = -1;
  const int t = _RequireTable(table, kProc, __LINE__);
  auto fn = DbBound(DB_SLOT(BookmarkCreate), Pos(kProc, __LINE__));
  int32_t id = -1;
  const int rc = fn(dbHandler_, GetDbId(), kRecTypeBase + t, &id);
  *bookmark = id;
  // As with cursors, the library code is returned unchecked, so the caller decides what a failure
  // means.
  return rc;
}

int DbDescription::DropBookmark(int bookmark) {
  auto fn = DbBound(DB_SLOT(BookmarkDrop), Pos("DbDescription::DropBookmark", __LINE__));
  return fn(dbHandler_, bookmark);
}

int DbDescription::BookmarkOperation(int bookmark, uint8_t operation) {
  auto fn = DbBound(DB_SLOT(BookmarkOperation), Pos("DbDescription::BookmarkOperation", __LINE__));
  // Returns the library code raw, with no exception on failure.
  return fn(dbHandler_, bookmark, operation);
}
