// A script never writes into a damaged table: the library checks each table before the script's
// first write to it, and the statement fails with 10065 while nothing is stored.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "KavServiceDamage.h"
#include "TqlSqlAdminFixture.h"

namespace {

using tqlsqltest::Outcome;
using tqlsqltest::TqlSqlAdminProgram;

constexpr int kRows = 1500;

std::string Insert(const std::string& key) {
  return "INSERT INTO partnertipus (pat_id, pat_nev) VALUES ('" + key + "', 'teszt');\n";
}

// One number of a query on the service file, read with SQLite on its own.
int64_t Number(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

class TqlSqlDamagedService : public TqlSqlAdminProgram {
 protected:
  std::string File() const { return (data_ / "svc.kdb").string(); }
  // Rows of partnertipus with this key, counted through its key index alone.
  int64_t Stored(const std::string& key) {
    const int64_t tablespace =
        Number(File(), "SELECT dbid FROM kav_tablespace WHERE name='ZKKALAP'");
    return Number(File(), "SELECT count(*) FROM \"t" + std::to_string(tablespace) +
                              "_PARTNERTIPUS\" WHERE \"k_PAT_ID\"=CAST('" + key + "' AS BLOB)");
  }
};

TEST_F(TqlSqlDamagedService, AScriptNeverWritesIntoADamagedTable) {
  MakeService();
  std::string fill;
  for (int i = 0; i < kRows; ++i) fill += Insert("k" + std::to_string(10000 + i));
  Outcome r = RunScript(fill + "COMMIT;\n");
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 400);
  // A row appended at the end of the table never touches that page.
  kavtest::ZeroFirstLeaf(File(), "t%\\_PARTNERTIPUS");

  r = RunScript(Insert("zzzz") + "COMMIT;\n");
  // The message of 10065.
  EXPECT_NE(r.out.find("Az adatbázis megsérült, nem használható."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("record inserted"), std::string::npos) << r.out;
  EXPECT_EQ(Stored("zzzz"), 0);
  EXPECT_EQ(Stored("k10001"), 1);  // the key index still reads
}

}  // namespace
