// Handles, tablespaces, administration, locks, data items and bad input.
#include <grp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "KavDbTestSupport.h"
#include "KavFailingPage.h"
#include "KavServiceDamage.h"

namespace kavdbtest {
namespace {

class AdminTest : public DbTest {
 protected:
  // 2,000 persons in one transaction, then the handle freed: its connection, the last, copies the
  // log into the file, so a test may change the file's pages.
  void FillAndLetGo() {
    ASSERT_EQ(api.BeginTransaction(h, "fill", 0, 0), 0);
    char name[16];
    for (int32_t i = 1; i <= 2000; ++i) {
      std::snprintf(name, sizeof name, "p%05d", i);
      Add(h, Person(i, name, "m"));
    }
    ASSERT_EQ(api.EndTransaction(h, 1), 0);
    ASSERT_EQ(api.FreeDbHandler(h), 0);
    handles.erase(handles.begin());
  }
};

TEST_F(AdminTest, ExportsAllFunctionsAndRefusesTheOnesNotOffered) {
  int bound = 0;
#define KAVDB_FN(name) bound += api.name != nullptr;
#include "KavDbFunctions.inc"
#undef KAVDB_FN
  EXPECT_EQ(bound, 79);
  // The dynamic symbol table holds these names and nothing else.
  const std::string command =
      std::string("nm -D --defined-only '") + std::getenv("KAV_DBCLI") + "'";
  if (FILE* nm = popen(command.c_str(), "r")) {
    int exported = 0;
    char line[512];
    while (fgets(line, sizeof line, nm)) ++exported;
    pclose(nm);
    EXPECT_EQ(exported, 79);
  }
  int32_t i = 0;
  void* p = nullptr;
  EXPECT_EQ(api.SqlOperation(h, "select", &i), KAVDB_NOT_AVAILABLE);
  EXPECT_EQ(api.SqlGetResult(h, 0, 0, &i, &p, &i), KAVDB_NOT_AVAILABLE);
  EXPECT_EQ(api.SqlGetResultText(h, &p), KAVDB_NOT_AVAILABLE);
  EXPECT_EQ(api.StepToRelative(h, appId, kPersonType, 1), KAVDB_NOT_AVAILABLE);
  EXPECT_EQ(api.GetMaxuser(&i), KAVDB_NOT_AVAILABLE);
  EXPECT_EQ(
      api.GetConditionedCount(h, appId, kPersonType, kKeyId, kPersonRow, nullptr, nullptr, &i),
      KAVDB_NOT_AVAILABLE);
  EXPECT_EQ(api.OpenDbEx(h, appId, "APP"), KAVDB_NOT_AVAILABLE);
  EXPECT_EQ(api.SetUserInfo(h, "u"), KAVDB_NOT_AVAILABLE);
}

TEST_F(AdminTest, HandlesNeverTakeTheNoHandleValue) {
  std::vector<int32_t> made;
  for (int i = 0; i < 10100; ++i) {
    int32_t x = 0;
    ASSERT_EQ(api.CreateDbHandler(&x), 0);
    ASSERT_NE(x, 10014);
    made.push_back(x);
  }
  for (int32_t x : made) ASSERT_EQ(api.FreeDbHandler(x), 0);
  EXPECT_EQ(api.FreeDbHandler(made[0]), KAVDB_NO_USER);
  EXPECT_EQ(api.FreeDbHandler(10014), KAVDB_NO_USER);
}

TEST_F(AdminTest, ConnectionBlockAndServiceErrors) {
  int32_t x = 0;
  ASSERT_EQ(api.CreateDbHandler(&x), 0);
  handles.push_back(x);
  auto block = ConnectionBlock("", "svc", "U", 1);
  block[0] = 200;
  EXPECT_EQ(api.InitUserEx(x, block.data()), KAVDB_BAD_CONNECTION);
  block = ConnectionBlock("", "nosuch", "U", 1);
  EXPECT_EQ(api.InitUserEx(x, block.data()), KAVDB_NO_SUCH_SERVICE);
  block = ConnectionBlock("", "../svc", "U", 1);
  EXPECT_EQ(api.InitUserEx(x, block.data()), KAVDB_NO_SUCH_SERVICE);
  WriteFile(dir + "/junk.kdb", std::string(4096, 'j'));
  block = ConnectionBlock("", "junk", "U", 1);
  EXPECT_EQ(api.InitUserEx(x, block.data()), KAVDB_DAMAGED);
  sqlite3* foreign = nullptr;  // a sound SQLite file of someone else's
  ASSERT_EQ(sqlite3_open((dir + "/other.kdb").c_str(), &foreign), SQLITE_OK);
  sqlite3_exec(foreign, "CREATE TABLE t(a)", nullptr, nullptr, nullptr);
  sqlite3_close(foreign);
  block = ConnectionBlock("", "other", "U", 1);
  EXPECT_EQ(api.InitUserEx(x, block.data()), KAVDB_DAMAGED);
  void* row = nullptr;
  EXPECT_EQ(api.FirstRec(x, appId, kPersonType, kPersonRow, &row), KAVDB_DB_CLOSED);
  EXPECT_EQ(api.OpenDbExA(x, appId, "APP", 0), KAVDB_BAD_CONNECTION);
}

TEST_F(AdminTest, OpeningTablespaces) {
  const int32_t x = NewHandle();
  void* block = nullptr;
  int32_t n = 0;
  EXPECT_EQ(api.GetDbDescription(x, appId, &block, &n), KAVDB_DB_CLOSED);
  EXPECT_EQ(api.OpenDbExA(x, appId, "nosuch", 0), KAVDB_NO_SUCH_TABLESPACE);
  EXPECT_EQ(api.OpenDbExA(x, appId + 1, "APP", 0), KAVDB_BAD_DB_ID);
  ASSERT_EQ(api.OpenDbExA(x, appId, "App", 0), 0);
  EXPECT_EQ(api.OpenDbExA(x, appId, "APP", 0), KAVDB_ALREADY_OPEN);
  ASSERT_EQ(api.GetDbDescription(x, appId, &block, &n), 0);
  EXPECT_EQ(std::string(static_cast<char*>(block), size_t(n)), AppDictionary());
  api.FreePtr(block);
}

TEST_F(AdminTest, CreateTablespaceAssignsIdsAndWritesTheVersionRow) {
  // SYSDB's "tablespace" table now lists APP with the dictionary's version.
  Image row(52);
  Image key(52);
  key.Text(0, "APP");
  void* p = key.Ptr();
  ASSERT_EQ(api.DefineKey(h, 19, 10000, 0), 0);
  ASSERT_EQ(api.FindRec(h, 19, 10000, 52, &p), 0);
  EXPECT_EQ(key.GetI32(32), appId);
  EXPECT_EQ(key.GetI32(36), 3);
  EXPECT_EQ(key.GetI32(48), 15);
  // A name that SYSDB lists already keeps its listed id.
  Image listed(52);
  listed.Text(0, "LISTED");
  listed.I32(32, 42);
  p = listed.Ptr();
  ASSERT_EQ(api.NewRec(h, 19, 10000, 52, &p), 0);
  WriteFile(dir + "/LISTED.dbd", AppDictionary());
  ASSERT_EQ(api.CreateTablespace(h, "listed"), 0);
  EXPECT_EQ(api.OpenDbExA(h, 42, "LISTED", 0), 0);
  WriteFile(dir + "/sub.dbd", AppDictionary());
  ASSERT_EQ(api.CreateTablespace(h, "sub.dbd"), 0);
  EXPECT_EQ(api.OpenDbExA(h, 43, "SUB", 0), 0);
  EXPECT_EQ(api.CreateTablespace(h, "APP"), KAVDB_DUPLICATE);
  EXPECT_EQ(api.CreateTablespace(h, "missing"), KAVDB_DICT_MISSING);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/ENDLESS.dbd").c_str()), 0);  // read up to the cap only
  EXPECT_EQ(api.CreateTablespace(h, "endless"), KAVDB_READ_ERROR);
  WriteFile(dir + "/BAD.dbd", AppDictionary().substr(0, 40));
  EXPECT_EQ(api.CreateTablespace(h, "BAD"), KAVDB_DICT_MISMATCH);
  DictBuilder evil;
  evil.Table("x\"; DROP TABLE kav_blob; --");
  evil.Field("a", 'l', 4, 'u');
  WriteFile(dir + "/EVIL.dbd", evil.Build());
  EXPECT_EQ(api.CreateTablespace(h, "EVIL"), KAVDB_DICT_MISMATCH);
}

TEST_F(AdminTest, TableOfMoreFieldsThanFieldNumbersReachIsRefused) {
  // A field number is table * 1000 + position: a 1001st field would be numbered as the first
  // field of the next table.
  for (int fields : {1000, 1001}) {
    SCOPED_TRACE(fields);
    DictBuilder wide;
    wide.Table("wide");
    for (int i = 0; i < fields; ++i)
      wide.Field("f" + std::to_string(i), 'c', 1, i == 0 ? 'u' : 'n');
    const std::string name = "WIDE" + std::to_string(fields);
    WriteFile(dir + "/" + name + ".dbd", wide.Build());
    EXPECT_EQ(api.CreateTablespace(h, name.c_str()),
              fields > 1000 ? KAVDB_DICT_MISMATCH : KAVDB_OK);
  }
}

TEST_F(AdminTest, DictionaryNotMatchingTheStoredTablesIsRefused) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/svc.kdb").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "ALTER TABLE \"t20_NOTE\" RENAME COLUMN \"k_NID\" TO other", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  const int32_t x = NewHandle();
  EXPECT_EQ(api.OpenDbExA(x, appId, "APP", 0), KAVDB_DICT_MISMATCH);
  EXPECT_EQ(api.OpenDbExA(x, 19, "SYSDB", 0), 0);
}

TEST_F(AdminTest, DropDatabaseRemovesATablespace) {
  Add(h, Person(1, "a"));
  EXPECT_EQ(api.DropDatabase(h, "SYSDB"), KAVDB_SYSTEM_RECORD);
  EXPECT_EQ(api.DropDatabase(h, "nosuch"), KAVDB_NO_SUCH_TABLESPACE);
  ASSERT_EQ(api.DropDatabase(h, "app"), 0);
  void* row = nullptr;
  EXPECT_EQ(api.FirstRec(h, appId, kPersonType, kPersonRow, &row), KAVDB_DB_CLOSED);
  const int32_t x = NewHandle();
  EXPECT_EQ(api.OpenDbExA(x, appId, "APP", 0), KAVDB_NO_SUCH_TABLESPACE);
}

TEST_F(AdminTest, ArchiveAndRestore) {
  Add(h, Person(1, "kept"));
  ASSERT_EQ(api.ArchiveDb(h), 0);
  Add(h, Person(2, "later"));
  ASSERT_EQ(api.ArchiveDb(h), 0);
  Add(h, Person(3, "latest"));
  EXPECT_EQ(api.RestoreArchive(h, 9), KAVDB_NOT_FOUND);
  ASSERT_EQ(api.RestoreArchive(h, 1), 0);
  EXPECT_EQ(Walk(h), (std::vector<int32_t>{1}));
  ASSERT_EQ(api.RestoreArchive(h, 0), 0);  // the newest
  EXPECT_EQ(Walk(h), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(api.BeginTransaction(h, "T", 0, 0), 0);
  EXPECT_EQ(api.ArchiveDb(h), KAVDB_TRANSACTION_ACTIVE);
  EXPECT_EQ(api.EndTransaction(h, 0), 0);
}

// Before a handle first writes a table, the table and its indexes pass SQLite's own check: a
// table with a page zeroed where the write itself would never look is refused with 10065 and
// nothing is written, every time; the service's other tables stay writable.
TEST_F(AdminTest, ADamagedTableIsNeverWritten) {
  ASSERT_NO_FATAL_FAILURE(FillAndLetGo());
  struct Case {
    const char* service;
    const char* btree;
  };
  for (const Case& c : {Case{"table", "t20_PERSON"}, Case{"index", "x20_PERSON_ID"}}) {
    const std::string file = dir + "/" + c.service + ".kdb";
    std::filesystem::copy_file(dir + "/svc.kdb", file);
    kavtest::ZeroFirstLeaf(file, c.btree);
    int32_t x = 0;
    ASSERT_EQ(api.CreateDbHandler(&x), 0);
    handles.push_back(x);
    auto block = ConnectionBlock("", c.service, "TESTER", 5);
    ASSERT_EQ(api.InitUserEx(x, block.data()), 0) << c.service;
    OpenAll(x);
    for (int attempt = 0; attempt < 2; ++attempt) {
      Image p = Person(9999, "zzz", "z");  // last in every order: no write touches the zeroed page
      void* ptr = p.Ptr();
      EXPECT_EQ(api.NewRec(x, appId, kPersonType, kPersonRow, &ptr), KAVDB_DAMAGED) << c.service;
    }
    Image note(kNoteRow);
    note.I32(0, 1);
    void* ptr = note.Ptr();
    EXPECT_EQ(api.NewRec(x, appId, kNoteType, kNoteRow, &ptr), 0) << c.service;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM \"t20_PERSON\" WHERE id>1990", -1, &s,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 10) << c.service;
    sqlite3_finalize(s);
    sqlite3_close(raw);
  }
}

// How the program that opens a service in OpenFromAnotherProgram runs.
enum class Runs {
  kFreely,
  kWithoutRoom,    // no file may grow past 16 KiB, as on a full disk
  kAsAnotherUser,  // as nobody when started as root (root may write anything), else as is
};

constexpr int kCannotDropRights = 125;

// The codes of two attempts to open `service` from a program of its own (kavdb_test_child), so
// the limit stays in that process; "skip" when it cannot run as another user.
std::string OpenFromAnotherProgram(const std::string& service, Runs how, const std::string& dir) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe";
  const std::string program = std::string(std::getenv("KAV_BIN_DIR")) + "/kavdb_test_child";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    if (how == Runs::kWithoutRoom) {
      const rlimit limit{16384, 16384};
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kCannotDropRights);
    }
    if (how == Runs::kAsAnotherUser && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
         access(dir.c_str(), X_OK) != 0))
      _exit(kCannotDropRights);
    execl(program.c_str(), program.c_str(), "open", service.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropRights) return "skip";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + out;
  return out;
}

