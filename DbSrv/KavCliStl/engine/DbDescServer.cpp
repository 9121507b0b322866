// DbDescription: record locks, data items and server cursors. Each passes one request to the
// client library; only the cursor step changes what the description holds.
#include <cstring>
#include <string>

#include "DbDesc.h"
#include "DbDescCall.h"
#include "DbText.h"

using dbdesc::LibBlock;
using dbdesc::Pos;

namespace {

// The buffer is zero-filled and later read with strnlen, so a name that fills all 32 bytes without
// a terminator is still copied with at most 32 bytes.
constexpr int kHolderBytes = 32;  // the library's holder buffer, zero-terminated text
// The data-item kind for which DataItemDbId refuses the -1 default.
constexpr char kKindNeedsDbId = 2;

}  // namespace

// ---- record locks ----

bool DbDescription::LockRecord(const std::string& table, int key, std::string* holder) {
  static constexpr char kProc[] = "DbDescription::LockRecord";
  auto lock = DbBound(DB_SLOT(LockRecord), Pos(kProc, __LINE__));
  // The table name is upper-cased before its record type is looked up.
  const int rc = lock(dbHandler_, GetDbId(), GetRecType(DbUpper(table)), key);
  if (rc == kDbOk) return true;
  // The record is held elsewhere. The holder's name is fetched so the caller gets false plus who
  // holds it. WhoMadeLock can itself throw, and it leaves holder untouched if the lock has gone in
  // the meantime.
  if (rc == kDbLibUniqueExists) {
    WhoMadeLock(table, key, holder);
    return false;
  }
  throw DbDescError(rc, Pos(kProc, __LINE__), table);
}

bool DbDescription::UnlockRecord(const std::string& table, int key) {
  static constexpr char kProc[] = "DbDescription::UnlockRecord";
  auto unlock = DbBound(DB_SLOT(UnlockRecord), Pos(kProc, __LINE__));
  const int rc = unlock(dbHandler_, GetDbId(), GetRecType(DbUpper(table)), key);
  if (rc == kDbOk) return true;
  // Unlocking a record that is not locked is reported as false, not as an error.
  if (rc == kDbLibNotFound) return false;
  throw DbDescError(rc, Pos(kProc, __LINE__), table);
}

bool DbDescription::WhoMadeLock(const std::string& table, int key, std::string* holder) {
  static constexpr char kProc[] = "DbDescription::WhoMadeLock";
  auto who = DbBound(DB_SLOT(WhoMadeLock), Pos(kProc, __LINE__));
  char name[kHolderBytes] = {};
  const int rc = who(dbHandler_, GetDbId(), GetRecType(DbUpper(table)), key, name);
  // The lock was released between the two calls, so holder keeps whatever it had.
  if (rc == kDbLibNotFound) return false;
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), table);
  if (holder) holder->assign(name, strnlen(name, sizeof name));
  return true;
}

void DbDescription::GetLockList(std::vector<LOCK_ENTRY_S>& out) {
  static constexpr char kProc[] = "DbDescription::GetLockList";
  auto list = DbBound(DB_SLOT(GetLockList), Pos(kProc, __LINE__));
  DbBound(DB_SLOT(FreePtr), Pos(kProc, __LINE__));
  LibBlock block;
  int32_t bytes = 0;
  const int rc = list(dbHandler_, &bytes, block.Out());
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
  // A negative size, or a size with no block, is treated as a broken server reply.
  if (bytes < 0 || (bytes > 0 && !block.Get()))
    throw DbDescError(kDbLibServerError, Pos(kProc, __LINE__), {});
  // Whole entries only: if an entry were 24 bytes, 100 bytes would give 4 entries and the last 4
  // bytes would be skipped.
  const size_t count = static_cast<size_t>(bytes) / sizeof(LOCK_ENTRY_S);
  for (size_t i = 0; i < count; ++i) {
    LOCK_ENTRY_S entry;
    // Copied byte by byte out of the library block. out is not cleared, so the entries are
    // appended to whatever the caller already holds.
    std::memcpy(entry.bytes, block.Bytes() + i * sizeof entry, sizeof entry);
    out.push_back(entry);
  }
  block.Release(Pos(kProc, __LINE__));
}

// ---- data items ----

