// The rows a select of a table notes inside a transaction, and the writes by row id that they
// allow (TableStore::SelectedRow, Overwrite, ReadSame); the collector that hands a whole-table
// select its rows in one step, and the rows such a select keeps for the rest of the transaction.
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "Status.h"
#include "TableStore.h"

namespace kavdb {

namespace {

// Where kav_rows appends the rows of the one statement running it. The library's lock lets one
// call at a time in, so one statement at a time collects.
struct Collector {
  TableStore* store;
  RowBlock* out;
  int64_t last = INT64_MIN;  // the row id collected last
  bool ordered = true;       // each row id above the one before
  int32_t failure = 0;       // a code raised while collecting
};
Collector* collecting = nullptr;

// kav_rows(id, img), an aggregate: each row the scan gives is appended to the block, without a
// step of the statement and a read of its columns per row. A row id not above the one before
// stops it: the caller then selects again row by row, in its order.
void CollectRow(sqlite3_context* ctx, int, sqlite3_value** v) {
  Collector* c = collecting;
  if (!c || c->failure || !c->ordered) return;
  const int64_t id = sqlite3_value_int64(v[0]);
  if (id <= c->last) {
    c->ordered = false;
    return;
  }
  c->last = id;
  try {
    c->store->Collect(id, sqlite3_value_blob(v[1]), sqlite3_value_bytes(v[1]), *c->out);
  } catch (const DbFailure& f) {
    c->failure = f.code;
  } catch (...) {
    c->failure = KAVDB_NO_MEMORY;
  }
  if (c->failure) sqlite3_result_error_code(ctx, SQLITE_ABORT);
}

void CollectEnd(sqlite3_context*) {}

}  // namespace

void TableStore::Prepare(Connection& c) {
  const int rc = sqlite3_create_function_v2(c.Raw(), "kav_rows", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                            nullptr, nullptr, CollectRow, CollectEnd, nullptr);
  if (rc != SQLITE_OK) FailSqlite(rc);
}

void TableStore::Collect(int64_t rowid, const void* image, int bytes, RowBlock& out) {
  out.Append(image, bytes);  // checks the length
  if (!noting_) return;
  selected_.rowids.push_back(rowid);
  selected_.hashes.push_back(KeyHash(static_cast<const unsigned char*>(image)));
}

bool TableStore::CollectAll(RowBlock& out) {
  Stmt s = c_.Prepare(
      Sql({}, Kind::kCollectAll, [&] { return "SELECT kav_rows(id, img) FROM " + name_; }));
  Collector collector{this, &out};
  const size_t before = out.Bytes();
  collecting = &collector;
  const int rc = sqlite3_step(s.Raw());
  collecting = nullptr;
  if (collector.failure) Fail(collector.failure);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) FailSqlite(sqlite3_extended_errcode(c_.Raw()));
  if (collector.ordered) return true;
  out.Truncate(before);
  selected_.rowids.clear();
  selected_.hashes.clear();
  return false;
}

bool TableStore::FromKept(RowBlock& out) {
  if (!kept_.valid) return false;
  // A transaction that SQLite rolled back on a failure took the kept overwrites with it.
  if (kept_.changes != sqlite3_total_changes64(c_.Raw()) || sqlite3_get_autocommit(c_.Raw())) {
    kept_ = Kept{};
    return false;
  }
  out.AppendRows(kept_.images.data(), kept_.images.size());
  if (noting_) {
    selected_.rowids = kept_.rowids;
    selected_.hashes = kept_.hashes;
  }
  return true;
}

void TableStore::Keep(const RowBlock& out, size_t from) {
  // Rows not noted have no row ids to keep; a table too big is read again instead.
  constexpr size_t kMaxKept = size_t(64) << 20;
  const size_t bytes = out.Bytes() - from;
  kept_.valid = false;
  if (!noting_ || bytes > kMaxKept || selected_.rowids.size() * size_t(table_.rowLength) != bytes) {
    kept_ = Kept{};
    return;
  }
  if (kept_.images.capacity() < bytes) {
    kept_.images = {};
    kept_.images.reserve(bytes);
    AdviseHugePages(kept_.images.data(), bytes);
  }
  kept_.images.assign(out.Data() + from, out.Data() + from + bytes);
  kept_.rowids = selected_.rowids;
  kept_.hashes = selected_.hashes;
  kept_.changes = sqlite3_total_changes64(c_.Raw());
  kept_.valid = true;
}

void TableStore::KeepOverwrite(int64_t rowid, const unsigned char* image) {
  if (!kept_.valid) return;
  // The kept rows are noted in the same order: the note SelectedRow found last is likely this.
  size_t i = selected_.next - 1;
  if (selected_.next == 0 || i >= kept_.rowids.size() || kept_.rowids[i] != rowid) {
    const auto at = std::lower_bound(kept_.rowids.begin(), kept_.rowids.end(), rowid);
    if (at == kept_.rowids.end() || *at != rowid) {
      kept_ = Kept{};  // a record the kept rows do not know: read them again
      return;
    }
    i = size_t(at - kept_.rowids.begin());
  }
  std::memcpy(kept_.images.data() + i * size_t(table_.rowLength), image, size_t(table_.rowLength));
}