std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Commits left in the log of a service file, as a program killed before it closed leaves them,
// without the log's index: the next reader rebuilds the index from the log.
void LeaveCommitsInLog(const std::string& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  EXPECT_EQ(sqlite3_exec(db,
                         "INSERT INTO kav_meta VALUES('note1', 'a');"
                         "INSERT INTO kav_meta VALUES('note2', 'b')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::filesystem::remove(file + "-shm");
  ASSERT_NE(Bytes(file + "-wal"), "");
}

// The first program to open a service makes the -wal and -shm beside its file (and rebuilds the
// index of a log left there), which takes room and a directory it may write. A sound file that
// cannot be opened says why, on every try, and is never called damaged (an administrator would
// restore a backup over it); only a file SQLite finds corrupt or not a database is. The file and
// its log keep every byte, and it opens once the cause is gone, with every commit of its log.
TEST_F(AdminTest, AServiceThatCannotBeOpenedSaysWhy) {
  ASSERT_EQ(api.FreeDbHandler(h), 0);  // the last one: the log is copied back and removed
  handles.erase(handles.begin());
  ASSERT_FALSE(std::filesystem::exists(dir + "/svc.kdb-wal"));
  namespace fs = std::filesystem;
  struct Case {
    const char* service;
    std::function<void(const std::string& file)> prepare;
    Runs how;
    int32_t code;
    bool sound;
  };
  const Case cases[] = {
      {"full", [](const std::string&) {}, Runs::kWithoutRoom, KAVDB_WRITE_ERROR, true},
      {"fullwithlog", LeaveCommitsInLog, Runs::kWithoutRoom, KAVDB_WRITE_ERROR, true},
      {"rodir",
       [&](const std::string& file) {
         fs::permissions(file, fs::perms(0666));
         fs::permissions(dir, fs::perms(0555));
       },
       Runs::kAsAnotherUser, KAVDB_NO_DIRECTORY, true},
      {"unreadable", [](const std::string& file) { fs::permissions(file, fs::perms::none); },
       Runs::kAsAnotherUser, KAVDB_READ_ERROR, true},
      {"notadb", [](const std::string& file) { WriteFile(file, std::string(8192, 'j')); },
       Runs::kFreely, KAVDB_DAMAGED, false},
      {"corrupt", [](const std::string& file) { kavtest::ZeroFirstLeaf(file, "kav\\_meta"); },
       Runs::kFreely, KAVDB_DAMAGED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    const std::string file = dir + "/" + c.service + ".kdb";
    fs::copy_file(dir + "/svc.kdb", file);
    c.prepare(file);
    if (HasFatalFailure()) return;
    const std::string before = Bytes(file), log = Bytes(file + "-wal");
    const std::string codes = OpenFromAnotherProgram(c.service, c.how, dir);
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(file, fs::perms(0644));
    if (codes == "skip") {
      std::printf("[  SKIPPED ] %s: cannot run as another user here\n", c.service);
      continue;
    }
    const std::string code = std::to_string(c.code) + "\n";
    EXPECT_EQ(codes, code + code);
    EXPECT_TRUE(Bytes(file) == before) << "the service file was written";
    EXPECT_TRUE(Bytes(file + "-wal") == log) << "the log was written";
    if (!c.sound) continue;
    int32_t x = 0;
    ASSERT_EQ(api.CreateDbHandler(&x), 0);
    handles.push_back(x);
    auto block = ConnectionBlock("", c.service, "TESTER", 5);
    ASSERT_EQ(api.InitUserEx(x, block.data()), 0);
    OpenAll(x);
    if (log.empty()) continue;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM kav_meta WHERE key LIKE 'note%'", -1, &s,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 2);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
}

// A page that a check cannot read (a failing disk) is a read error, not damage, before a first
// write and in the checks an administrator runs: the file is called damaged only for what the check
// finds in it. Once the page reads again, the write works and the checks pass.
TEST_F(AdminTest, APageThatCannotBeReadIsNoDamagedTable) {
  ASSERT_NO_FATAL_FAILURE(FillAndLetGo());
  const std::string file = dir + "/svc.kdb";
  kavtest::PageAt leaf;
  kavtest::FindFirstLeaf(file, "t20\\_PERSON", leaf);
  if (HasFatalFailure()) return;
  kavtest::FailingPage disk(file, leaf);
  const int32_t x = NewHandle();
  OpenAll(x);
  int32_t admin = 0;
  ASSERT_EQ(api.CreateDbHandler(&admin), 0);
  handles.push_back(admin);
  ASSERT_EQ(api.Connect(admin, dir.c_str()), 0);
  auto write = [&] {
    Image p = Person(9999, "zzz", "z");  // last in every order: the write never reads that page
    void* ptr = p.Ptr();
    return api.NewRec(x, appId, kPersonType, kPersonRow, &ptr);
  };
  disk.Arm(true);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(write(), KAVDB_READ_ERROR);
    EXPECT_EQ(api.RestoreTimestamps(admin, "svc", "APP", "PERSON"), KAVDB_READ_ERROR);
    EXPECT_EQ(api.RestoreTimestamps(admin, "svc", "", ""), KAVDB_READ_ERROR);
  }
  disk.Arm(false);
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(api.RestoreTimestamps(admin, "svc", "APP", "PERSON"), 0);
  EXPECT_EQ(api.RestoreTimestamps(admin, "svc", "", ""), 0);
  for (int32_t y : {x, admin}) ASSERT_EQ(api.FreeDbHandler(y), 0);
  handles.clear();
}

TEST_F(AdminTest, ReindexKeepsKeysWorking) {
  Add(h, Person(2, "b"));
  Add(h, Person(1, "a"));
  ASSERT_EQ(api.Reindex(h), 0);
  ASSERT_EQ(api.DefineKey(h, appId, kPersonType, kKeyName), 0);
  EXPECT_EQ(Walk(h), (std::vector<int32_t>{1, 2}));
}

TEST_F(AdminTest, ServiceListDescriptorsAndFileInformation) {
  int32_t admin = 0;
  ASSERT_EQ(api.CreateDbHandler(&admin), 0);
  handles.push_back(admin);
  ASSERT_EQ(api.Connect(admin, dir.c_str()), 0);
  ASSERT_EQ(api.CreateDatabase(admin, "second", nullptr, nullptr), 0);
  EXPECT_EQ(api.CreateDatabase(admin, "second", nullptr, nullptr), KAVDB_DUPLICATE);
  EXPECT_EQ(api.CreateDatabase(admin, "../escape", nullptr, nullptr), KAVDB_NO_SUCH_SERVICE);
  void* block = nullptr;
  int32_t bytes = 0, count = 0;
  ASSERT_EQ(api.GetServiceNames(admin, &block, &bytes, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(static_cast<char*>(block), size_t(bytes)),
            std::string("second\0svc\0", 11));
  api.FreePtr(block);
  ASSERT_EQ(api.GetAllBinaryDescriptor(admin, "svc", &block, &bytes), 0);
  const auto* b = static_cast<const unsigned char*>(block);
  int32_t n = 0, len = 0;
  std::memcpy(&n, b, 4);
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 4), "APP");
  std::memcpy(&len, b + 4 + 260, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 268), size_t(len)), AppDictionary());
  api.FreePtr(block);
  std::string entry(60, '\0');
  int32_t first = -1, second = -1, third = -1;
  ASSERT_EQ(api.GetV3FileInfo(admin, "svc", entry.data(), &first, &second, &third), 0);
  EXPECT_EQ(first, 0);
  EXPECT_GT(third, 0);
  EXPECT_EQ(api.RestoreTimestamps(admin, "svc", "", ""), 0);
  EXPECT_EQ(api.RestoreTimestamps(admin, "nosuch", "", ""), KAVDB_NO_SUCH_SERVICE);
}