namespace {

// The database id a data-item call uses; kind 2 must name one.
int DataItemDbId(int dbId, char kind, int ownId, const char* procedure) {
  // -1 means the description's own database, except for kind 2, which throws kDbErrField with "-1"
  // as its argument.
  if (dbId != -1) return dbId;
  if (kind == kKindNeedsDbId) throw DbDescError(kDbErrField, Pos(procedure, __LINE__), "-1");
  return ownId;
}

}  // namespace

int DbDescription::ReadFileBlob(int a, int b, std::vector<uint8_t>& out, char kind, int dbId) {
  static constexpr char kProc[] = "DbDescription::ReadFileBlob";
  const int id = DataItemDbId(dbId, kind, GetDbId(), kProc);
  auto find = DbBound(DB_SLOT(FindData), Pos(kProc, __LINE__));
  void* block = nullptr;
  int32_t bytes = 0;
  const int rc = find(dbHandler_, &bytes, &block, b, a, id, kind);
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
  if (bytes < 0 || (bytes > 0 && !block)) {
    // Frees the block directly through the loaded pointer, if there is one, so a bad reply does
    // not keep the library's memory.
    if (block && fncLoader.pfFreePtr) fncLoader.pfFreePtr(block);
    throw DbDescError(kDbLibServerError, Pos(kProc, __LINE__), {});
  }
  // The caller's container takes whatever length came back: no buffer of a guessed size.
  const auto* p = static_cast<const uint8_t*>(block);
  out.assign(p, p + bytes);
  // Returns the FreePtr call's own result, not kDbOk.
  return DbBound(DB_SLOT(FreePtr), Pos(kProc, __LINE__))(block);
}

int DbDescription::WriteFileBlob(int* a, int b, int c, char kind, int dbId) {
  static constexpr char kProc[] = "DbDescription::WriteFileBlob";
  const int id = DataItemDbId(dbId, kind, GetDbId(), kProc);
  auto write = DbBound(DB_SLOT(WriteData), Pos(kProc, __LINE__));
  // *a travels through an int32_t and is written back even when the call fails, before the throw.
  int32_t item = *a;
  const int rc = write(dbHandler_, b, &item, c, id, kind);
  *a = item;
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
  return kDbOk;
}

// ---- server cursors ----

int DbDescription::CreateCursor(int* cursor, const std::string& table,
                                const std::string& keyField) {
  static constexpr char kProc[] = "DbDescription::CreateCursor";
  *cursor = -1;
  const int t = _RequireTable(table, kProc, __LINE__);
  // An empty key field passes -1 to the library.
  const int key = keyField.empty() ? -1 : RequireFieldNumber(table, keyField, Pos(kProc, __LINE__));
  auto create = DbBound(DB_SLOT(CursorCreate), Pos(kProc, __LINE__));
  int32_t id = -1;
  const int rc = create(dbHandler_, GetDbId(), kRecTypeBase + t, key, &id);
  *cursor = id;
  // The library code is returned, not thrown; the caller must check it and the id.
  return rc;
}

int DbDescription::DropCursor(int cursor) {
  return DbBound(DB_SLOT(CursorDrop), Pos("DbDescription::DropCursor", __LINE__))(dbHandler_,
                                                                                  cursor);
}

bool DbDescription::CursorOperation(int cursor, const std::string& table, int operation) {
  static constexpr char kProc[] = "DbDescription::CursorOperation";
  auto step = DbBound(DB_SLOT(CursorOperation), Pos(kProc, __LINE__));
  const int t = _RequireTable(table, kProc, __LINE__);
  // The library fills a copy, so a failed step leaves the work buffer as it was.
  std::vector<uint8_t> row = recBuffers_[static_cast<size_t>(t)];
  const int rc = step(dbHandler_, cursor, operation, static_cast<int32_t>(row.size()), row.data());
  if (rc == kDbOk) {
    // The row is the current record now: the list and the work buffer both hold it.
    _StoreBuffer(t, row.data(), static_cast<int>(row.size()));
    recBuffers_[static_cast<size_t>(t)] = std::move(row);
    return true;
  }
  if (rc == kDbLibNotFound) {
    // Not found on the first or last step means the set is empty, so the work buffer and the row
    // list are cleared. On other steps the current record is kept.
    if (operation == kStepFirst || operation == kStepLast) {
      _ZeroRecBuffer(t);
      _ResetBuffer(t);
    }
    return false;
  }
  throw DbDescError(rc, Pos(kProc, __LINE__), {});
}
