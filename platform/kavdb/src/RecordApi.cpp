// Exported functions of connections, tablespaces, navigation, finds, selects and record writes.
#include <ctime>
#include <unordered_set>

#include "ApiSupport.h"
#include "LittleEndian.h"

using namespace kavdb;

namespace kavdb {

std::mutex& ApiMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

}  // namespace kavdb

namespace {

constexpr int32_t kNoKey = 1;
// The connection block: its length, then the fields the engine reads (texts of 32 bytes).
constexpr int32_t kBlockLength = 211;
constexpr size_t kBlockUser = 8, kBlockServer = 72, kBlockService = 104, kBlockTimeout = 207,
                 kBlockText = 32;
constexpr int kDefaultTimeoutSeconds = 10;
constexpr int kMaxTimeoutSeconds = 3600;

enum class Nav { kFirst, kPrev, kNext, kLast, kCurrent };

// The key a select orders by. Unlike DefineKey, 1 is a field number here: selects name their key.
std::vector<int32_t> SelectKey(const Dictionary& dict, const Handle::Target& t, int32_t keyField) {
  return dict.KeyFields(t.def, t.tableIndex, keyField);
}

int32_t Navigate(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row, Nav nav) {
  return Guard([&] {
    Need(row);
    auto t = H(handle).Resolve(dbId, type);
    CheckRowLength(t.def, length);
    const auto& keys = t.state.keyFields;
    const Position* cur = t.state.current ? &*t.state.current : nullptr;
    // The row's room is the handle's, used again by every step.
    Row& r = t.state.row;
    bool found = false;
    switch (nav) {
      case Nav::kFirst: found = t.store.Walk(keys, nullptr, true, r); break;
      case Nav::kLast: found = t.store.Walk(keys, nullptr, false, r); break;
      case Nav::kNext: found = t.store.Walk(keys, cur, true, r); break;
      case Nav::kPrev: found = t.store.Walk(keys, cur, false, r); break;
      case Nav::kCurrent:
        if (auto read = cur ? t.store.Read(cur->rowid) : std::nullopt) {
          r = std::move(*read);
          found = true;
        }
        break;
    }
    if (!found) return int32_t(KAVDB_NOT_FOUND);
    // A walk allocates no position per step: the old one's room takes the next.
    t.store.PlaceOf(keys, r, t.state.next);
    *row = CopyOut(r.image.data(), r.image.size());
    if (t.state.current)
      std::swap(*t.state.current, t.state.next);
    else
      t.state.current = t.state.next;
    return int32_t(KAVDB_OK);
  });
}

// The record that ModRec and DelRec act on: the one the defined key finds (the current record when
// it has that key), or with no key the current record.
std::optional<Row> Locate(Handle::Target& t, const unsigned char* image) {
  const auto& cur = t.state.current;
  if (t.state.keyField == kNoKey) return cur ? t.store.Read(cur->rowid) : std::nullopt;
  KeyTuple key = KeyOf(t.def, t.state.keyFields, image);
  if (cur && cur->key == key) {
    if (auto r = t.store.Read(cur->rowid)) return r;
  }
  return t.store.FindEqual(t.state.keyFields, key, nullptr);
}

enum class Write { kNew, kMod, kDel };

// Whether the defined key is a unique one, so that its value names one record at most.
bool UniqueKey(const Handle::Target& t) {
  if (t.state.keyField == kNoKey) return false;
  const int32_t position = t.state.keyField - t.tableIndex * 1000;
  return position >= 0 && position < int32_t(t.def.fields.size()) &&
         t.def.fields[size_t(position)].keyKind == 'u';
}

// ModRec in one statement, where Locate would find the record by a unique key value alone and
// no key column changes. Nothing when no record was touched; the general path then finds out
// why.
std::optional<Row> UpdateInPlace(Handle::Target& t, const unsigned char* image) {
  if (!UniqueKey(t) || t.store.LastUpdateMovedKeys()) return std::nullopt;
  KeyTuple key = KeyOf(t.def, t.state.keyFields, image);
  if (t.state.current && t.state.current->key == key) return std::nullopt;
  Row row{0, std::string(reinterpret_cast<const char*>(image), size_t(t.def.rowLength))};
  auto* bytes = reinterpret_cast<unsigned char*>(row.image.data());
  NormaliseRow(t.def, bytes);
  if (KeyOf(t.def, t.state.keyFields, bytes) != key) return std::nullopt;
  const auto rowid = t.store.UpdateInPlace(bytes);
  if (!rowid) return std::nullopt;
  row.rowid = *rowid;
  return row;
}

// ModRec and DelRec inside the handle's transaction, of a record that the last select handed
// out, found by its row id: where Locate would find the same record (the defined key is unique
// and the stored record still holds the image's key columns) and no key column changes, the
// record is written over in place (ModRec, the image normalised where it lies) or deleted
// (DelRec, the stored record then in the image) without a search by key. The row id; nothing
// when that does not hold, and the general path then does the work with the image (whose key
// values normalising did not change).
std::optional<int64_t> WriteSelected(Handle& h, Handle::Target& t, unsigned char* bytes,
                                     Write what) {
  if (!h.InTransaction() || !UniqueKey(t)) return std::nullopt;
  if (what == Write::kDel) {
    const auto rowid = t.store.SelectedRow(bytes);
    if (!rowid || !t.store.ReadSame(*rowid, bytes)) return std::nullopt;
    t.store.Delete(*rowid);
    return rowid;
  }
  // Locate finds the record by the key as given, before the text fields are cut.
  if (!t.store.KeyTextsEnd(bytes)) return std::nullopt;
  NormaliseRow(t.def, bytes);
  const auto rowid = t.store.SelectedRow(bytes);
  if (!rowid || !t.store.Overwrite(*rowid, bytes)) return std::nullopt;
  return rowid;
}

int32_t WriteRecord(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image,
                    Write what) {
  return Guard([&] {
    Need(image);
    Need(*image);
    Handle& h = H(handle);
    auto t = h.Resolve(dbId, type);
    CheckRowLength(t.def, length);
    // The image as written, in room kept from call to call (calls run one at a time under the
    // library's lock): a write of a selected row allocates nothing.
    static Row written;
    written.image.assign(static_cast<const char*>(*image), size_t(length));
    auto* bytes = reinterpret_cast<unsigned char*>(written.image.data());
    WriteScope w(h.Conn(), h.InTransaction());
    Row other;
    const Row* stored = &written;
    if (what == Write::kNew) {
      NormaliseRow(t.def, bytes);
      written.rowid = t.store.Insert(bytes);
    } else if (const auto rowid = WriteSelected(h, t, bytes, what)) {
      written.rowid = *rowid;
    } else if (auto done = what == Write::kMod ? UpdateInPlace(t, bytes) : std::nullopt) {
      other = std::move(*done);
      stored = &other;
    } else {
      auto target = Locate(t, bytes);
      if (!target) return int32_t(KAVDB_NOT_FOUND);
      if (what == Write::kMod) {
        NormaliseRow(t.def, bytes);
        t.store.Update(target->rowid, reinterpret_cast<const unsigned char*>(target->image.data()),
                       bytes);
        written.rowid = target->rowid;
      } else {
        t.store.Delete(target->rowid);
        other = std::move(*target);
        stored = &other;
      }
    }
    w.Commit();
    std::memcpy(*image, stored->image.data(), stored->image.size());
    // A deleted record stays the position its neighbours are found from.
    if (what != Write::kDel || !t.state.current || t.state.current->rowid == stored->rowid) {
      if (!t.state.current) t.state.current.emplace();
      t.store.PlaceOf(t.state.keyFields, *stored, *t.state.current);
    }
    return int32_t(KAVDB_OK);
  });
}

int32_t Find(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image, bool next) {
  return Guard([&] {
    Need(image);
    Need(*image);
    auto t = H(handle).Resolve(dbId, type);
    CheckRowLength(t.def, length);
    if (t.state.keyField == kNoKey) return int32_t(KAVDB_NO_KEY);
    const KeyTuple key = KeyOf(t.def, t.state.keyFields, static_cast<const unsigned char*>(*image));
    const Position* after = next && t.state.current ? &*t.state.current : nullptr;
    auto r = t.store.FindEqual(t.state.keyFields, key, after);
    if (!r) return int32_t(KAVDB_NOT_FOUND);
    std::memcpy(*image, r->image.data(), r->image.size());
    t.state.current = t.store.PositionOf(t.state.keyFields, *r);
    return int32_t(KAVDB_OK);
  });
}

int32_t Hand(RowBlock& block, int32_t* length, void** rows) {
  if (block.Bytes() == 0) return KAVDB_NOT_FOUND;
  if (block.Bytes() > size_t(INT32_MAX)) return KAVDB_NO_MEMORY;
  *length = int32_t(block.Bytes());
  *rows = block.Release();
  return KAVDB_OK;
}

int32_t SelectByKey(int32_t handle, int32_t* length, void** keyImage, void** rows, int32_t dbId,
                    int32_t type, int32_t keyField, TableStore::Range range) {
  return Guard([&] {
    Need(length);
    Need(keyImage);
    Need(*keyImage);
    Need(rows);
    Handle& h = H(handle);
    auto t = h.Resolve(dbId, type);
    CheckRowLength(t.def, *length);
    const auto keys = SelectKey(*t.db.ts.dict, t, keyField);
    const KeyTuple key = KeyOf(t.def, keys, static_cast<const unsigned char*>(*keyImage));
    RowBlock block(t.def.rowLength, t.store.ExpectedRows());
    t.store.Select(keys, range, key, {}, block, h.InTransaction());
    return Hand(block, length, rows);
  });
}

}  // namespace