TEST_F(AdminTest, RecordLocksBelongToTheirHandle) {
  const int32_t other = NewHandle(5, "OTHER");
  OpenAll(other);
  ASSERT_EQ(api.LockRecord(h, appId, kPersonType, 7), 0);
  EXPECT_EQ(api.LockRecord(h, appId, kPersonType, 7), 0);
  EXPECT_EQ(api.LockRecord(other, appId, kPersonType, 7), KAVDB_DUPLICATE);
  char holder[32];
  ASSERT_EQ(api.WhoMadeLock(other, appId, kPersonType, 7, holder), 0);
  EXPECT_STREQ(holder, "TESTER");
  EXPECT_EQ(api.WhoMadeLock(other, appId, kPersonType, 8, holder), KAVDB_NOT_FOUND);
  EXPECT_EQ(api.UnlockRecord(other, appId, kPersonType, 7), KAVDB_NOT_FOUND);
  int32_t bytes = 0;
  void* block = nullptr;
  ASSERT_EQ(api.GetRecLocks(other, &bytes, &block), 0);
  ASSERT_EQ(bytes, 28);
  int32_t fields[3];
  std::memcpy(fields, block, sizeof fields);
  EXPECT_EQ(fields[0], appId);
  EXPECT_EQ(fields[1], kPersonType);
  EXPECT_EQ(fields[2], 7);
  api.FreePtr(block);
  ASSERT_EQ(api.FreeDbHandler(h), 0);  // releases its locks
  handles.erase(handles.begin());
  EXPECT_EQ(api.LockRecord(other, appId, kPersonType, 7), 0);
  EXPECT_EQ(api.UnlockRecord(other, appId, kPersonType, 7), 0);
}

