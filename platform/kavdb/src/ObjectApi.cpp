// Exported functions of blobs, record locks, server cursors, bookmarks and data items, and the
// functions this library does not offer.
#include "ApiSupport.h"
#include "Locks.h"

using namespace kavdb;

namespace {

// Operations 0 and 3 start from either end of the key order (First with false or true). Operations
// 1 and 2 move from the cursor's saved position (Step with false or true). With no saved position,
// 1 acts like 3 and 2 acts like 0. Operation 4 re-reads the saved row by row id. Any other value
// gives KAVDB_BAD_DIRECTION. On a miss the saved position is left unchanged.
int32_t StepCursor(Handle& h, ServerCursor& c, int32_t operation, int32_t length, void* image) {
  auto t = h.Resolve(c.dbId, c.type);
  CheckRowLength(t.def, length);
  std::optional<Row> r;
  switch (operation) {
    case 0: r = t.store.First(c.keyFields, false); break;
    case 1:
      r = c.at ? t.store.Step(c.keyFields, *c.at, false) : t.store.First(c.keyFields, true);
      break;
    case 2:
      r = c.at ? t.store.Step(c.keyFields, *c.at, true) : t.store.First(c.keyFields, false);
      break;
    case 3: r = t.store.First(c.keyFields, true); break;
    case 4: r = c.at ? t.store.Read(c.at->rowid) : std::nullopt; break;
    default: return KAVDB_BAD_DIRECTION;
  }
  if (!r) return KAVDB_NOT_FOUND;
  // Copies the stored row's bytes into the caller's image, whose length was checked against the
  // table definition above.
  std::memcpy(image, r->image.data(), r->image.size());
  // The cursor keeps its own position along its own key fields, apart from the handle's current
  // record, so cursors and navigation do not move each other.
  c.at = t.store.PositionOf(c.keyFields, *r);
  return KAVDB_OK;
}

}  // namespace

