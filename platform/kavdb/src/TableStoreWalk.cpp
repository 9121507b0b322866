// Walks of a table record by record (TableStore::Walk): in a transaction that outlasts the call
// along the statement left running, otherwise through rows read ahead in blocks.
#include <algorithm>

#include "Status.h"
#include "TableStore.h"

namespace kavdb {

namespace {

// A walk's first block is small, since a caller may want a few rows only; a block used up asks
// for twice as many next time, up to MostAhead.
constexpr size_t kFirstAhead = 8;
constexpr size_t kAheadBytes = size_t(256) << 10;
constexpr size_t kMostAheadRows = 4096;

}  // namespace

bool TableStore::Walk(const std::vector<int32_t>& keyFields, const Position* from, bool forward,
                      Row& out) {
  if (c_.Pinned()) {
    auto r = from ? WalkRunning(keyFields, *from, forward) : First(keyFields, !forward);
    if (!r) return false;
    out = std::move(*r);
    return true;
  }
  size_t rows = kFirstAhead;
  if (from && AheadContinues(keyFields, *from, forward)) {
    if (HandAhead(out)) return true;
    if (ahead_.end) return false;
    rows = std::min(2 * ahead_.rowids.size(), MostAhead());
  } else if (from && ahead_.valid && ahead_.next > 0 && ahead_.keyFields == keyFields &&
             ahead_.forward == forward && ahead_.rowids[ahead_.next - 1] == from->rowid) {
    // The walk goes on after a commit or write: as many rows as it took between them.
    rows = ahead_.next;
  }
  ReadAhead(keyFields, from, forward, c_.Watching() ? rows : 1);
  return HandAhead(out);
}

bool TableStore::AheadContinues(const std::vector<int32_t>& keyFields, const Position& from,
                                bool forward) const {
  if (!ahead_.valid || ahead_.next == 0 || ahead_.rowids[ahead_.next - 1] != from.rowid ||
      ahead_.forward != forward || ahead_.epoch != c_.Epoch() || ahead_.keyFields != keyFields)
    return false;
  const auto mark = c_.Mark();
  return mark && *mark == ahead_.mark;
}

size_t TableStore::MostAhead() const {
  return std::clamp<size_t>(kAheadBytes / size_t(table_.rowLength), kFirstAhead, kMostAheadRows);
}

void TableStore::ReadAhead(const std::vector<int32_t>& keyFields, const Position* from,
                           bool forward, size_t rows) {
  ahead_.valid = false;
  ahead_.rowids.clear();
  ahead_.images.clear();
  ahead_.next = 0;
  // Read before the rows: a commit that lands after it, even one the rows already hold, moves it.
  const auto mark = c_.Mark();
  const size_t n = keyFields.size() + 1;
  const Kind kind = from ? (forward ? Kind::kAheadForward : Kind::kAheadBackward)
                         : (forward ? Kind::kAheadFirst : Kind::kAheadLast);
  Stmt s = c_.Prepare(Sql(keyFields, kind, [&] {
    std::string sql = "SELECT id, img FROM " + name_;
    if (from)
      sql += " WHERE (" + Columns(keyFields, "") + ")" + (forward ? ">" : "<") + "(" +
             Params(1, n) + ")";
    return sql + " ORDER BY " + Columns(keyFields, forward ? "" : " DESC") + " LIMIT ?" +
           std::to_string(n + 1);
  }));
  if (from) s.Bind(s.BindTuple(1, from->key), from->rowid);
  s.Bind(int(n) + 1, int64_t(rows));
  while (s.Step()) {
    if (s.Bytes(1) != table_.rowLength) Fail(KAVDB_DICT_MISMATCH);
    ahead_.rowids.push_back(s.Int(0));
    ahead_.images.append(static_cast<const char*>(s.Blob(1)), size_t(table_.rowLength));
  }
  ahead_.end = ahead_.rowids.size() < rows;
  ahead_.keyFields = keyFields;
  ahead_.forward = forward;
  ahead_.epoch = c_.Epoch();
  if (mark) ahead_.mark = *mark;
  ahead_.valid = mark.has_value();
}

bool TableStore::HandAhead(Row& out) {
  if (ahead_.next >= ahead_.rowids.size()) return false;
  out.rowid = ahead_.rowids[ahead_.next];
  out.image.assign(ahead_.images, ahead_.next * size_t(table_.rowLength), size_t(table_.rowLength));
  ++ahead_.next;
  return true;
}

std::optional<Row> TableStore::WalkRunning(const std::vector<int32_t>& keyFields,
                                           const Position& from, bool forward) {
  // The walk running is continued as it stands: no lookup, no binding. The epoch is tested before
  // the statement is touched: a statement of an older epoch may have been finalized.
  const bool going = walk_.stmt && walk_.epoch == c_.Epoch() && walk_.rowid == from.rowid &&
                     walk_.forward == forward && walk_.keyFields == keyFields &&
                     sqlite3_stmt_busy(walk_.stmt);
  if (!going) {
    const size_t n = keyFields.size() + 1;
    Stmt fresh = c_.Prepare(Sql(keyFields, forward ? Kind::kWalkForward : Kind::kWalkBackward, [&] {
      return "SELECT id, img FROM " + name_ + " WHERE (" + Columns(keyFields, "") + ")" +
             (forward ? ">" : "<") + "(" + Params(1, n) + ") ORDER BY " +
             Columns(keyFields, forward ? "" : " DESC");
    }));
    sqlite3_reset(fresh.Raw());
    const int next = fresh.BindTuple(1, from.key);
    fresh.Bind(next, from.rowid);
    walk_.stmt = fresh.Raw();
    walk_.forward = forward;
    walk_.keyFields = keyFields;
    fresh.KeepRunning();
  }
  Stmt s(walk_.stmt);
  walk_.stmt = nullptr;
  auto r = One(s);
  if (!r) return r;  // the statement is reset as s goes
  walk_.stmt = s.Raw();
  walk_.epoch = c_.Epoch();
  walk_.rowid = r->rowid;
  s.KeepRunning();
  return r;
}

}  // namespace kavdb