// A file the library makes beside a service (the record lock store, a new service) is never
// made through a link planted where it goes: the call fails and nothing appears elsewhere.
TEST_F(AdminTest, AFileTheLibraryMakesIsNeverMadeThroughALink) {
  const std::string elsewhere = dir + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(symlink((elsewhere + "/locks").c_str(), (dir + "/svc.kdl").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere + "/service").c_str(), (dir + "/svc2.kdb").c_str()), 0);
  EXPECT_NE(api.LockRecord(h, appId, kPersonType, 7), 0);
  int32_t admin = 0;
  ASSERT_EQ(api.CreateDbHandler(&admin), 0);
  handles.push_back(admin);
  ASSERT_EQ(api.Connect(admin, dir.c_str()), 0);
  EXPECT_NE(api.CreateDatabase(admin, "svc2", "", ""), 0);
  struct stat st;
  EXPECT_NE(lstat((elsewhere + "/locks").c_str(), &st), 0);
  EXPECT_NE(lstat((elsewhere + "/service").c_str(), &st), 0);
}

TEST_F(AdminTest, DataItemsAreKeptPerDatabaseKindAndOwner) {
  int32_t item = 0;
  ASSERT_EQ(api.WriteData(h, 5, &item, 123, appId, 'd'), 0);
  EXPECT_GT(item, 0);
  int32_t again = item;
  ASSERT_EQ(api.WriteData(h, 5, &again, 456, appId, 'd'), 0);
  int32_t bytes = 0;
  void* block = nullptr;
  ASSERT_EQ(api.FindData(h, &bytes, &block, 5, 0, appId, 'd'), 0);
  ASSERT_EQ(bytes, 8);
  int32_t pair[2];
  std::memcpy(pair, block, 8);
  EXPECT_EQ(pair[0], item);
  EXPECT_EQ(pair[1], 456);
  api.FreePtr(block);
  EXPECT_EQ(api.FindData(h, &bytes, &block, 6, 0, appId, 'd'), KAVDB_NOT_FOUND);
  EXPECT_EQ(api.FindData(h, &bytes, &block, 5, 0, 99, 'd'), KAVDB_DB_CLOSED);
}

