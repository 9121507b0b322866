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

// Asks for huge pages for the whole pages of a big room not written yet: filling it then costs a
// few page faults instead of one per 4 KiB.
void AdviseHugePages(unsigned char* p, size_t n);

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
  void Truncate(size_t bytes);  // drops what was appended past bytes
  void* Release();              // the block (FreePtr frees it); null when empty
  const unsigned char* Data() const { return data_; }
  void AppendRows(const void* images, size_t bytes);  // whole rows end to end

 private:
  int32_t rowLength_;
  size_t expected_;
  unsigned char* data_ = nullptr;
  size_t used_ = 0, capacity_ = 0;
};

class TableStore {
 public:
  TableStore(Connection& c, int32_t dbId, const TableDef& table);
  ~TableStore();
  TableStore(const TableStore&) = delete;
  TableStore& operator=(const TableStore&) = delete;

  const TableDef& Def() const { return table_; }
  // Makes a connection ready for the selects of its tables (registers their row collector).
  static void Prepare(Connection& c);
  // One selected row into the block, noted when the select notes its rows.
  void Collect(int64_t rowid, const void* image, int bytes, RowBlock& out);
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
  // A walk along keyFields: the record after `from` (before it going backward), or the first
  // (last) of all when from is null; false at the end. Where reads run in a transaction that
  // outlasts the call (Connection::Pinned: a kept snapshot or the handle's own transaction) it
  // continues the statement of the previous step when that one returned `from` along the same key
  // and direction in the connection's current epoch (the statement is left running between calls).
  // Otherwise, where no read may outlast the call (a checkpoint is due), a step reads the rows
  // ahead in a block, one seek a block, and the next steps hand them out while the commit mark and
  // the epoch show that nothing was committed or written since the block was read. The row goes
  // into `out`, whose room is used again.
  bool Walk(const std::vector<int32_t>& keyFields, const Position* from, bool forward, Row& out);
  // The first record with this key value after `after` (or the first of all when after is null).
  std::optional<Row> FindEqual(const std::vector<int32_t>& keyFields, const KeyTuple& key,
                               const Position* after);

  enum class Range { kEqual, kGreaterEqual, kLessEqual, kBetween, kAll };
  // Appends the images of the records in range to out, in key order (kAll: insertion order).
  // With note (inside a transaction), the records may be noted for SelectedRow (else SelectedRow
  // knows none).
  void Select(const std::vector<int32_t>& keyFields, Range range, const KeyTuple& low,
              const KeyTuple& high, RowBlock& out, bool note);
  // The same for each key in turn (kEqual).
  void SelectEach(const std::vector<int32_t>& keyFields, const std::vector<KeyTuple>& keys,
                  RowBlock& out, bool note);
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

  // The row id of a record that the last Select or SelectEach noted with the same bytes in every
  // key column as the image; nothing when it noted none. Only a hint: the record may have changed
  // or gone since, so a caller checks it (Overwrite, ReadSame). Each call counts as a write of a
  // selected row, which decides whether the next select notes its rows.
  std::optional<int64_t> SelectedRow(const unsigned char* image);
  // Writes the image over the record with this row id when the stored record holds the image's
  // bytes in every key column (so no index changes), through incremental blob I/O: no statement
  // runs. False, nothing written, when it does not or the record is gone. Only inside a
  // transaction of the connection, which must call CloseBlob before it ends.
  bool Overwrite(int64_t rowid, const unsigned char* image);
  // Reads the record with this row id into the image when it holds the image's bytes in every
  // key column; false, the image untouched, when it does not or is gone. Only inside a
  // transaction, as Overwrite.
  bool ReadSame(int64_t rowid, unsigned char* image);
  // Closes the blob handle that Overwrite and ReadSame keep open between calls (a handle open for
  // writing keeps the transaction from ending), and forgets the rows kept for the transaction.
  void CloseBlob();
  // Whether each text among the key columns ends within its field, so that normalising the
  // image (NormaliseRow) leaves the key values as they are.
  bool KeyTextsEnd(const unsigned char* image) const;

  Position PositionOf(const std::vector<int32_t>& keyFields, const Row& row) const;
  // The same into a position whose room is used again.
  void PlaceOf(const std::vector<int32_t>& keyFields, const Row& row, Position& into) const;

