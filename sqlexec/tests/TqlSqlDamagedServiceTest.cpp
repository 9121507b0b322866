// A script never writes into a damaged table: the library checks each table before the script's
// first write to it, and the statement fails with 10065 while nothing is stored. A service that
// cannot be opened says why: a damaged one with the library's code, a sound one is never called
// damaged, and one that could not be written works again once the cause is gone.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "KavServiceDamage.h"
#include "TqlSqlAdminFixture.h"

namespace {

namespace fs = std::filesystem;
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

constexpr int kCannotDropRights = 125;

// In the child before the program starts: no file may grow past 16 KiB, as on a full disk.
void WithoutRoom() {
  const rlimit limit{16384, 16384};
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kCannotDropRights);
}

// In the child: as nobody when started as root, who may write anything.
void AsAnotherUser(const std::string& dir) {
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
                         access(dir.c_str(), X_OK) != 0))
    _exit(kCannotDropRights);
}

// The first program to open a service makes the -wal and -shm beside its file: with no room for
// them, or in a directory it may not write, the login fails with the code that says so, on every
// try, and the file keeps every byte; a one-row select runs once the cause is gone. Only a file
// that is no database or has a corrupt page is reported damaged.
TEST_F(TqlSqlDamagedService, ASoundServiceThatCannotBeOpenedSaysWhy) {
  MakeService();
  const std::string select = "SELECT pat_id FROM partnertipus;\n";
  ASSERT_EQ(
      RunScript("INSERT INTO partnertipus (pat_id, pat_nev) VALUES ('1', 'a');\nCOMMIT;\n").status,
      0);
  const std::string withRow = tqlsqltest::ReadAll(File());
  struct Case {
    const char* what;
    std::function<void()> prepare, inChild;
    std::string out;  // after "Kód: "
    int code;
    bool sound;
  };
  const std::string dir = data_.string(), file = File();
  const Case cases[] = {
      {"no room", [] {}, WithoutRoom, "10006\nÜzenet: Fájl írási hiba!", 10006, true},
      {"a directory it may not write",
       [&] {
         fs::permissions(file, fs::perms(0666));
         fs::permissions(dir, fs::perms(0555));
       },
       [&] { AsAnotherUser(dir); }, "10058\nÜzenet: Könyvtár nem létezik, vagy írásvédett!", 10058,
       true},
      {"not a database", [&] { std::ofstream(file, std::ios::binary) << std::string(8192, 'j'); },
       nullptr, "10065\nÜzenet: Az adatbázis megsérült, nem használható.", 10065, false},
      {"a corrupt page", [&] { kavtest::ZeroFirstLeaf(file, "kav\\_meta"); }, nullptr,
       "10065\nÜzenet: Az adatbázis megsérült, nem használható.", 10065, false},
      // The catalogue of tablespaces: the login reads it to open SYSDB.
      {"a corrupt catalogue page", [&] { kavtest::ZeroFirstLeaf(file, "kav\\_tablespace"); },
       nullptr, "10065\nÜzenet: Az adatbázis megsérült, nem használható.", 10065, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << withRow;
    c.prepare();
    const std::string before = tqlsqltest::ReadAll(file);
    const std::string script = "@" + Script(select);
    Outcome tries[2];
    for (Outcome& r : tries)
      r = tqlsqltest::RunProgram(root_, "TqlSql", {"scott/tiger@TEST", script}, "", true,
                                 c.inChild);
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(file, fs::perms(0644));
    if (tries[0].status == kCannotDropRights) {
      std::printf("[  SKIPPED ] %s: cannot run as another user here\n", c.what);
      continue;
    }
    for (const Outcome& r : tries) {
      EXPECT_NE(r.out.find("Kód: " + c.out), std::string::npos) << r.out;
      EXPECT_EQ(r.status, c.code & 255) << r.out;
    }
    EXPECT_TRUE(tqlsqltest::ReadAll(file) == before) << "the service file was written";
    if (!c.sound) continue;
    const Outcome r = RunScript(select);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("1 row selected."), std::string::npos) << r.out;
  }
}

// A listed tablespace that the service cannot open is skipped without a message: the script runs,
// and a statement on its tables fails on its own, as one on any table not open does.
TEST_F(TqlSqlDamagedService, ATablespaceThatFailsToOpenIsSkipped) {
  MakeService();
  // Its dictionary cut short in the catalogue.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  EXPECT_EQ(
      sqlite3_exec(db, "UPDATE kav_tablespace SET dict=substr(dict, 1, 30) WHERE name='ZKKALAP'",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  const Outcome r = RunScript("SELECT userid FROM dbuser;\n" + Insert("1") + "COMMIT;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("row selected."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("1 record inserted."), std::string::npos) << r.out;
  EXPECT_EQ(Stored("1"), 0) << r.out;
}

// A service file made read-only and read by its owner leaves a log index that SQLite made
// read-only too, and that SQLite does not widen once the file is writable again: the owner's next
// program gives it the file's mode, so its writes work again.
TEST_F(TqlSqlDamagedService, AServiceWritableAgainIsWrittenByItsOwner) {
  MakeService();
  const std::string dir = data_.string(), file = File();
  // Root writes through any mode: the service is then nobody's, and its programs run as nobody.
  if (geteuid() == 0) {
    for (const std::string& path : {dir, file}) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  auto asOwner = [&](const std::string& script) {
    return tqlsqltest::RunProgram(root_, "TqlSql", {"scott/tiger@TEST", "@" + Script(script)}, "",
                                  true, [&] { AsAnotherUser(dir); });
  };
  fs::permissions(file, fs::perms(0444));
  Outcome r = asOwner("SELECT pat_id FROM partnertipus;\n");
  if (r.status == kCannotDropRights) GTEST_SKIP() << "cannot run as another user here";
  ASSERT_NE(r.out.find("0 row selected."), std::string::npos) << r.out;
  ASSERT_EQ(fs::status(file + "-shm").permissions(), fs::perms(0444));
  fs::permissions(file, fs::perms(0644));
  r = asOwner(Insert("1") + "COMMIT;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("1 record inserted."), std::string::npos) << r.out;
  EXPECT_EQ(Stored("1"), 1) << r.out;
}

}  // namespace