TEST_F(AdminTest, NullPointersAreRefusedWithoutSideEffects) {
  int32_t n = kPersonRow, i = 0;
  void* p = nullptr;
  void* nullImage = nullptr;
  const std::vector<std::pair<const char*, int32_t>> cases = {
      {"FreePtr", api.FreePtr(nullptr)},
      {"CreateDbHandler", api.CreateDbHandler(nullptr)},
      {"InitUserEx", api.InitUserEx(h, nullptr)},
      {"OpenDbExA", api.OpenDbExA(h, appId, nullptr, 0)},
      {"GetDbDescription", api.GetDbDescription(h, appId, nullptr, &n)},
      {"FirstRec", api.FirstRec(h, appId, kPersonType, kPersonRow, nullptr)},
      {"FindRec", api.FindRec(h, appId, kPersonType, kPersonRow, nullptr)},
      {"FindRec null image", api.FindRec(h, appId, kPersonType, kPersonRow, &nullImage)},
      {"NewRec", api.NewRec(h, appId, kPersonType, kPersonRow, &nullImage)},
      {"FindGreater", api.FindGreater(h, &n, nullptr, &p, appId, kPersonType, kKeyName)},
      {"FindBetween", api.FindBetween(h, appId, kPersonType, nullptr, nullptr, &p, kKeyName, &n)},
      {"GetAllRec", api.GetAllRec(h, appId, kPersonType, nullptr, &p)},
      {"FindBlob", api.FindBlob(h, 1, nullptr, &p)},
      {"NewBlob", api.NewBlob(h, nullptr, 0, nullptr)},
      {"NewBlob data", api.NewBlob(h, &i, 5, nullptr)},
      {"GetCount", api.GetCount(h, appId, kPersonType, nullptr)},
      {"GetNextId", api.GetNextId(h, nullptr, &i)},
      {"GetServerTime", api.GetServerTime(h, nullptr)},
      {"WhoMadeLock", api.WhoMadeLock(h, appId, kPersonType, 1, nullptr)},
      {"CursorOperation", api.CursorOperation(h, 1, 0, kPersonRow, nullptr)},
      {"GetServiceNames", api.GetServiceNames(h, nullptr, &n, &i)},
      {"CreateTablespace", api.CreateTablespace(h, nullptr)},
  };
  for (const auto& [what, rc] : cases) EXPECT_EQ(rc, KAVDB_BAD_POINTER) << what;
  int32_t count = -1;
  EXPECT_EQ(api.GetCount(h, appId, kPersonType, &count), KAVDB_NOT_FOUND);
}

}  // namespace
}  // namespace kavdbtest