extern "C" {

KAVDB_API int32_t FreePtr(void* block) {
  if (!block) return KAVDB_BAD_POINTER;
  std::free(block);
  return KAVDB_OK;
}

KAVDB_API int32_t CreateDbHandler(int32_t* handle) {
  return Guard([&] {
    Need(handle);
    *handle = HandleRegistry::Instance().Create();
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t InitUserEx(int32_t handle, const void* connectionBlock) {
  return Guard([&] {
    Need(connectionBlock);
    Handle& h = H(handle);
    const auto* b = static_cast<const unsigned char*>(connectionBlock);
    if (GetU32(b) != uint32_t(kBlockLength)) return int32_t(KAVDB_BAD_CONNECTION);
    // A busy database is waited for up to "Timeout" seconds, then the call gives 10054.
    int timeout = int32_t(GetU32(b + kBlockTimeout));
    if (timeout <= 0) timeout = kDefaultTimeoutSeconds;
    if (timeout > kMaxTimeoutSeconds) timeout = kMaxTimeoutSeconds;
    h.BindService(FixedText(b + kBlockServer, kBlockText), FixedText(b + kBlockService, kBlockText),
                  FixedText(b + kBlockUser, kBlockText), timeout * 1000);
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t SetCode(int32_t handle, int32_t length, const char* code) {
  return Guard([&] {
    Handle& h = H(handle);
    if (length < 0) return int32_t(KAVDB_BAD_POINTER);
    if (length > 0) Need(code);
    h.SetCode(std::string(code ? code : "", size_t(length)));
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t FreeDbHandler(int32_t handle) {
  return Guard([&] {
    HandleRegistry::Instance().Free(handle);
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t OpenDbExA(int32_t handle, int32_t dbId, const char* name, uint8_t mode) {
  return Guard([&] {
    Need(name);
    H(handle).Open(dbId, name);
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t GetDbDescription(int32_t handle, int32_t dbId, void** block, int32_t* length) {
  return Guard([&] {
    Need(block);
    Need(length);
    const std::string& dict = H(handle).Db(dbId).ts.dict->Block();
    *block = CopyOut(dict.data(), dict.size());
    *length = int32_t(dict.size());
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t DefineKey(int32_t handle, int32_t dbId, int32_t type, int32_t keyField) {
  return Guard([&] {
    auto t = H(handle).Resolve(dbId, type);
    std::vector<int32_t> keys;
    if (keyField != kNoKey) keys = t.db.ts.dict->KeyFields(t.def, t.tableIndex, keyField);
    if (keyField == t.state.keyField) return int32_t(KAVDB_OK);
    t.state.keyField = keyField;
    t.state.keyFields = keys;
    // The current record stays current; its place is now taken along the new key.
    if (t.state.current) {
      auto r = t.store.Read(t.state.current->rowid);
      if (r)
        t.state.current = t.store.PositionOf(keys, *r);
      else
        t.state.current.reset();
    }
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t FirstRec(int32_t h, int32_t db, int32_t type, int32_t length, void** row) {
  return Navigate(h, db, type, length, row, Nav::kFirst);
}
KAVDB_API int32_t PrevRec(int32_t h, int32_t db, int32_t type, int32_t length, void** row) {
  return Navigate(h, db, type, length, row, Nav::kPrev);
}
KAVDB_API int32_t NextRec(int32_t h, int32_t db, int32_t type, int32_t length, void** row) {
  return Navigate(h, db, type, length, row, Nav::kNext);
}
KAVDB_API int32_t LastRec(int32_t h, int32_t db, int32_t type, int32_t length, void** row) {
  return Navigate(h, db, type, length, row, Nav::kLast);
}
KAVDB_API int32_t ReadCurrentRec(int32_t h, int32_t db, int32_t type, int32_t length, void** row) {
  return Navigate(h, db, type, length, row, Nav::kCurrent);
}

KAVDB_API int32_t FindRec(int32_t h, int32_t db, int32_t type, int32_t length, void** image) {
  return Find(h, db, type, length, image, false);
}
KAVDB_API int32_t FindRecNext(int32_t h, int32_t db, int32_t type, int32_t length, void** image) {
  return Find(h, db, type, length, image, true);
}

KAVDB_API int32_t FindList(int32_t h, int32_t* length, void** keyImage, void** rows, int32_t db,
                           int32_t type, int32_t keyField) {
  return SelectByKey(h, length, keyImage, rows, db, type, keyField, TableStore::Range::kEqual);
}
KAVDB_API int32_t FindGreater(int32_t h, int32_t* length, void** keyImage, void** rows, int32_t db,
                              int32_t type, int32_t keyField) {
  return SelectByKey(h, length, keyImage, rows, db, type, keyField,
                     TableStore::Range::kGreaterEqual);
}
// Less-or-equal rows come in ascending key order, like every other select.
KAVDB_API int32_t FindLess(int32_t h, int32_t* length, void** keyImage, void** rows, int32_t db,
                           int32_t type, int32_t keyField) {
  return SelectByKey(h, length, keyImage, rows, db, type, keyField, TableStore::Range::kLessEqual);
}

KAVDB_API int32_t FindListOr(int32_t handle, int32_t* length, void** keyImages, void** rows,
                             int32_t dbId, int32_t type, int32_t keyField) {
  return Guard([&] {
    Need(length);
    Need(keyImages);
    Need(*keyImages);
    Need(rows);
    Handle& h = H(handle);
    auto t = h.Resolve(dbId, type);
    if (*length <= 0 || *length % t.def.rowLength != 0) return int32_t(KAVDB_BAD_RECORD_SIZE);
    const auto keys = SelectKey(*t.db.ts.dict, t, keyField);
    const auto* images = static_cast<const unsigned char*>(*keyImages);
    // Distinct keys select disjoint rows, so each key once gives each row once.
    std::unordered_set<KeyTuple, KeyTupleHash> seen;
    std::vector<KeyTuple> distinct;
    // Each key is likely to bring as many rows as a key of the last search brought.
    const size_t keyCount = size_t(*length / t.def.rowLength);
    RowBlock block(t.def.rowLength, keyCount * std::max<size_t>(t.store.ExpectedRows(), 1));
    for (int32_t off = 0; off < *length; off += t.def.rowLength) {
      KeyTuple key = KeyOf(t.def, keys, images + off);
      if (seen.insert(key).second) distinct.push_back(std::move(key));
    }
    t.store.SelectEach(keys, distinct, block, h.InTransaction());
    const size_t found = block.Bytes() / size_t(t.def.rowLength);
    t.store.ExpectRows((found + keyCount - 1) / keyCount);
    return Hand(block, length, rows);
  });
}

// Both bounds are included.
KAVDB_API int32_t FindBetween(int32_t handle, int32_t dbId, int32_t type, const void* low,
                              const void* high, void** rows, int32_t keyField, int32_t* length) {
  return Guard([&] {
    Need(low);
    Need(high);
    Need(rows);
    Need(length);
    Handle& h = H(handle);
    auto t = h.Resolve(dbId, type);
    CheckRowLength(t.def, *length);
    const auto keys = SelectKey(*t.db.ts.dict, t, keyField);
    const KeyTuple lo = KeyOf(t.def, keys, static_cast<const unsigned char*>(low));
    const KeyTuple hi = KeyOf(t.def, keys, static_cast<const unsigned char*>(high));
    RowBlock block(t.def.rowLength, t.store.ExpectedRows());
    t.store.Select(keys, TableStore::Range::kBetween, lo, hi, block, h.InTransaction());
    return Hand(block, length, rows);
  });
}

KAVDB_API int32_t GetAllRec(int32_t handle, int32_t dbId, int32_t type, int32_t* length,
                            void** rows) {
  return Guard([&] {
    Need(length);
    Need(rows);
    Handle& h = H(handle);
    auto t = h.Resolve(dbId, type);
    RowBlock block(t.def.rowLength, t.store.ExpectedRows());
    t.store.Select({}, TableStore::Range::kAll, {}, {}, block, h.InTransaction());
    return Hand(block, length, rows);
  });
}

KAVDB_API int32_t NewRec(int32_t h, int32_t db, int32_t type, int32_t length, void** image) {
  return WriteRecord(h, db, type, length, image, Write::kNew);
}
KAVDB_API int32_t ModRec(int32_t h, int32_t db, int32_t type, int32_t length, void** image) {
  return WriteRecord(h, db, type, length, image, Write::kMod);
}
KAVDB_API int32_t DelRec(int32_t h, int32_t db, int32_t type, int32_t length, void** image) {
  return WriteRecord(h, db, type, length, image, Write::kDel);
}

KAVDB_API int32_t BeginTransaction(int32_t handle, const char* name, int32_t, int32_t) {
  return Guard([&] {
    H(handle).Begin();
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t EndTransaction(int32_t handle, uint8_t commit) {
  return Guard([&] {
    H(handle).End(commit != 0);
    return int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t GetCount(int32_t handle, int32_t dbId, int32_t type, int32_t* count) {
  return Guard([&] {
    Need(count);
    auto t = H(handle).Resolve(dbId, type);
    const int64_t n = t.store.Count();
    *count = int32_t(std::min<int64_t>(n, INT32_MAX));
    return n == 0 ? int32_t(KAVDB_NOT_FOUND) : int32_t(KAVDB_OK);
  });
}

KAVDB_API int32_t GetNextId(int32_t handle, const char* sequence, int32_t* value) {
  return Guard([&] {
    Need(sequence);
    Need(value);
    *value = NextSequenceValue(H(handle), sequence);
    return int32_t(KAVDB_OK);
  });
}

// The server's time is its date, as yyyymmdd.
KAVDB_API int32_t GetServerTime(int32_t handle, int32_t* value) {
  return Guard([&] {
    Need(value);
    H(handle);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *value = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    return int32_t(KAVDB_OK);
  });
}

}  // extern "C"