void TableStore::ForgetSelected(bool note) {
  selected_.rowids.clear();
  selected_.hashes.clear();
  selected_.slots.clear();
  selected_.next = 0;
  noting_ = false;
  if (!note || !memo_) return;
  // Noting costs a little for every row and saves a search for every row written: it pays when
  // the caller writes one row in sixteen or more. A select is noted when the rows of the last
  // one that could have been were written that often.
  noting_ = handed_ == 0 || written_ * 16 >= handed_;
  handed_ = written_ = 0;
  counting_ = true;
  if (!noting_) return;
  // As many as the last select brought, the likeliest number.
  selected_.rowids.reserve(lastRows_);
  selected_.hashes.reserve(lastRows_);
}

void TableStore::Hand(Stmt& s, RowBlock& out) {
  if (noting_)
    Collect(s.Int(0), s.Blob(1), s.Bytes(1), out);
  else
    out.Append(s.Blob(0), s.Bytes(0));
}

namespace {

// One to eight bytes as a number; loads of a fixed size cost no call.
inline uint64_t Load(const unsigned char* p, int32_t bytes) {
  uint64_t v = 0;
  if (bytes == 4) {
    uint32_t x;
    std::memcpy(&x, p, 4);
    return x;
  }
  if (bytes == 8) {
    std::memcpy(&v, p, 8);
    return v;
  }
  if (bytes == 2) {
    uint16_t x;
    std::memcpy(&x, p, 2);
    return x;
  }
  std::memcpy(&v, p, size_t(bytes));
  return v;
}

inline uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 0xff51afd7ed558ccdULL; }

}  // namespace

uint64_t TableStore::KeyHash(const unsigned char* image) const {
  uint64_t h = 0x9e3779b97f4a7c15ULL;
  for (const auto& [offset, bytes] : keyChunks_) h = Mix(h, Load(image + offset, bytes));
  return h ^ (h >> 29);
}

bool TableStore::SameKeyBytes(const unsigned char* a, const unsigned char* b) const {
  for (const auto& [offset, bytes] : keyBytes_)
    if (std::memcmp(a + offset, b + offset, size_t(bytes)) != 0) return false;
  return true;
}

std::optional<int64_t> TableStore::SelectedRow(const unsigned char* image) {
  ++written_;
  Selected& m = selected_;
  if (m.rowids.empty()) return std::nullopt;
  const uint64_t h = KeyHash(image);
  // Rows are mostly written in the order they were selected: first a look a little way on from
  // the row found last, which reads the notes in order.
  constexpr size_t kLookAhead = 64;
  const size_t end = std::min(m.rowids.size(), m.next + kLookAhead);
  for (size_t i = m.next; i < end; ++i) {
    if (m.hashes[i] != h) continue;
    m.next = i + 1;
    return m.rowids[i];
  }
  if (m.slots.empty()) {
    size_t size = 16;
    while (size < m.rowids.size() * 2) size *= 2;
    m.slots.assign(size, 0);
    for (size_t i = 0; i < m.hashes.size(); ++i) {
      size_t at = size_t(m.hashes[i]) & (size - 1);
      while (m.slots[at]) at = (at + 1) & (size - 1);
      m.slots[at] = uint32_t(i + 1);
    }
  }
  const size_t mask = m.slots.size() - 1;
  for (size_t at = size_t(h) & mask; m.slots[at]; at = (at + 1) & mask) {
    const size_t i = m.slots[at] - 1;
    if (m.hashes[i] != h) continue;
    m.next = i + 1;
    return m.rowids[i];
  }
  return std::nullopt;
}

bool TableStore::SeekBlob(int64_t rowid) {
  BeforeWrite();
  const int rc =
      blob_ ? sqlite3_blob_reopen(blob_, rowid)
            : sqlite3_blob_open(c_.Raw(), "main", bareName_.c_str(), "img", rowid, 1, &blob_);
  if (rc == SQLITE_OK && sqlite3_blob_bytes(blob_) == table_.rowLength) return true;
  CloseBlob();  // a handle that missed its row is of no further use
  return false;
}

bool TableStore::BlobDone(int rc) {
  if (rc == SQLITE_OK) return true;
  CloseBlob();
  if ((rc & 0xff) == SQLITE_ABORT) return false;
  FailSqlite(rc);
}

bool TableStore::ReadAtBlob(int64_t rowid, const unsigned char* image, bool whole) {
  if (!SeekBlob(rowid)) return false;
  blobRow_.resize(size_t(table_.rowLength));
  // The check needs only the bytes from the first key column's to the last one's.
  const int32_t from = whole ? 0 : keySpan_.first;
  const int32_t bytes = whole ? table_.rowLength : keySpan_.second - keySpan_.first;
  if (bytes > 0 && !BlobDone(sqlite3_blob_read(blob_, blobRow_.data() + from, bytes, from)))
    return false;
  return SameKeyBytes(reinterpret_cast<const unsigned char*>(blobRow_.data()), image);
}

bool TableStore::Overwrite(int64_t rowid, const unsigned char* image) {
  if (!ReadAtBlob(rowid, image, false)) return false;
  if (!BlobDone(sqlite3_blob_write(blob_, image, table_.rowLength, 0))) return false;
  KeepOverwrite(rowid, image);
  return true;
}

bool TableStore::ReadSame(int64_t rowid, unsigned char* image) {
  if (!ReadAtBlob(rowid, image, true)) return false;
  std::memcpy(image, blobRow_.data(), blobRow_.size());
  return true;
}

bool TableStore::KeyTextsEnd(const unsigned char* image) const {
  for (const auto& [offset, bytes] : keyText_)
    if (!std::memchr(image + offset, 0, size_t(bytes))) return false;
  return true;
}

void TableStore::CloseBlob() {
  if (blob_) sqlite3_blob_close(blob_);
  blob_ = nullptr;
  kept_ = Kept{};
}

}  // namespace kavdb