extern "C" {

KAVDB_API int32_t FindBlob(int32_t handle, int32_t blobId, int32_t* length, void** data) {
  return Guard([&] {
    Need(length);
    Need(data);
    // The handle is checked before the id, so an invalid handle fails even when blobId is 0 or
    // less.
    Connection& c = H(handle).Conn();
    if (blobId <= 0) return int32_t(KAVDB_NOT_FOUND);
    Stmt s = c.Prepare("SELECT data FROM kav_blob WHERE id=?1");
    s.Bind(1, blobId);
    if (!s.Step()) return int32_t(KAVDB_NOT_FOUND);
    *data = CopyOut(s.Blob(0), size_t(s.Bytes(0)));
    *length = s.Bytes(0);
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t NewBlob(int32_t handle, int32_t* blobId, int32_t length, const void* data) {
  return Guard([&] {
    Need(blobId);
    // A zero length with a null data pointer is accepted and stores an empty blob.
    if (length < 0 || (length > 0 && !data)) return int32_t(KAVDB_BAD_POINTER);
    Connection& c = H(handle).Conn();
    c.CheckTable("kav_blob");
    Stmt s = c.Prepare("INSERT INTO kav_blob(data) VALUES(?1)");
    s.BindBlob(1, data, length);
    s.Step();
    const int64_t id = sqlite3_last_insert_rowid(c.Raw());
    // The new row id must fit the 32-bit blobId out parameter.
    if (id > INT32_MAX) return int32_t(KAVDB_WRITE_ERROR);
    *blobId = int32_t(id);
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t DelBlob(int32_t handle, int32_t blobId) {
  return Guard([&] {
    Connection& c = H(handle).Conn();
    if (blobId <= 0) return int32_t(KAVDB_NOT_FOUND);
    c.CheckTable("kav_blob");
    c.Prepare("DELETE FROM kav_blob WHERE id=?1").Bind(1, blobId).Step();
    // sqlite3_changes is 0 when no blob had that id.
    return sqlite3_changes(c.Raw()) > 0 ? int32_t(KAVDB_OK) : int32_t(KAVDB_NOT_FOUND);
  });
}

KAVDB_API int32_t LockRecord(int32_t handle, int32_t dbId, int32_t type, int32_t key) {
  return Guard([&] {
    Handle& h = H(handle);
    // Resolve is called only for its check of dbId and type; its result is unused. No record is
    // looked up, so a key that no record has can still be locked.
    h.Resolve(dbId, type);
    return h.Locks().Lock(dbId, type, key);
  });
}

KAVDB_API int32_t UnlockRecord(int32_t handle, int32_t dbId, int32_t type, int32_t key) {
  return Guard([&] {
    Handle& h = H(handle);
    h.Resolve(dbId, type);
    return h.Locks().Unlock(dbId, type, key);
  });
}

KAVDB_API int32_t WhoMadeLock(int32_t handle, int32_t dbId, int32_t type, int32_t key,
                              char* holder) {
  return Guard([&] {
    Need(holder);
    Handle& h = H(handle);
    h.Resolve(dbId, type);
    std::string user;
    const int32_t rc = h.Locks().Holder(dbId, type, key, user);
    if (rc != KAVDB_OK) return rc;
    // The holder buffer must have room for 32 bytes. The name is cut to 31 bytes and the rest is
    // zero-filled, so the text always ends in a zero: a 40-byte name keeps 31 bytes plus one zero,
    // a 5-byte name is followed by 27 zeros.
    const size_t n = std::min<size_t>(user.size(), 31);
    std::memcpy(holder, user.data(), n);
    std::memset(holder + n, 0, 32 - n);
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t GetRecLocks(int32_t handle, int32_t* bytes, void** block) {
  return Guard([&] {
    Need(bytes);
    Need(block);
    // Lists the locks of every owner in the side file, not only this handle's. Unlike FindData, an
    // empty list still returns KAVDB_OK with 0 bytes.
    const std::string list = H(handle).Locks().List();
    *block = CopyOut(list.data(), list.size());
    *bytes = int32_t(list.size());
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t CursorCreate(int32_t handle, int32_t dbId, int32_t type, int32_t keyField,
                               int32_t* cursor) {
  return Guard([&] {
    Need(cursor);
    Handle& h = H(handle);
    auto t = h.Resolve(dbId, type);
    ServerCursor c{dbId, type, {}, std::nullopt};
    // A keyField of -1 or 1 leaves the key fields empty. The cursor starts with no position, so
    // its first step of 1 or 2 starts from an end.
    if (keyField != -1 && keyField != 1)
      c.keyFields = t.db.ts.dict->KeyFields(t.def, t.tableIndex, keyField);
    const int32_t id = h.NewObjectId();
    h.Cursors().emplace(id, std::move(c));
    *cursor = id;
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t CursorDrop(int32_t handle, int32_t cursor) {
  return Guard([&] {
    // An unknown cursor id gives KAVDB_NO_SUCH_OBJECT, whereas BookmarkDrop gives KAVDB_NOT_FOUND
    // for an unknown bookmark.
    return H(handle).Cursors().erase(cursor) ? int32_t(KAVDB_OK) : int32_t(KAVDB_NO_SUCH_OBJECT);
  });
}

KAVDB_API int32_t CursorOperation(int32_t handle, int32_t cursor, int32_t operation, int32_t length,
                                  void* image) {
  return Guard([&] {
    Need(image);
    Handle& h = H(handle);
    auto it = h.Cursors().find(cursor);
    if (it == h.Cursors().end()) return int32_t(KAVDB_NO_SUCH_OBJECT);
    return StepCursor(h, it->second, operation, length, image);
  });
}

KAVDB_API int32_t BookmarkCreate(int32_t handle, int32_t dbId, int32_t type, int32_t* bookmark) {
  return Guard([&] {
    Need(bookmark);
    Handle& h = H(handle);
    auto t = h.Resolve(dbId, type);
    Bookmark b{dbId, type, std::nullopt};
    // Only the row id of the handle's current record for this table is kept. With no current
    // record the bookmark is empty, and operation 1 on it gives KAVDB_NOT_FOUND.
    if (t.state.current) b.rowid = t.state.current->rowid;
    const int32_t id = h.NewObjectId();
    h.Bookmarks().emplace(id, b);
    *bookmark = id;
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t BookmarkDrop(int32_t handle, int32_t bookmark) {
  return Guard([&] {
    return H(handle).Bookmarks().erase(bookmark) ? int32_t(KAVDB_OK) : int32_t(KAVDB_NOT_FOUND);
  });
}

KAVDB_API int32_t BookmarkOperation(int32_t handle, int32_t bookmark, uint8_t operation) {
  return Guard([&] {
    Handle& h = H(handle);
    auto it = h.Bookmarks().find(bookmark);
    if (it == h.Bookmarks().end()) return int32_t(KAVDB_NOT_FOUND);
    Bookmark& b = it->second;
    auto t = h.Resolve(b.dbId, b.type);
    // Operation 0 marks the handle's current record again, leaving the bookmark empty when there
    // is none.
    if (operation == 0) {
      b.rowid.reset();
      if (t.state.current) b.rowid = t.state.current->rowid;
      return int32_t(KAVDB_OK);
    }
    if (operation != 1) return int32_t(KAVDB_BAD_DIRECTION);
    if (!b.rowid) return int32_t(KAVDB_NOT_FOUND);
    // A bookmarked row that was deleted gives KAVDB_NOT_FOUND and leaves the current record
    // unchanged.
    auto r = t.store.Read(*b.rowid);
    if (!r) return int32_t(KAVDB_NOT_FOUND);
    // The current record's place is computed along the handle's defined key, so later navigation
    // continues from the bookmarked row.
    t.state.current = t.store.PositionOf(t.state.keyFields, *r);
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t WriteData(int32_t handle, int32_t owner, int32_t* item, int32_t value,
                            int32_t dbId, uint8_t kind) {
  return Guard([&] {
    Need(item);
    Handle& h = H(handle);
    h.Db(dbId);
    Connection& c = h.Conn();
    c.CheckTable("kav_data");
    // A positive item updates an existing item, but only when its id, dbId, kind and owner all
    // match; otherwise the result is KAVDB_NOT_FOUND. An item of 0 or less inserts a new item and
    // writes its id back into *item.
    if (*item > 0) {
      Stmt s = c.Prepare(
          "UPDATE kav_data SET value=?1 WHERE id=?2 AND dbid=?3 AND kind=?4 AND owner=?5");
      s.Bind(1, value).Bind(2, *item).Bind(3, dbId).Bind(4, kind).Bind(5, owner);
      s.Step();
      return sqlite3_changes(c.Raw()) > 0 ? int32_t(KAVDB_OK) : int32_t(KAVDB_NOT_FOUND);
    }
    Stmt s = c.Prepare("INSERT INTO kav_data(dbid, kind, owner, value) VALUES(?1,?2,?3,?4)");
    s.Bind(1, dbId).Bind(2, kind).Bind(3, owner).Bind(4, value);
    s.Step();
    *item = int32_t(sqlite3_last_insert_rowid(c.Raw()));
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t FindData(int32_t handle, int32_t* bytes, void** block, int32_t owner,
                           int32_t item, int32_t dbId, uint8_t kind) {
  return Guard([&] {
    Need(bytes);
    Need(block);
    Handle& h = H(handle);
    h.Db(dbId);
    Stmt s = h.Conn().Prepare(
        "SELECT id, value FROM kav_data WHERE dbid=?1 AND kind=?2 AND owner=?3 AND (?4<=0 OR "
        "id=?4) ORDER BY id");
    s.Bind(1, dbId).Bind(2, kind).Bind(3, owner).Bind(4, item);
    std::string out;
    while (s.Step()) {
      // Each item adds 8 bytes, its id then its value as little-endian 32-bit numbers, in id
      // order. Two items give 16 bytes.
      for (int col = 0; col < 2; ++col) {
        const uint32_t v = static_cast<uint32_t>(s.Int(col));
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
      }
    }
    // When no item matches, the out parameters are left untouched.
    if (out.empty()) return int32_t(KAVDB_NOT_FOUND);
    *block = CopyOut(out.data(), out.size());
    *bytes = int32_t(out.size());
    return int32_t(KAVDB_OK);
  });
}

// Not offered: no caller needs them, and the SQL text interface belongs to a server.
KAVDB_API int32_t SqlOperation(int32_t, const char*, int32_t*) { return KAVDB_NOT_AVAILABLE; }
// Each stub returns KAVDB_NOT_AVAILABLE without reading its arguments or running under Guard, so
// even an invalid handle gets this code.
KAVDB_API int32_t SqlGetResult(int32_t, int32_t, int32_t, int32_t*, void**, int32_t*) {
  return KAVDB_NOT_AVAILABLE;
}
KAVDB_API int32_t SqlGetResultText(int32_t, void**) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t StepToRelative(int32_t, int32_t, int32_t, int32_t) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SetEventPtr(int32_t, void*) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SetEventCookie(int32_t, void*) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t OpenExtPackage(int32_t, const char*) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t CloseExtPackage(int32_t, int32_t) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t CallExtFnc(int32_t, int32_t, const char*, const void*, int32_t*, void**) {
  return KAVDB_NOT_AVAILABLE;
}
KAVDB_API int32_t CloseDb(int32_t, int32_t) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t OpenDbEx(int32_t, int32_t, const char*) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetKavVersion(int32_t, int32_t*, int32_t*) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t AddToTransaction(int32_t, int32_t, int32_t) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetServerParam(int32_t, const char*, void**) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetStatuses(int32_t, int32_t*, void**) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t RaimaStatistic(int32_t, int32_t, int32_t*, void**) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t KillUser(int32_t, int32_t) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetMaxuser(int32_t*) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetCompanyDataFile(int32_t, int32_t*, void**) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetConditionedCount(int32_t, int32_t, int32_t, int32_t, int32_t, const void*,
                                      const void*, int32_t*) {
  return KAVDB_NOT_AVAILABLE;
}
KAVDB_API int32_t Restructure(int32_t, const char*, const void*, int32_t) {
  return KAVDB_NOT_AVAILABLE;
}
KAVDB_API int32_t SetServerParam(int32_t, const char*, const char*) { return KAVDB_NOT_AVAILABLE; }
// LockRecords takes no lock; single keys are locked through LockRecord.
KAVDB_API int32_t LockRecords(int32_t, int32_t, const void*) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SetUserInfo(int32_t, const char*) { return KAVDB_NOT_AVAILABLE; }

}  // extern "C"
