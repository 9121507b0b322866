// TableStore: one table of one tablespace as stored in the service file: a SQLite table with the
// whole record image and one column per key field, an index per key (unique keys unique). Every
// index also orders by the row id, so records with equal keys keep their insertion order. Names of
// stored tables, columns and indexes come only from validated dictionary names.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dictionary.h"

namespace kavdb {

// A place in a table's key order: the key value and row id of a record (which may be gone since).
struct Position {
  int64_t rowid = 0;
  KeyTuple key;
};

struct Row {
  int64_t rowid = 0;
  std::string image;
};

// A growing block of row images for the library's callers: malloc'd, doubling, handed out as is
// (never shrunk to fit: the copy costs more than the spare capacity, which is never touched).
// It starts with room for the rows the caller expects (at least one); room of a big block asks
// for huge pages, so that filling it costs a few page faults instead of one per 4 KiB.
class RowBlock {
 public:
  explicit RowBlock(int32_t rowLength, size_t expectedRows = 64)
      : rowLength_(rowLength), expected_(expectedRows) {}
  ~RowBlock();
  RowBlock(const RowBlock&) = delete;
  RowBlock& operator=(const RowBlock&) = delete;
  void Append(const void* image, int bytes);  // 10031 when bytes is not the row length
  size_t Bytes() const { return used_; }
  void* Release();  // the block (FreePtr frees it); null when empty

 private:
  int32_t rowLength_;
  size_t expected_;
  unsigned char* data_ = nullptr;
  size_t used_ = 0, capacity_ = 0;
};

class TableStore {
 public:
  TableStore(Connection& c, int32_t dbId, const TableDef& table);

  const TableDef& Def() const { return table_; }
  static std::string StoredName(int32_t dbId, const TableDef& table);

  // Schema. Create makes the table and its indexes; Check fails with 10031 when the stored table
  // lacks a column the dictionary asks for.
  static void Create(Connection& c, int32_t dbId, const TableDef& table);
  static void Drop(Connection& c, int32_t dbId, const TableDef& table);
  void Check();

  // Before the first write of the connection to the table, the table passes its check
  // (Connection::CheckTable): a damaged one gives 10065 and nothing is written.
  int64_t Insert(const unsigned char* image);  // 10005 on a duplicate unique key
  void Update(int64_t rowid, const unsigned char* image);
  // The same over the record stored as `before`: only the key columns whose value changed are
  // written, so the indexes of the others are not touched.
  void Update(int64_t rowid, const unsigned char* before, const unsigned char* image);
  void Delete(int64_t rowid);
  std::optional<Row> Read(int64_t rowid);
  int64_t Count();

  // Navigation along keyFields (empty: insertion order).
  std::optional<Row> First(const std::vector<int32_t>& keyFields, bool last);
  std::optional<Row> Step(const std::vector<int32_t>& keyFields, const Position& from,
                          bool forward);
  // Step, continuing the statement of the previous Walk when that one returned `from` along the
  // same key and direction in the connection's current epoch; else a new statement starts after
  // `from`.
  // The statement is left running between calls only while the connection is pinned.
  std::optional<Row> Walk(const std::vector<int32_t>& keyFields, const Position& from,
                          bool forward);
  // The first record with this key value after `after` (or the first of all when after is null).
  std::optional<Row> FindEqual(const std::vector<int32_t>& keyFields, const KeyTuple& key,
                               const Position* after);

  enum class Range { kEqual, kGreaterEqual, kLessEqual, kBetween, kAll };
  // Appends the images of the records in range to out, in key order (kAll: insertion order).
  void Select(const std::vector<int32_t>& keyFields, Range range, const KeyTuple& low,
              const KeyTuple& high, RowBlock& out);
  // The same for each key in turn (kEqual), on one statement.
  void SelectEach(const std::vector<int32_t>& keyFields, const std::vector<KeyTuple>& keys,
                  RowBlock& out);
  // The number of rows the last Select appended (or as set): what the next one is likely to
  // return.
  size_t ExpectedRows() const { return lastRows_; }
  void ExpectRows(size_t rows) { lastRows_ = rows; }
  // Every record: (rowid, image) to fn, for rebuilding key columns.
  template <class Fn>
  void ForEach(Fn fn);
  void RewriteKeys(int64_t rowid, const unsigned char* image);
  // Writes the image in one statement over the record that holds the same value in every key
  // column (so no index changes) and gives its row id; nothing when no record matched. Only for
  // an image whose unique key names one record at most.
  std::optional<int64_t> UpdateInPlace(const unsigned char* image);
  // Whether the last Update over a stored record changed a key column: the next update of the
  // table likely does too, and then trying it in place first is wasted.
  bool LastUpdateMovedKeys() const { return movedKeys_; }

  Position PositionOf(const std::vector<int32_t>& keyFields, const Row& row) const;

 private:
  std::string Columns(const std::vector<int32_t>& keyFields, const char* suffix) const;
  std::string SelectSql(const std::vector<int32_t>& keyFields, Range range) const;
  std::string KeyColumns(const std::vector<int32_t>& keyFields) const;
  std::string Params(int first, size_t n) const;
  void BindColumns(Stmt& s, int first, const unsigned char* image);
  std::optional<Row> One(Stmt& s);
  void BeforeWrite();
  // SQL texts along a key, built once per (key, kind).
  template <class Build>
  const std::string& Sql(const std::vector<int32_t>& keyFields, int kind, Build build);

  Connection& c_;
  const TableDef& table_;
  std::string name_;
  std::string insertSql_, updateSql_, rewriteSql_, deleteSql_, readSql_, inPlaceSql_;
  // UPDATE texts by the key columns they set, one '1' or '0' per column.
  std::map<std::string, std::string> changedSql_;
  bool movedKeys_ = false;
  bool checked_ = false;  // passed the check before writing
  std::map<std::pair<std::vector<int32_t>, int>, std::string> sql_;
  size_t lastRows_ = 64;
  struct WalkAt {
    sqlite3_stmt* stmt = nullptr;  // a cached statement, or null when no walk is running
    uint64_t epoch = 0;
    int64_t rowid = 0;  // the row it returned last
    bool forward = true;
    std::vector<int32_t> keyFields;
  } walk_;
};

template <class Build>
const std::string& TableStore::Sql(const std::vector<int32_t>& keyFields, int kind, Build build) {
  auto key = std::make_pair(keyFields, kind);
  auto it = sql_.find(key);
  if (it == sql_.end()) it = sql_.emplace(std::move(key), build()).first;
  return it->second;
}

template <class Fn>
void TableStore::ForEach(Fn fn) {
  Stmt s = c_.Prepare("SELECT id, img FROM " + name_ + " ORDER BY id");
  while (s.Step()) fn(s.Int(0), static_cast<const unsigned char*>(s.Blob(1)), s.Bytes(1));
}

}  // namespace kavdb
