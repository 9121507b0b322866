// Records through the library: key order, navigation, finds, selects and writes.
#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "KavDbTestSupport.h"

namespace kavdbtest {
namespace {

class RecordTest : public DbTest {
 protected:
  // Runs a select and returns the ids, or the code when it fails.
  std::vector<int32_t> Greater(int32_t handle, Image key, int32_t keyField, int32_t* rc = nullptr) {
    int32_t length = kPersonRow;
    void* k = key.Ptr();
    void* rows = nullptr;
    const int32_t r = api.FindGreater(handle, &length, &k, &rows, appId, kPersonType, keyField);
    if (rc) *rc = r;
    if (r != 0) return {};
    auto ids = Ids(rows, length);
    api.FreePtr(rows);
    return ids;
  }
  void Define(int32_t handle, int32_t key) {
    ASSERT_EQ(api.DefineKey(handle, appId, kPersonType, key), 0);
  }
  // Every person record, in insertion order.
  std::vector<Image> All(int32_t handle) {
    int32_t bytes = 0;
    void* block = nullptr;
    std::vector<Image> rows;
    if (api.GetAllRec(handle, appId, kPersonType, &bytes, &block) != 0) return rows;
    for (int32_t off = 0; off + kPersonRow <= bytes; off += kPersonRow) {
      rows.emplace_back(kPersonRow);
      std::memcpy(rows.back().Ptr(), static_cast<char*>(block) + off, kPersonRow);
    }
    api.FreePtr(block);
    return rows;
  }
};

TEST_F(RecordTest, SelectsOrderKeysAsTheirTypesSay) {
  // Text: bytes up to the first zero, unsigned, case-sensitive ("B" < "a" < "a\x01" < 0xE1).
  Image junk = Person(5, "a");
  junk.bytes[kPName + 3] = 'Z';  // bytes after the terminator never count
  Add(h, Person(1, "a"));
  Add(h, Person(2, "\xE1"));
  Add(h, Person(3, "B"));
  Add(h, Person(4, "a\x01"));
  Add(h, junk);
  EXPECT_EQ(Greater(h, Person(0, ""), kKeyName), (std::vector<int32_t>{3, 1, 5, 4, 2}));
}

TEST_F(RecordTest, NumbersOrderAsSignedOrUnsignedNumbers) {
  Add(h, Person(1, "x", "", 3, 1));
  Add(h, Person(2, "x", "", -5, 0xFFFFFFFFu));
  Add(h, Person(3, "x", "", 300, 0x80000000u));
  Add(h, Person(4, "x", "", -5, 2));
  EXPECT_EQ(Greater(h, Person(0, "", "", -32768), kKeyScore), (std::vector<int32_t>{2, 4, 1, 3}));
  EXPECT_EQ(Greater(h, Person(0, "", "", 0, 0), kKeyCode), (std::vector<int32_t>{1, 4, 3, 2}));
  EXPECT_EQ(Greater(h, Person(0, "", "", 0, 0x80000000u), kKeyCode), (std::vector<int32_t>{3, 2}));
}

TEST_F(RecordTest, CompoundKeysCompareComponentByComponentAndTiesKeepInsertionOrder) {
  Add(h, Person(1, "b", "Pecs"));
  Add(h, Person(2, "a", "Pecs"));
  Add(h, Person(3, "z", "Eger"));
  Add(h, Person(4, "a", "Pecs"));
  EXPECT_EQ(Greater(h, Person(0, "", ""), kKeyCityName), (std::vector<int32_t>{3, 2, 4, 1}));
  EXPECT_EQ(Greater(h, Person(0, "a", "Pecs"), kKeyCityName), (std::vector<int32_t>{2, 4, 1}));
}

TEST_F(RecordTest, SelectFamilies) {
  for (int i = 1; i <= 6; ++i)
    Add(h, Person(i, std::string(1, char('a' + (i - 1) / 2))));  // a a b b c c
  struct Case {
    const char* what;
    std::function<int32_t(int32_t*, void**)> run;
    std::vector<int32_t> ids;
    int32_t rc;
  };
  Image b = Person(0, "b"), c = Person(0, "c"), zz = Person(0, "zz");
  std::vector<unsigned char> orKeys(kPersonRow * 3);
  std::memcpy(orKeys.data(), c.Ptr(), kPersonRow);
  std::memcpy(orKeys.data() + kPersonRow, Person(0, "a").Ptr(), kPersonRow);
  std::memcpy(orKeys.data() + 2 * kPersonRow, c.Ptr(), kPersonRow);
  const std::vector<Case> cases = {
      {"list",
       [&](int32_t* n, void** r) {
         void* k = b.Ptr();
         *n = kPersonRow;
         return api.FindList(h, n, &k, r, appId, kPersonType, kKeyName);
       },
       {3, 4},
       0},
      {"greater",
       [&](int32_t* n, void** r) {
         void* k = b.Ptr();
         *n = kPersonRow;
         return api.FindGreater(h, n, &k, r, appId, kPersonType, kKeyName);
       },
       {3, 4, 5, 6},
       0},
      {"less ascending",
       [&](int32_t* n, void** r) {
         void* k = b.Ptr();
         *n = kPersonRow;
         return api.FindLess(h, n, &k, r, appId, kPersonType, kKeyName);
       },
       {1, 2, 3, 4},
       0},
      {"between inclusive",
       [&](int32_t* n, void** r) {
         *n = kPersonRow;
         return api.FindBetween(h, appId, kPersonType, b.Ptr(), c.Ptr(), r, kKeyName, n);
       },
       {3, 4, 5, 6},
       0},
      {"or, each key once",
       [&](int32_t* n, void** r) {
         void* k = orKeys.data();
         *n = int32_t(orKeys.size());
         return api.FindListOr(h, n, &k, r, appId, kPersonType, kKeyName);
       },
       {5, 6, 1, 2},
       0},
      {"all",
       [&](int32_t* n, void** r) { return api.GetAllRec(h, appId, kPersonType, n, r); },
       {1, 2, 3, 4, 5, 6},
       0},
      {"none found",
       [&](int32_t* n, void** r) {
         void* k = zz.Ptr();
         *n = kPersonRow;
         return api.FindGreater(h, n, &k, r, appId, kPersonType, kKeyName);
       },
       {},
       KAVDB_NOT_FOUND},
      {"wrong length",
       [&](int32_t* n, void** r) {
         void* k = b.Ptr();
         *n = kPersonRow - 1;
         return api.FindList(h, n, &k, r, appId, kPersonType, kKeyName);
       },
       {},
       KAVDB_BAD_RECORD_SIZE},
      {"not a key",
       [&](int32_t* n, void** r) {
         void* k = b.Ptr();
         *n = kPersonRow;
         return api.FindList(h, n, &k, r, appId, kPersonType, kNotAKey);
       },
       {},
       KAVDB_BAD_KEY},
      {"other table's field",
       [&](int32_t* n, void** r) {
         void* k = b.Ptr();
         *n = kPersonRow;
         return api.FindList(h, n, &k, r, appId, kPersonType, kKeyNoteId);
       },
       {},
       KAVDB_BAD_KEY},
  };
  for (const Case& tc : cases) {
    int32_t n = 0;
    void* rows = reinterpret_cast<void*>(0x1);  // untouched on failure
    EXPECT_EQ(tc.run(&n, &rows), tc.rc) << tc.what;
    if (tc.rc == 0) {
      EXPECT_EQ(Ids(rows, n), tc.ids) << tc.what;
      EXPECT_EQ(api.FreePtr(rows), 0);
    } else {
      EXPECT_EQ(rows, reinterpret_cast<void*>(0x1)) << tc.what;
    }
  }
}

TEST_F(RecordTest, SelectsChangeNeitherTheDefinedKeyNorTheCurrentRecord) {
  for (int i : {3, 1, 2}) Add(h, Person(i, std::string(1, char('a' + i))));
  Define(h, kKeyId);
  void* row = nullptr;
  ASSERT_EQ(api.FirstRec(h, appId, kPersonType, kPersonRow, &row), 0);
  api.FreePtr(row);
  EXPECT_EQ(Greater(h, Person(0, ""), kKeyName), (std::vector<int32_t>{1, 2, 3}));
  int32_t n = 0;
  ASSERT_EQ(api.GetAllRec(h, appId, kPersonType, &n, &row), 0);
  api.FreePtr(row);
  ASSERT_EQ(api.NextRec(h, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow)[0], 2);  // still along id, from id 1
  api.FreePtr(row);
}

TEST_F(RecordTest, KeyAndCurrentRecordArePerHandle) {
  for (int i : {2, 1, 3}) Add(h, Person(i, std::string(1, char('d' - i))));  // names b, c, a
  const int32_t other = NewHandle();
  OpenAll(other);
  Define(h, kKeyName);
  EXPECT_EQ(Walk(h), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(Walk(other),
            (std::vector<int32_t>{2, 1, 3}));  // insertion order: no key on this handle
  Define(other, kKeyId);
  EXPECT_EQ(Walk(other), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Walk(h, false), (std::vector<int32_t>{1, 2, 3}));
  // The key number 1 means "no key".
  Define(h, 1);
  EXPECT_EQ(Walk(h), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(api.DefineKey(h, appId, kPersonType, kNotAKey), KAVDB_BAD_KEY);
}

TEST_F(RecordTest, NavigationEndsAndReadCurrent) {
  void* row = nullptr;
  EXPECT_EQ(api.FirstRec(h, appId, kPersonType, kPersonRow, &row), KAVDB_NOT_FOUND);
  EXPECT_EQ(api.ReadCurrentRec(h, appId, kPersonType, kPersonRow, &row), KAVDB_NOT_FOUND);
  Add(h, Person(1, "a"));
  Add(h, Person(2, "b"));
  ASSERT_EQ(api.LastRec(h, appId, kPersonType, kPersonRow, &row), 0);
  api.FreePtr(row);
  EXPECT_EQ(api.NextRec(h, appId, kPersonType, kPersonRow, &row), KAVDB_NOT_FOUND);
  ASSERT_EQ(api.ReadCurrentRec(h, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow)[0], 2);
  api.FreePtr(row);
  EXPECT_EQ(api.FirstRec(h, appId, kPersonType, kPersonRow - 1, &row), KAVDB_BAD_RECORD_SIZE);
  EXPECT_EQ(api.FirstRec(h, appId, 10005, kPersonRow, &row), KAVDB_BAD_TABLE);
  EXPECT_EQ(api.FirstRec(h, 77, kPersonType, kPersonRow, &row), KAVDB_DB_CLOSED);
}

TEST_F(RecordTest, FindRecAndFindRecNextWalkDuplicatesInInsertionOrder) {
  Add(h, Person(1, "anna"));
  Add(h, Person(2, "bela"));
  Add(h, Person(3, "anna"));
  Image key = Person(0, "anna");
  void* p = key.Ptr();
  EXPECT_EQ(api.FindRec(h, appId, kPersonType, kPersonRow, &p), KAVDB_NO_KEY);
  Define(h, kKeyName);
  ASSERT_EQ(api.FindRec(h, appId, kPersonType, kPersonRow, &p), 0);
  EXPECT_EQ(p, key.Ptr());
  EXPECT_EQ(key.GetI32(kPId), 1);
  ASSERT_EQ(api.FindRecNext(h, appId, kPersonType, kPersonRow, &p), 0);
  EXPECT_EQ(key.GetI32(kPId), 3);
  EXPECT_EQ(api.FindRecNext(h, appId, kPersonType, kPersonRow, &p), KAVDB_NOT_FOUND);
  Image missing = Person(0, "zoli");
  p = missing.Ptr();
  EXPECT_EQ(api.FindRec(h, appId, kPersonType, kPersonRow, &p), KAVDB_NOT_FOUND);
  // The found record is current.
  p = key.Ptr();
  ASSERT_EQ(api.FindRec(h, appId, kPersonType, kPersonRow, &p), 0);
  void* row = nullptr;
  ASSERT_EQ(api.NextRec(h, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow)[0], 3);
  api.FreePtr(row);
}

TEST_F(RecordTest, WritesNormaliseTextAndWriteTheStoredImageBack) {
  Image p = Person(1, "abc");
  std::memset(p.bytes.data() + kPName + 4, 'x',
              12);  // garbage after the terminator, no room for a zero
  void* ptr = p.Ptr();
  ASSERT_EQ(api.NewRec(h, appId, kPersonType, kPersonRow, &ptr), 0);
  EXPECT_EQ(ptr, p.Ptr());
  for (int i = 3; i < 16; ++i) EXPECT_EQ(p.bytes[size_t(kPName + i)], 0) << i;
  Image q = Person(2, "");
  std::memset(q.bytes.data() + kPCity, 'y', 12);  // a text without terminator loses its last byte
  ptr = q.Ptr();
  ASSERT_EQ(api.NewRec(h, appId, kPersonType, kPersonRow, &ptr), 0);
  EXPECT_EQ(q.GetText(kPCity), std::string(11, 'y'));
  int32_t n = 0;
  void* rows = nullptr;
  ASSERT_EQ(api.GetAllRec(h, appId, kPersonType, &n, &rows), 0);
  EXPECT_EQ(std::memcmp(rows, p.Ptr(), kPersonRow), 0);
  EXPECT_EQ(std::memcmp(static_cast<char*>(rows) + kPersonRow, q.Ptr(), kPersonRow), 0);
  api.FreePtr(rows);
}

TEST_F(RecordTest, UniqueKeysRefuseDuplicatesOnNewRecAndModRec) {
  Add(h, Person(1, "a"));
  Add(h, Person(2, "b"));
  Image dup = Person(1, "c");
  void* p = dup.Ptr();
  EXPECT_EQ(api.NewRec(h, appId, kPersonType, kPersonRow, &p), KAVDB_DUPLICATE);
  Define(h, kKeyName);
  Image change = Person(1, "b");  // name b found, id changed to the taken 1
  p = change.Ptr();
  EXPECT_EQ(api.ModRec(h, appId, kPersonType, kPersonRow, &p), KAVDB_DUPLICATE);
  EXPECT_EQ(api.NewRec(h, appId, kPersonType, kPersonRow + 1, &p), KAVDB_BAD_RECORD_SIZE);
  int32_t count = 0;
  ASSERT_EQ(api.GetCount(h, appId, kPersonType, &count), 0);
  EXPECT_EQ(count, 2);
  // The refused change wrote nothing: each record is found by its old values only.
  EXPECT_EQ(Greater(h, Person(0, ""), kKeyName), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Greater(h, Person(2, ""), kKeyId), (std::vector<int32_t>{2}));
}

TEST_F(RecordTest, ModRecAndDelRecByKeyOrCurrentRecord) {
  Add(h, Person(1, "a", "Pecs"));
  Add(h, Person(2, "b", "Eger"));
  Define(h, kKeyId);
  Image change = Person(2, "bb", "Gyor");
  void* p = change.Ptr();
  ASSERT_EQ(api.ModRec(h, appId, kPersonType, kPersonRow, &p), 0);
  Image gone = Person(9, "x");
  p = gone.Ptr();
  EXPECT_EQ(api.ModRec(h, appId, kPersonType, kPersonRow, &p), KAVDB_NOT_FOUND);
  EXPECT_EQ(api.DelRec(h, appId, kPersonType, kPersonRow, &p), KAVDB_NOT_FOUND);
  // No key: the current record is the one changed, whatever the image's key fields say.
  Define(h, 1);
  void* row = nullptr;
  ASSERT_EQ(api.FirstRec(h, appId, kPersonType, kPersonRow, &row), 0);
  api.FreePtr(row);
  Image current = Person(7, "seven");
  p = current.Ptr();
  ASSERT_EQ(api.ModRec(h, appId, kPersonType, kPersonRow, &p), 0);
  EXPECT_EQ(Walk(h), (std::vector<int32_t>{7, 2}));
  int32_t n = 0;
  ASSERT_EQ(api.GetAllRec(h, appId, kPersonType, &n, &row), 0);
  EXPECT_EQ(std::string(static_cast<char*>(row) + kPersonRow + kPName), "bb");
  api.FreePtr(row);
}

// ModRec writes only the key columns whose value changed; afterwards every key finds the records
// by their new values, none by an old one, and orders them by the new values.
TEST_F(RecordTest, ModRecKeepsEveryKeyInStepWithTheStoredImage) {
  Add(h, Person(1, "a", "Pecs", 5, 50));
  Add(h, Person(2, "b", "Eger", 6, 60));
  Add(h, Person(3, "c", "Gyor", 7, 70));
  struct Change {
    const char* what;
    int32_t key;
    Image image;
  } changes[] = {
      {"two key columns change", kKeyId, Person(3, "a", "Gyor", 1, 70)},
      {"no key column changes", kKeyId, Person(2, "b", "Eger", 6, 60)},
      // The first "a" in key order; the current record holds "b".
      {"found by a key with duplicates", kKeyName, Person(1, "a", "Pecs", 5, 99)},
  };
  changes[1].image.F64(kPAmount, 2.5);
  std::memset(changes[1].image.bytes.data() + kPName + 2, 'x', 10);  // after the terminator
  for (Change& c : changes) {
    SCOPED_TRACE(c.what);
    Define(h, c.key);
    void* p = c.image.Ptr();
    ASSERT_EQ(api.ModRec(h, appId, kPersonType, kPersonRow, &p), 0);
  }
  EXPECT_EQ(Greater(h, Person(0, ""), kKeyName), (std::vector<int32_t>{1, 3, 2}));
  EXPECT_EQ(Greater(h, Person(0, "", "", -32768), kKeyScore), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(Greater(h, Person(0, "", "", 0, 0), kKeyCode), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(Greater(h, Person(0, "", ""), kKeyCityName), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(Greater(h, Person(0, "c"), kKeyName), (std::vector<int32_t>{}));
  Define(h, kKeyId);
  Image two = Person(2, "");
  void* p = two.Ptr();
  ASSERT_EQ(api.FindRec(h, appId, kPersonType, kPersonRow, &p), 0);
  double amount = 0;
  std::memcpy(&amount, two.bytes.data() + kPAmount, sizeof amount);
  EXPECT_EQ(amount, 2.5);
  EXPECT_EQ(two.bytes[size_t(kPName + 2)], 0);  // stored as written back: normalised
  // The record last written is the current one: Next goes on from it along the key.
  void* row = nullptr;
  ASSERT_EQ(api.NextRec(h, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow), (std::vector<int32_t>{3}));
  api.FreePtr(row);
}

// SQLite rewrites an index only when an UPDATE sets one of its columns. A trigger on each key
// column of the stored table logs the columns a change set, so the test sees which indexes a
// ModRec touched.
TEST_F(RecordTest, ModRecSetsOnlyTheKeyColumnsWhoseValueChanged) {
  Add(h, Person(1, "a", "Pecs", 5, 50));
  Add(h, Person(2, "b", "Eger", 6, 60));
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/svc.kdb").c_str(), &raw), SQLITE_OK);
  const auto rows = [&](const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(st) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  };
  const std::vector<std::string> tables =
      rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '%PERSON'");
  ASSERT_EQ(tables.size(), 1u);
  const std::string table = "\"" + tables[0] + "\"";
  const std::vector<std::string> keys = rows("SELECT name FROM pragma_table_info('" + tables[0] +
                                             "') WHERE name LIKE 'k\\_%' "
                                             "ESCAPE '\\' ORDER BY name");
  // The compound key (city, name) is an index over the city and name columns.
  ASSERT_EQ(keys, (std::vector<std::string>{"k_CITY", "k_CODE", "k_ID", "k_NAME", "k_SCORE"}));
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE keylog(col TEXT)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (const std::string& k : keys) {
    const std::string trigger = "CREATE TRIGGER \"log_" + k + "\" AFTER UPDATE OF \"" + k +
                                "\" ON " + table + " BEGIN INSERT INTO keylog VALUES ('" + k +
                                "'); END";
    ASSERT_EQ(sqlite3_exec(raw, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  struct Change {
    const char* what;
    int32_t key;
    Image image;
    std::vector<std::string> set;
  } changes[] = {
      {"no key column changes", kKeyId, Person(1, "a", "Pecs", 5, 50), {}},
      {"one key column", kKeyId, Person(1, "a", "Pecs", 9, 50), {"k_SCORE"}},
      {"a field in two keys", kKeyId, Person(1, "z", "Pecs", 9, 50), {"k_NAME"}},
      {"found by a key that changes", kKeyName, Person(2, "b", "Eger", 6, 61), {"k_CODE"}},
  };
  changes[0].image.F64(kPAmount, 2.5);
  for (Change& c : changes) {
    SCOPED_TRACE(c.what);
    Define(h, c.key);
    void* p = c.image.Ptr();
    ASSERT_EQ(api.ModRec(h, appId, kPersonType, kPersonRow, &p), 0);
    EXPECT_EQ(rows("SELECT col FROM keylog ORDER BY col"), c.set);
    ASSERT_EQ(sqlite3_exec(raw, "DELETE FROM keylog", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  sqlite3_close(raw);
  EXPECT_EQ(Greater(h, Person(0, ""), kKeyName), (std::vector<int32_t>{2, 1}));
}

// In a transaction the library writes a record it has just selected by its row id; every write
// still acts on the record that the defined key finds, as it does outside one, also when an
// earlier write of the transaction changed or removed the selected record.
TEST_F(RecordTest, WritesOfSelectedRecordsInATransactionGoToTheRecordTheKeyFinds) {
  for (int i = 1; i <= 6; ++i) Add(h, Person(i, std::string(1, char('a' + i - 1)), "Vac", 10));
  Define(h, kKeyId);
  ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
  const std::vector<Image> selected = All(h);
  ASSERT_EQ(selected.size(), 6u);
  const auto write = [&](Image image, bool remove) {
    void* p = image.Ptr();
    const int32_t rc = remove ? api.DelRec(h, appId, kPersonType, kPersonRow, &p)
                              : api.ModRec(h, appId, kPersonType, kPersonRow, &p);
    return std::make_pair(rc, image);
  };
  // No key column changes.
  Image two = selected[1];
  two.F64(kPAmount, 2.5);
  ASSERT_EQ(write(two, false).first, 0);
  // The written record is the current one: Next goes on from it.
  void* row = nullptr;
  ASSERT_EQ(api.NextRec(h, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow), (std::vector<int32_t>{3}));
  api.FreePtr(row);
  // A key column changes; the image as selected then still finds the record by its id.
  Image three = selected[2];
  three.Text(kPName, "zz");
  ASSERT_EQ(write(three, false).first, 0);
  three = selected[2];
  three.F64(kPAmount, 3.5);
  ASSERT_EQ(write(three, false).first, 0);
  // A delete gives back the record as stored, not as the caller changed it; a second one finds
  // nothing, and neither does an update.
  Image four = selected[3];
  four.F64(kPAmount, 9.0);
  auto [rc, stored] = write(four, true);
  ASSERT_EQ(rc, 0);
  double amount = -1;
  std::memcpy(&amount, stored.bytes.data() + kPAmount, sizeof amount);
  EXPECT_EQ(amount, 0.0);
  EXPECT_EQ(write(selected[3], true).first, KAVDB_NOT_FOUND);
  EXPECT_EQ(write(selected[3], false).first, KAVDB_NOT_FOUND);
  // The last record deleted and added again with other values (it may take the same row id), then
  // once more with the same keys: the selected image is written over whichever the id finds.
  ASSERT_EQ(write(selected[4], true).first, 0);
  Add(h, Person(5, "new", "Eger"));
  Image five = selected[4];
  five.F64(kPAmount, 5.5);
  ASSERT_EQ(write(five, false).first, 0);
  ASSERT_EQ(write(selected[5], true).first, 0);
  Add(h, Person(6, "f", "Vac", 10));
  Image six = selected[5];
  six.F64(kPAmount, 6.5);
  ASSERT_EQ(write(six, false).first, 0);
  // Under a key with duplicates the record found is the current one when it holds the key value
  // (the one just added), not the first selected one.
  Add(h, Person(7, "a", "Pecs"));
  Define(h, kKeyName);
  ASSERT_EQ(write(Person(7, "a", "Gyor"), false).first, 0);
  ASSERT_EQ(api.EndTransaction(h, 1), 0);

  const int32_t other = NewHandle();
  OpenAll(other);
  std::vector<std::string> rows;
  for (const Image& r : All(other)) {
    std::memcpy(&amount, r.bytes.data() + kPAmount, sizeof amount);
    rows.push_back(std::to_string(r.GetI32(kPId)) + " " + r.GetText(kPName) + " " +
                   r.GetText(kPCity) + " " + std::to_string(amount));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1 a Vac 0.000000", "2 b Vac 2.500000",
                                            "3 c Vac 3.500000", "5 e Vac 5.500000",
                                            "6 f Vac 6.500000", "7 a Gyor 0.000000"}));
  // Every key finds the records by their stored values.
  EXPECT_EQ(Greater(other, Person(0, ""), kKeyName), (std::vector<int32_t>{1, 7, 2, 3, 5, 6}));
  EXPECT_EQ(Greater(other, Person(0, "", ""), kKeyCityName),
            (std::vector<int32_t>{7, 1, 2, 3, 5, 6}));
  EXPECT_EQ(Greater(other, Person(0, "zz"), kKeyName), (std::vector<int32_t>{}));
}

// The writes of selected records go with the transaction when it is rolled back.
TEST_F(RecordTest, RollbackUndoesTheWritesOfSelectedRecords) {
  for (int i = 1; i <= 40; ++i) Add(h, Person(i, "n" + std::to_string(i)));
  Define(h, kKeyId);
  for (const bool commit : {false, true}) {
    ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
    for (Image row : All(h)) {
      row.F64(kPAmount, 1.5);
      void* p = row.Ptr();
      ASSERT_EQ(row.GetI32(kPId) % 5 == 0 ? api.DelRec(h, appId, kPersonType, kPersonRow, &p)
                                          : api.ModRec(h, appId, kPersonType, kPersonRow, &p),
                0);
    }
    ASSERT_EQ(api.EndTransaction(h, commit), 0);
    const std::vector<Image> rows = All(h);
    EXPECT_EQ(rows.size(), commit ? 32u : 40u);
    for (const Image& r : rows) {
      double amount = -1;
      std::memcpy(&amount, r.bytes.data() + kPAmount, sizeof amount);
      EXPECT_EQ(amount, commit ? 1.5 : 0.0) << r.GetI32(kPId);
    }
  }
}

// A select of every record inside a transaction gives the records as they stand after each
// write of the transaction before it, whichever way the write went, and after a rollback the
// records as committed. Each step is checked against a select along the id key.
TEST_F(RecordTest, SelectsOfEveryRecordInATransactionSeeItsWrites) {
  for (int i = 1; i <= 8; ++i) Add(h, Person(i, "n" + std::to_string(i), "Vac"));
  Define(h, kKeyId);
  const auto byKey = [&] {
    int32_t length = kPersonRow;
    Image key = Person(0, "");
    void* k = key.Ptr();
    void* block = nullptr;
    std::vector<std::string> rows;
    if (api.FindGreater(h, &length, &k, &block, appId, kPersonType, kKeyId) != 0) return rows;
    for (int32_t off = 0; off + kPersonRow <= length; off += kPersonRow)
      rows.emplace_back(static_cast<char*>(block) + off, kPersonRow);
    api.FreePtr(block);
    return rows;
  };
  const auto all = [&] {
    std::vector<std::string> rows;
    for (const Image& r : All(h)) rows.emplace_back(r.bytes.begin(), r.bytes.end());
    std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
      int32_t x = 0, y = 0;
      std::memcpy(&x, a.data() + kPId, 4);
      std::memcpy(&y, b.data() + kPId, 4);
      return x < y;
    });
    return rows;
  };
  const auto write = [&](Image image, bool remove) {
    void* p = image.Ptr();
    return remove ? api.DelRec(h, appId, kPersonType, kPersonRow, &p)
                  : api.ModRec(h, appId, kPersonType, kPersonRow, &p);
  };
  // The n-th record of the last select of every record, changed.
  const auto selected = [&](size_t n, double amount, const char* name = nullptr) {
    Image row = All(h).at(n);
    row.F64(kPAmount, amount);
    if (name) row.Text(kPName, name);
    return row;
  };
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"written over in place", [&] { ASSERT_EQ(write(selected(1, 1.5), false), 0); }},
      {"every record written over twice",
       [&] {
         for (const double amount : {2.5, 3.5})
           for (Image row : All(h)) {
             row.F64(kPAmount, amount);
             ASSERT_EQ(write(row, false), 0);
           }
       }},
      {"a key column changed", [&] { ASSERT_EQ(write(selected(2, 4.5, "zz"), false), 0); }},
      {"a record added", [&] { Add(h, Person(9, "uj", "Eger")); }},
      {"a selected record deleted", [&] { ASSERT_EQ(write(selected(3, 0), true), 0); }},
  };
  ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    all();  // a select before the write, so that the write follows one
    step.run();
    EXPECT_EQ(all(), byKey());
  }
  // A write in place right before the rollback, and a select after it.
  ASSERT_EQ(write(selected(0, 9.5), false), 0);
  const std::vector<std::string> written = all();
  ASSERT_EQ(api.EndTransaction(h, 0), 0);
  ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
  EXPECT_NE(all(), written);
  EXPECT_EQ(all(), byKey());
  ASSERT_EQ(api.EndTransaction(h, 0), 0);
}

TEST_F(RecordTest, DeleteAllAndUpdateAllLoopsWalkAsTheyGo) {
  for (int i = 1; i <= 5; ++i) Add(h, Person(i, "n"));
  void* row = nullptr;
  int visited = 0;
  for (int32_t rc = api.FirstRec(h, appId, kPersonType, kPersonRow, &row); rc == 0;
       rc = api.NextRec(h, appId, kPersonType, kPersonRow, &row)) {
    Image img(kPersonRow);
    std::memcpy(img.Ptr(), row, kPersonRow);
    api.FreePtr(row);
    img.Text(kPCity, "Vac");
    void* p = img.Ptr();
    ASSERT_EQ(api.ModRec(h, appId, kPersonType, kPersonRow, &p), 0);
    ++visited;
  }
  EXPECT_EQ(visited, 5);
  // After a delete, Next yields the record that followed and Prev the one before.
  ASSERT_EQ(api.FirstRec(h, appId, kPersonType, kPersonRow, &row), 0);
  api.FreePtr(row);
  ASSERT_EQ(api.NextRec(h, appId, kPersonType, kPersonRow, &row), 0);
  api.FreePtr(row);
  Image any(kPersonRow);
  void* p = any.Ptr();
  ASSERT_EQ(api.DelRec(h, appId, kPersonType, kPersonRow, &p), 0);
  EXPECT_EQ(any.GetI32(kPId), 2);
  EXPECT_EQ(api.ReadCurrentRec(h, appId, kPersonType, kPersonRow, &row), KAVDB_NOT_FOUND);
  ASSERT_EQ(api.PrevRec(h, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow)[0], 1);
  api.FreePtr(row);
  int deleted = 0;
  for (int32_t rc = api.FirstRec(h, appId, kPersonType, kPersonRow, &row); rc == 0;
       rc = api.NextRec(h, appId, kPersonType, kPersonRow, &row)) {
    EXPECT_EQ(std::string(static_cast<char*>(row) + kPCity), "Vac");
    api.FreePtr(row);
    ASSERT_EQ(api.DelRec(h, appId, kPersonType, kPersonRow, &p), 0);
    ++deleted;
  }
  EXPECT_EQ(deleted, 4);
  int32_t count = -1;
  EXPECT_EQ(api.GetCount(h, appId, kPersonType, &count), KAVDB_NOT_FOUND);
  EXPECT_EQ(count, 0);
}

TEST_F(RecordTest, CursorsMoveOnTheirOwnKeyWithoutMovingTheHandle) {
  for (int i : {3, 1, 2}) Add(h, Person(i, std::string(1, char('a' + i))));
  int32_t cursor = -1;
  ASSERT_EQ(api.CursorCreate(h, appId, kPersonType, kKeyId, &cursor), 0);
  Image img(kPersonRow);
  std::vector<int32_t> seen;
  for (int32_t op = 0; api.CursorOperation(h, cursor, op, kPersonRow, img.Ptr()) == 0; op = 2)
    seen.push_back(img.GetI32(kPId));
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(api.CursorOperation(h, cursor, 3, kPersonRow, img.Ptr()), 0);
  EXPECT_EQ(img.GetI32(kPId), 3);
  EXPECT_EQ(api.CursorOperation(h, cursor, 9, kPersonRow, img.Ptr()), KAVDB_BAD_DIRECTION);
  EXPECT_EQ(api.CursorOperation(h, cursor, 0, kPersonRow - 2, img.Ptr()), KAVDB_BAD_RECORD_SIZE);
  void* row = nullptr;  // the handle still stands on the record added last
  ASSERT_EQ(api.ReadCurrentRec(h, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow)[0], 2);
  api.FreePtr(row);
  EXPECT_EQ(api.CursorDrop(h, cursor), 0);
  // An unknown id is not "no row there".
  EXPECT_EQ(api.CursorOperation(h, cursor, 0, kPersonRow, img.Ptr()), KAVDB_NO_SUCH_OBJECT);
  EXPECT_EQ(api.CursorDrop(h, cursor), KAVDB_NO_SUCH_OBJECT);
  EXPECT_EQ(api.CursorCreate(h, appId, kPersonType, kNotAKey, &cursor), KAVDB_BAD_KEY);
}

TEST_F(RecordTest, BookmarksReturnToTheMarkedRecord) {
  for (int i : {1, 2, 3}) Add(h, Person(i, "x"));
  void* row = nullptr;
  ASSERT_EQ(api.FirstRec(h, appId, kPersonType, kPersonRow, &row), 0);
  api.FreePtr(row);
  int32_t mark = -1;
  ASSERT_EQ(api.BookmarkCreate(h, appId, kPersonType, &mark), 0);
  ASSERT_EQ(api.LastRec(h, appId, kPersonType, kPersonRow, &row), 0);
  api.FreePtr(row);
  ASSERT_EQ(api.BookmarkOperation(h, mark, 1), 0);
  ASSERT_EQ(api.NextRec(h, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow)[0], 2);
  api.FreePtr(row);
  ASSERT_EQ(api.BookmarkOperation(h, mark, 0), 0);  // now at 2
  ASSERT_EQ(api.LastRec(h, appId, kPersonType, kPersonRow, &row), 0);
  api.FreePtr(row);
  ASSERT_EQ(api.BookmarkOperation(h, mark, 1), 0);
  ASSERT_EQ(api.ReadCurrentRec(h, appId, kPersonType, kPersonRow, &row), 0);
  EXPECT_EQ(Ids(row, kPersonRow)[0], 2);
  api.FreePtr(row);
  EXPECT_EQ(api.BookmarkOperation(h, mark, 7), KAVDB_BAD_DIRECTION);
  EXPECT_EQ(api.BookmarkDrop(h, mark), 0);
  EXPECT_EQ(api.BookmarkOperation(h, mark, 1), KAVDB_NOT_FOUND);
}

}  // namespace
}  // namespace kavdbtest
