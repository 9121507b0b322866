/*
 * Stores each table of a tablespace as one SQLite table that keeps the whole row image in img and
 * copies every column field into its own k_ column, so that SQLite indexes and row-value
 * comparisons can order and find rows by key. The constructor builds the fixed insert, update,
 * delete and read texts once from the table definition. The navigation and select methods build
 * their texts in lambdas passed to Sql together with a Kind. Rows read in bulk are appended to a
 * RowBlock, a realloc-grown buffer whose memory Release hands to the caller. Every write goes
 * through BeforeWrite, which calls Connection::CheckTable once per store.
 */
#include "TableStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Status.h"

namespace kavdb {

// Gives only buffers of at least 2 MiB the advice. The start is rounded up and the end rounded
// down to 4096-byte pages, so only whole pages inside the buffer are named: for p=0x1001 and n=3
// MiB the range is 0x2000 to 0x301000. The result of madvise is not checked, so the advice can go
// unheeded without an error.
void AdviseHugePages(unsigned char* p, size_t n) {
  constexpr size_t kHuge = size_t(2) << 20;
  constexpr uintptr_t kPage = 4096;
  if (n < kHuge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }
// The k_ prefix keeps a field called id or img from clashing with the two fixed columns.
std::string ColumnOf(const FieldDef& f) { return Quoted("k_" + f.name); }

}  // namespace

// After Release data_ is null, so this frees nothing.
RowBlock::~RowBlock() { std::free(data_); }

// Takes exactly one row. With rowLength 40 and expected_ 0 the first room is 40 bytes, and it then
// doubles to 80, 160 and so on.
void RowBlock::Append(const void* image, int bytes) {
  if (bytes != rowLength_ || !image) Fail(KAVDB_DICT_MISMATCH);
  if (used_ + size_t(bytes) > capacity_) {
    // The first room is what the caller expects; room never written costs no memory.
    size_t next = capacity_ ? capacity_ * 2 : std::max<size_t>(expected_, 1) * size_t(rowLength_);
    while (next < used_ + size_t(bytes)) next *= 2;
    void* grown = std::realloc(data_, next);
    if (!grown) Fail(KAVDB_NO_MEMORY);
    data_ = static_cast<unsigned char*>(grown);
    capacity_ = next;
    // Only the tail past the written bytes is advised, because realloc may have moved the block.
    AdviseHugePages(data_ + used_, capacity_ - used_);
  }
  std::memcpy(data_ + used_, image, size_t(bytes));
  used_ += size_t(bytes);
}

// Takes any whole number of rows at once. An empty append returns before the checks, so a null
// pointer is accepted when bytes is 0.
void RowBlock::AppendRows(const void* images, size_t bytes) {
  if (bytes == 0) return;
  if (bytes % size_t(rowLength_) != 0 || !images) Fail(KAVDB_DICT_MISMATCH);
  if (used_ + bytes > capacity_) {
    // This starts from the current capacity, not from twice it, so the block grows to the smallest
    // doubling that fits. For example, with capacity 400, used 360 and 120 new bytes, next becomes
    // 800.
    size_t next = capacity_ ? capacity_ : std::max<size_t>(expected_, 1) * size_t(rowLength_);
    while (next < used_ + bytes) next *= 2;
    void* grown = std::realloc(data_, next);
    if (!grown) Fail(KAVDB_NO_MEMORY);
    data_ = static_cast<unsigned char*>(grown);
    capacity_ = next;
    AdviseHugePages(data_ + used_, capacity_ - used_);
  }
  std::memcpy(data_ + used_, images, bytes);
  used_ += bytes;
}

// Only drops bytes from the end. The capacity stays, and a larger value leaves used_ unchanged.
void RowBlock::Truncate(size_t bytes) { used_ = std::min(used_, bytes); }

// Passes the realloc'd block to the caller, who frees it with free. Bytes() must be read first,
// because used_ is zeroed here. An empty block returns null and keeps its memory for reuse.
void* RowBlock::Release() {
  if (used_ == 0) return nullptr;
  void* out = data_;
  data_ = nullptr;
  used_ = capacity_ = 0;
  return out;
}

// For dbId 19 and table CUST this gives "t19_CUST", with the quotes.
std::string TableStore::StoredName(int32_t dbId, const TableDef& table) {
  return Quoted("t" + std::to_string(dbId) + "_" + table.name);
}

// Parameter layout of the texts built here: ?1 is img, ?2 onward are the column fields in
// columnFields order, and the row id comes last. With columns A and B, the update ends in WHERE
// id=?4.
TableStore::TableStore(Connection& c, int32_t dbId, const TableDef& table)
    : c_(c), table_(table), name_(StoredName(dbId, table)) {
  bareName_ = name_.substr(1, name_.size() - 2);
  // memo_ is set when any field has keyKind 'u', the kind that Create turns into a unique index.
  for (const FieldDef& f : table.fields) memo_ = memo_ || f.keyKind == 'u';
  std::string cols = "img", params = "?1", sets = "img=?1", keySets;
  int i = 2;
  for (int32_t f : table.columnFields) {
    const FieldDef& field = table.fields[size_t(f)];
    const int32_t bytes = DataBytes(field);
    // keySpan_ has to be read before the emplace below, since an empty keyBytes_ marks the first
    // column. The span runs from the lowest start to the highest end of all column fields.
    keySpan_ = keyBytes_.empty()
                   ? std::make_pair(field.rowOffset, field.rowOffset + bytes)
                   : std::make_pair(std::min(keySpan_.first, field.rowOffset),
                                    std::max(keySpan_.second, field.rowOffset + bytes));
    keyBytes_.emplace_back(field.rowOffset, bytes);
    // Splits a field into pieces of at most 8 bytes. A 20-byte field at offset 4 gives (4,8),
    // (12,8) and (20,4).
    for (int32_t at = 0; at < bytes; at += 8)
      keyChunks_.emplace_back(field.rowOffset + at, std::min(8, bytes - at));
    if (field.type == 'c' && field.length > 1) keyText_.emplace_back(field.rowOffset, field.length);
    const std::string col = ColumnOf(table.fields[size_t(f)]);
    const std::string p = "?" + std::to_string(i++);
    cols += "," + col;
    params += "," + p;
    sets += "," + col + "=" + p;
    keySets += (keySets.empty() ? "" : ",") + col + "=" + p;
  }
  const std::string idParam = "?" + std::to_string(i);
  insertSql_ = "INSERT INTO " + name_ + "(" + cols + ") VALUES(" + params + ")";
  updateSql_ = "UPDATE " + name_ + " SET " + sets + " WHERE id=" + idParam;
  rewriteSql_ =
      keySets.empty() ? "" : "UPDATE " + name_ + " SET " + keySets + " WHERE id=" + idParam;
  deleteSql_ = "DELETE FROM " + name_ + " WHERE id=?1";
  // The in-place update finds its row by equality on every key column, not by id. A table with no
  // column fields gets no such text.
  if (!keySets.empty())
    inPlaceSql_ = "UPDATE " + name_ + " SET img=?1 WHERE (" + KeyColumns(table.columnFields) +
                  ")=(" + Params(2, table.columnFields.size()) + ")";
  readSql_ = "SELECT id, img FROM " + name_ + " WHERE id=?1";
}

TableStore::~TableStore() { CloseBlob(); }

// id is INTEGER PRIMARY KEY, the alias of the SQLite rowid. Each column field becomes a NOT NULL
// column. Every key field gets an index named x<dbId>_<table>_<field>. A 'k' key indexes its
// component columns in order, and any other key indexes its own column.
void TableStore::Create(Connection& c, int32_t dbId, const TableDef& table) {
  const std::string name = StoredName(dbId, table);
  std::string sql = "CREATE TABLE " + name + "(id INTEGER PRIMARY KEY, img BLOB NOT NULL";
  for (int32_t f : table.columnFields) sql += "," + ColumnOf(table.fields[size_t(f)]) + " NOT NULL";
  sql += ")";
  c.Exec(sql.c_str());
  for (size_t f = 0; f < table.fields.size(); ++f) {
    const FieldDef& field = table.fields[f];
    if (!field.IsKey()) continue;
    std::vector<int32_t> cols =
        field.type == 'k' ? field.components : std::vector<int32_t>{int32_t(f)};
    std::string list;
    for (int32_t col : cols)
      list += (list.empty() ? "" : ",") + ColumnOf(table.fields[size_t(col)]);
    const std::string index =
        Quoted("x" + std::to_string(dbId) + "_" + table.name + "_" + field.name);
    sql = std::string(field.keyKind == 'u' ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + index +
          " ON " + name + "(" + list + ")";
    c.Exec(sql.c_str());
  }
}

// SQLite drops a table's indexes with it. IF EXISTS lets a missing table pass.
void TableStore::Drop(Connection& c, int32_t dbId, const TableDef& table) {
  c.Exec(("DROP TABLE IF EXISTS " + StoredName(dbId, table)).c_str());
}

// LIMIT 0 reads no rows, but SQLite still refuses to prepare the text when the table or any named
// column is missing.
void TableStore::Check() {
  std::string cols = "img";
  for (int32_t f : table_.columnFields) cols += "," + ColumnOf(table_.fields[size_t(f)]);
  Stmt s = c_.Prepare("SELECT id," + cols + " FROM " + name_ + " LIMIT 0");
  s.Step();
}

// Parameters are bound in columnFields order, which must match the column order in every text that
// uses them.
void TableStore::BindColumns(Stmt& s, int first, const unsigned char* image) {
  for (int32_t f : table_.columnFields) s.Bind(first++, FieldKey(table_.fields[size_t(f)], image));
}

// checked_ keeps CheckTable to the first write of this store.
void TableStore::BeforeWrite() {
  if (checked_) return;
  c_.CheckTable(name_);
  checked_ = true;
}

int64_t TableStore::Insert(const unsigned char* image) {
  BeforeWrite();
  Stmt s = c_.Prepare(insertSql_);
  s.BindBlob(1, image, table_.rowLength);
  BindColumns(s, 2, image);
  s.Step();
  // Read straight after the step, on the same connection, so it names the row this insert added.
  return sqlite3_last_insert_rowid(c_.Raw());
}

void TableStore::Update(int64_t rowid, const unsigned char* image) {
  BeforeWrite();
  Stmt s = c_.Prepare(updateSql_);
  s.BindBlob(1, image, table_.rowLength);
  BindColumns(s, 2, image);
  s.Bind(2 + int(table_.columnFields.size()), rowid);
  s.Step();
}

// changed is a mask with one character per column field. For three columns where only the second
// moved, the mask is "010" and the text is UPDATE … SET img=?1,"k_B"=?2 WHERE id=?3. Each text is
// kept in changedSql_ under its mask, and movedKeys_ tells whether any key column changed.
void TableStore::Update(int64_t rowid, const unsigned char* before, const unsigned char* image) {
  BeforeWrite();
  const auto& cols = table_.columnFields;
  // SQLite rewrites an index only when the UPDATE sets one of its columns.
  std::string changed(cols.size(), '0');
  for (size_t i = 0; i < cols.size(); ++i) {
    const FieldDef& f = table_.fields[size_t(cols[i])];
    if (FieldKey(f, before) != FieldKey(f, image)) changed[i] = '1';
  }
  movedKeys_ = changed.find('1') != std::string::npos;
  auto it = changedSql_.find(changed);
  if (it == changedSql_.end()) {
    std::string sql = "UPDATE " + name_ + " SET img=?1";
    int param = 2;
    for (size_t i = 0; i < cols.size(); ++i) {
      if (changed[i] != '1') continue;
      sql += ',';
      sql += ColumnOf(table_.fields[size_t(cols[i])]);
      sql += "=?";
      sql += std::to_string(param++);
    }
    sql += " WHERE id=?";
    sql += std::to_string(param);
    it = changedSql_.emplace(changed, std::move(sql)).first;
  }
  Stmt s = c_.Prepare(it->second);
  s.BindBlob(1, image, table_.rowLength);
  int param = 2;
  for (size_t i = 0; i < cols.size(); ++i)
    if (changed[i] == '1') s.Bind(param++, FieldKey(table_.fields[size_t(cols[i])], image));
  s.Bind(param, rowid);
  s.Step();
}

// Returns nullopt when the table has no key columns, and when the key matches no row or more than
// one row. Otherwise it returns the row id that the connection recorded for the change.
std::optional<int64_t> TableStore::UpdateInPlace(const unsigned char* image) {
  if (inPlaceSql_.empty()) return std::nullopt;
  BeforeWrite();
  Stmt s = c_.Prepare(inPlaceSql_);
  s.BindBlob(1, image, table_.rowLength);
  BindColumns(s, 2, image);
  s.Step();
  // RETURNING would cost a temporary table per call; the update hook names the row.
  if (sqlite3_changes(c_.Raw()) != 1) return std::nullopt;
  return c_.LastChangedRowid();
}

// Sets only the key columns and leaves img as it is. Parameters start at ?2 to match rewriteSql_,
// which never names ?1.
void TableStore::RewriteKeys(int64_t rowid, const unsigned char* image) {
  if (rewriteSql_.empty()) return;
  Stmt s = c_.Prepare(rewriteSql_);
  BindColumns(s, 2, image);
  s.Bind(2 + int(table_.columnFields.size()), rowid);
  s.Step();
}

void TableStore::Delete(int64_t rowid) {
  BeforeWrite();
  Stmt s = c_.Prepare(deleteSql_);
  s.Bind(1, rowid);
  s.Step();
}

// Expects the id in column 0 and the image in column 1. An image whose length differs from
// rowLength fails as a dictionary mismatch instead of being copied short.
std::optional<Row> TableStore::One(Stmt& s) {
  if (!s.Step()) return std::nullopt;
  if (s.Bytes(1) != table_.rowLength) Fail(KAVDB_DICT_MISMATCH);
  Row row;
  row.rowid = s.Int(0);
  row.image.assign(static_cast<const char*>(s.Blob(1)), size_t(s.Bytes(1)));
  return row;
}

std::optional<Row> TableStore::Read(int64_t rowid) {
  Stmt s = c_.Prepare(readSql_);
  s.Bind(1, rowid);
  return One(s);
}

int64_t TableStore::Count() {
  Stmt s = c_.Prepare("SELECT count(*) FROM " + name_);
  s.Step();
  return s.Int(0);
}

// Appends id after the key columns, so the order is total even among equal keys. For {A,B} with "
// DESC" the result is "k_A" DESC,"k_B" DESC,id DESC.
std::string TableStore::Columns(const std::vector<int32_t>& keyFields, const char* suffix) const {
  std::string out;
  for (int32_t f : keyFields) out += ColumnOf(table_.fields[size_t(f)]) + suffix + ",";
  return out + "id" + suffix;
}

std::string TableStore::KeyColumns(const std::vector<int32_t>& keyFields) const {
  std::string out;
  for (int32_t f : keyFields) out += (out.empty() ? "" : ",") + ColumnOf(table_.fields[size_t(f)]);
  return out;
}

// Params(3,2) gives "?3,?4", and n of 0 gives an empty text.
std::string TableStore::Params(int first, size_t n) const {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i ? ",?" : "?") + std::to_string(first + int(i));
  return out;
}

std::optional<Row> TableStore::First(const std::vector<int32_t>& keyFields, bool last) {
  Stmt s = c_.Prepare(Sql(keyFields, last ? Kind::kLast : Kind::kFirst, [&] {
    return "SELECT id, img FROM " + name_ + " ORDER BY " + Columns(keyFields, last ? " DESC" : "") +
           " LIMIT 1";
  }));
  return One(s);
}

// The strict row-value comparison on (keys…, id) excludes the current row and visits rows with
// equal keys in id order. n counts the key fields plus the id.
std::optional<Row> TableStore::Step(const std::vector<int32_t>& keyFields, const Position& from,
                                    bool forward) {
  const size_t n = keyFields.size() + 1;
  Stmt s = c_.Prepare(Sql(keyFields, forward ? Kind::kStepForward : Kind::kStepBackward, [&] {
    return "SELECT id, img FROM " + name_ + " WHERE (" + Columns(keyFields, "") + ")" +
           (forward ? ">" : "<") + "(" + Params(1, n) + ") ORDER BY " +
           Columns(keyFields, forward ? "" : " DESC") + " LIMIT 1";
  }));
  const int next = s.BindTuple(1, from.key);
  s.Bind(next, from.rowid);
  return One(s);
}

// With after set, the key takes ?1..?n, the position's key takes ?n+1..?2n and its row id ?2n+1.
// For two key fields that is ?1,?2, then ?3,?4, then ?5.
std::optional<Row> TableStore::FindEqual(const std::vector<int32_t>& keyFields, const KeyTuple& key,
                                         const Position* after) {
  const size_t n = keyFields.size();
  Stmt s = c_.Prepare(Sql(keyFields, after ? Kind::kFindEqualAfter : Kind::kFindEqual, [&] {
    std::string sql = "SELECT id, img FROM " + name_ + " WHERE (" + KeyColumns(keyFields) + ")=(" +
                      Params(1, n) + ")";
    if (after) sql += " AND (" + Columns(keyFields, "") + ")>(" + Params(int(n) + 1, n + 1) + ")";
    return sql + " ORDER BY " + Columns(keyFields, "") + " LIMIT 1";
  }));
  int next = s.BindTuple(1, key);
  if (after) {
    next = s.BindTuple(next, after->key);
    s.Bind(next, after->rowid);
  }
  return One(s);
}

// before marks where this call starts, so lastRows_ counts only the rows it appended. handed_
// takes that count only while counting_ is set, and every path clears counting_. A whole-table
// select is first tried from kept rows and then through CollectAll, before any statement is
// stepped.
void TableStore::Select(const std::vector<int32_t>& keyFields, Range range, const KeyTuple& low,
                        const KeyTuple& high, RowBlock& out, bool note) {
  const size_t before = out.Bytes();
  ForgetSelected(note);
  // A scan of the whole table gives the rows in row id order, the order they are selected in.
  if (range == Range::kAll && note && FromKept(out)) {
    lastRows_ = (out.Bytes() - before) / size_t(table_.rowLength);
    if (counting_) handed_ = lastRows_;
    counting_ = false;
    return;
  }
  if (range == Range::kAll && CollectAll(out)) {
    if (note) Keep(out, before);
    lastRows_ = (out.Bytes() - before) / size_t(table_.rowLength);
    if (counting_) handed_ = lastRows_;
    counting_ = false;
    return;
  }
  Stmt s = SelectStmt(keyFields, range);
  if (range != Range::kAll) {
    const int next = s.BindTuple(1, low);
    // Low bounds take ?1..?n. High bounds follow only for kBetween, at the index BindTuple
    // returns.
    if (range == Range::kBetween) s.BindTuple(next, high);
  }
  while (s.Step()) Hand(s, out);
  lastRows_ = (out.Bytes() - before) / size_t(table_.rowLength);
  if (counting_) handed_ = lastRows_;
  counting_ = false;
}

// One statement is reset and rebound for each key. Rows come grouped in key-list order, and a key
// given twice yields its rows twice.
void TableStore::SelectEach(const std::vector<int32_t>& keyFields,
                            const std::vector<KeyTuple>& keys, RowBlock& out, bool note) {
  const size_t before = out.Bytes();
  ForgetSelected(note);
  Stmt s = SelectStmt(keyFields, Range::kEqual);
  for (const KeyTuple& key : keys) {
    sqlite3_reset(s.Raw());
    s.BindTuple(1, key);
    while (s.Step()) Hand(s, out);
  }
  if (counting_) handed_ = (out.Bytes() - before) / size_t(table_.rowLength);
  counting_ = false;
}

Stmt TableStore::SelectStmt(const std::vector<int32_t>& keyFields, Range range) {
  // Both the kind and the text follow noting_, so a noted select and a plain one never share a
  // text.
  return c_.Prepare(Sql(keyFields, SelectKind(range, noting_),
                        [&] { return SelectSql(keyFields, range, noting_); }));
}

TableStore::Kind TableStore::SelectKind(Range range, bool noted) {
  // Rows that are noted come with their row id: another text, another kind.
  switch (range) {
    case Range::kEqual: return noted ? Kind::kNotedEqual : Kind::kSelectEqual;
    case Range::kGreaterEqual: return noted ? Kind::kNotedGreaterEqual : Kind::kSelectGreaterEqual;
    case Range::kLessEqual: return noted ? Kind::kNotedLessEqual : Kind::kSelectLessEqual;
    case Range::kBetween: return noted ? Kind::kNotedBetween : Kind::kSelectBetween;
    case Range::kAll: break;
  }
  return noted ? Kind::kNotedAll : Kind::kSelectAll;
}

std::string TableStore::SelectSql(const std::vector<int32_t>& keyFields, Range range,
                                  bool withId) const {
  const size_t n = keyFields.size();
  const std::string keyCols = KeyColumns(keyFields);
  std::string sql = std::string(withId ? "SELECT id, img FROM " : "SELECT img FROM ") + name_;
  switch (range) {
    case Range::kAll: break;
    case Range::kEqual: sql += " WHERE (" + keyCols + ")=(" + Params(1, n) + ")"; break;
    case Range::kGreaterEqual: sql += " WHERE (" + keyCols + ")>=(" + Params(1, n) + ")"; break;
    case Range::kLessEqual: sql += " WHERE (" + keyCols + ")<=(" + Params(1, n) + ")"; break;
    case Range::kBetween:
      sql += " WHERE (" + keyCols + ")>=(" + Params(1, n) + ") AND (" + keyCols + ")<=(" +
             Params(int(n) + 1, n) + ")";
      break;
  }
  // The whole-table text is ordered by id alone. Any keyed range is ordered by the key columns and
  // then id.
  return sql + " ORDER BY " + (range == Range::kAll ? std::string("id") : Columns(keyFields, ""));
}

Position TableStore::PositionOf(const std::vector<int32_t>& keyFields, const Row& row) const {
  Position p;
  PlaceOf(keyFields, row, p);
  return p;
}

// resize lets the same Position's storage be reused across calls. Each key value is read from the
// row image by FieldKey.
void TableStore::PlaceOf(const std::vector<int32_t>& keyFields, const Row& row,
                         Position& into) const {
  into.rowid = row.rowid;
  const auto* image = reinterpret_cast<const unsigned char*>(row.image.data());
  into.key.resize(keyFields.size());
  for (size_t i = 0; i < keyFields.size(); ++i)
    into.key[i] = FieldKey(table_.fields[size_t(keyFields[i])], image);
}

}  // namespace kavdb