 private:
  std::string Columns(const std::vector<int32_t>& keyFields, const char* suffix) const;
  std::string SelectSql(const std::vector<int32_t>& keyFields, Range range, bool withId) const;
  std::string KeyColumns(const std::vector<int32_t>& keyFields) const;
  std::string Params(int first, size_t n) const;
  void BindColumns(Stmt& s, int first, const unsigned char* image);
  std::optional<Row> One(Stmt& s);
  void BeforeWrite();
  // Hash of the bytes of the key columns' fields, and whether two images hold the same bytes
  // there.
  uint64_t KeyHash(const unsigned char* image) const;
  bool SameKeyBytes(const unsigned char* a, const unsigned char* b) const;
  // The blob handle moved to the record with this row id; false (handle closed) when it is gone.
  bool SeekBlob(int64_t rowid);
  // The result of a blob read or write: false (handle closed) for a handle whose record was
  // changed by a statement since it was moved there; any other failure is raised.
  bool BlobDone(int rc);
  // The record at the blob handle read into blobRow_ (whole, or only its key span), when it holds
  // the image's key bytes.
  bool ReadAtBlob(int64_t rowid, const unsigned char* image, bool whole);
  // A selected row into the block, noted when the select notes its rows (then the statement
  // gives id and img, else img).
  void Hand(Stmt& s, RowBlock& out);
  void ForgetSelected(bool note);  // and whether the next rows are noted
  Stmt SelectStmt(const std::vector<int32_t>& keyFields, Range range);
  // Every row into the block through the row collector; false, nothing added, when the scan
  // did not give them in row id order.
  bool CollectAll(RowBlock& out);
  // Every row into the block from the rows kept since the last whole-table select of the
  // transaction, noted as CollectAll notes them; false, nothing added, when none are kept or a
  // statement of the connection changed rows since.
  bool FromKept(RowBlock& out);
  // Keeps the rows that CollectAll just added (from byte `from` of the block) and noted.
  void Keep(const RowBlock& out, size_t from);
  // The kept image of an overwritten record takes the new bytes.
  void KeepOverwrite(int64_t rowid, const unsigned char* image);
  // The reads a table prepares, each its own SQL text along a key: its SQL is built once per
  // (key, kind) and kept under that pair, so no two kinds of statement can share a slot.
  enum class Kind {
    // One row: First, Step, FindEqual.
    kFirst,
    kLast,
    kStepForward,
    kStepBackward,
    kFindEqual,
    kFindEqualAfter,
    // Walks: the statement left running (WalkRunning), the rows read ahead from either end or
    // from a position (ReadAhead).
    kWalkForward,
    kWalkBackward,
    kAheadFirst,
    kAheadLast,
    kAheadForward,
    kAheadBackward,
    // Selects: every row through the row collector; a range of images; a range with row ids.
    kCollectAll,
    kSelectEqual,
    kSelectGreaterEqual,
    kSelectLessEqual,
    kSelectBetween,
    kSelectAll,
    kNotedEqual,
    kNotedGreaterEqual,
    kNotedLessEqual,
    kNotedBetween,
    kNotedAll,
  };
  static Kind SelectKind(Range range, bool noted);
  template <class Build>
  const std::string& Sql(const std::vector<int32_t>& keyFields, Kind kind, Build build);

  Connection& c_;
  const TableDef& table_;
  std::string name_, bareName_;
  // Where the key columns' fields lie in a row image: offset and bytes.
  std::vector<std::pair<int32_t, int32_t>> keyBytes_;
  std::vector<std::pair<int32_t, int32_t>> keyChunks_;  // the same cut into pieces of up to 8
  std::vector<std::pair<int32_t, int32_t>> keyText_;    // those of texts longer than one byte
  std::pair<int32_t, int32_t> keySpan_{0, 0};           // from the first key byte to past the last
  // The rows the last select noted, their places by key hash (index + 1, 0 free; built when
  // first needed) and the place after the row found last.
  struct Selected {
    std::vector<int64_t> rowids;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> slots;
    size_t next = 0;
  } selected_;
  bool memo_ = false;      // the table has a unique key: selects may note their rows
  bool noting_ = false;    // the select running notes its rows
  bool counting_ = false;  // the select running could note its rows: its rows are counted
  size_t handed_ = 0;      // rows the last such select handed out
  size_t written_ = 0;     // SelectedRow calls since
  sqlite3_blob* blob_ = nullptr;
  std::string blobRow_;
  // The rows of the last whole-table select inside the transaction, in row id order, with their
  // notes, kept up to date by Overwrite (which writes no statement): the next whole-table select
  // of the transaction copies them instead of reading every row again. Only the connection
  // changes rows inside its transaction; any statement it ran since counts as a change (the
  // connection's change count), the end of the transaction (CloseBlob) forgets them.
  struct Kept {
    bool valid = false;
    int64_t changes = 0;
    std::vector<unsigned char> images;
    std::vector<int64_t> rowids;
    std::vector<uint64_t> hashes;
  } kept_;
  std::string insertSql_, updateSql_, rewriteSql_, deleteSql_, readSql_, inPlaceSql_;
  // UPDATE texts by the key columns they set, one '1' or '0' per column.
  std::map<std::string, std::string> changedSql_;
  bool movedKeys_ = false;
  bool checked_ = false;  // passed the check before writing
  std::map<std::pair<std::vector<int32_t>, Kind>, std::string> sql_;
  size_t lastRows_ = 64;
  // Walk inside the handle's transaction: the running statement.
  std::optional<Row> WalkRunning(const std::vector<int32_t>& keyFields, const Position& from,
                                 bool forward);
  // Walk outside one: whether the rows read ahead continue from `from` and are still the newest.
  bool AheadContinues(const std::vector<int32_t>& keyFields, const Position& from,
                      bool forward) const;
  void ReadAhead(const std::vector<int32_t>& keyFields, const Position* from, bool forward,
                 size_t rows);
  bool HandAhead(Row& out);
  size_t MostAhead() const;  // the most rows a block holds

  struct WalkAt {
    sqlite3_stmt* stmt = nullptr;  // a cached statement, or null when no walk is running
    uint64_t epoch = 0;
    int64_t rowid = 0;  // the row it returned last
    bool forward = true;
    std::vector<int32_t> keyFields;
  } walk_;
  // The rows a walk outside a transaction read ahead, in its order: valid while the connection's
  // epoch and the file's commit mark are those it was read in.
  struct Ahead {
    bool valid = false;  // false: never read, or the file has no commit mark to check
    std::vector<int32_t> keyFields;
    bool forward = true;
    uint64_t epoch = 0;
    Connection::CommitMark mark{};
    std::vector<int64_t> rowids;
    std::string images;  // the row length each
    size_t next = 0;     // the row to hand out next
    bool end = false;    // no row lies past the last one read
  } ahead_;
};

template <class Build>
const std::string& TableStore::Sql(const std::vector<int32_t>& keyFields, Kind kind, Build build) {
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
