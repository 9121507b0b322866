// The kavdb tool run as a program against the real client library, each test in a directory
// and registry file of its own.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "Console.h"
#include "Cp1250.h"
#include "DbDescMap.h"
#include "DemoData.h"
#include "FileCheck.h"
#include "KaConn.h"
#include "KaPassword.h"
#include "KavFailingPage.h"
#include "KavServiceDamage.h"
#include "KavTestDir.h"
#include "Registry.h"
#include "ServiceBuilder.h"
#include "TqlTable.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int exit = -1;
  std::string out, err;
};

class KavDbTool : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kavtest::FreshTestDir("kavdbtool.");
    data_ = root_ / "data";
    registry_ = root_ / "registry.reg";
    setenv("KAV_REGISTRY", registry_.c_str(), 1);
    setenv("KAV_DATA_DIR", data_.c_str(), 1);
    // The library's placeholder build answers every call with 10038: nothing to test against.
    int32_t handle = 0;
    const DbApi& api = DbApi::Get();
    if (api.CreateDbHandler(&handle) == KAVDB_NOT_AVAILABLE)
      GTEST_SKIP() << "the client library is a placeholder";
    api.FreeDbHandler(handle);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  // Runs kavdb with the arguments (already shell-safe) and the text on standard input.
  Outcome Kavdb(const std::string& args, const std::string& input = "") {
    std::ofstream(root_ / "stdin") << input;
    const char* bin = std::getenv("KAV_BIN_DIR");
    std::string cmd = runAs_ + std::string(bin ? bin : ".") + "/kavdb " + args + " <" +
                      (root_ / "stdin").string() + " >" + (root_ / "stdout").string() + " 2>" +
                      (root_ / "stderr").string();
    int status = std::system(cmd.c_str());
    Outcome r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(root_ / "stdout");
    r.err = ReadAll(root_ / "stderr");
    return r;
  }

  std::string DataArg() const { return "--data-dir " + data_.string(); }

  std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs SQL on a service file directly, as damage from outside would come.
  void Sql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  // Runs each text on a connection of its own in a child process that then dies without closing
  // any, as a program killed mid-work: what they committed stays in the service's log (a
  // connection still open keeps the others from copying it into the file), an open transaction
  // stays unfinished.
  void SqlLeftUnclosed(const fs::path& file, const std::vector<std::string>& texts) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (const std::string& sql : texts) {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
          _exit(1);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the statements failed";
  }

  // Every file of the data directory with its bytes, but a -shm: the index of the log, which any
  // reader of the log may make or rebuild.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    for (const std::string& name : FilesIn(data_))
      if (!name.ends_with("-shm")) files[name] = ReadAll(data_ / name);
    return files;
  }

  std::string runAs_;  // a prefix of the command line: runs kavdb as another user
  fs::path root_, data_, registry_;
};

TEST_F(KavDbTool, DemoBuildsAServiceTheEngineOpens) {
  Outcome r = Kavdb("demo " + DataArg() + " --certificates 120 --password-stdin", "titok\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("120 certificates"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("titok"), std::string::npos) << "a given password is never echoed";
  EXPECT_EQ(FilesIn(data_), std::vector<std::string>{"vimorka.kdb"}) << "no building leftovers";

  // The connection: all eight values; "Server" empty: the data directory is the programs' default
  // here, and longer than a connection carries.
  Registry reg;
  const std::string key = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\VIMORKA";
  std::vector<std::string> values;
  ASSERT_EQ(reg.EnumValues(key, values), kRegOk);
  EXPECT_EQ(values.size(), 8u);
  RegValue v;
  ASSERT_EQ(reg.QueryValue(key, "Service", v), kRegOk);
  EXPECT_EQ(v.AsText(), "vimorka");
  ASSERT_EQ(reg.QueryValue(key, "Server", v), kRegOk);
  ASSERT_GE(data_.string().size(), 32u);
  EXPECT_EQ(v.AsText(), "");

  DbSession session(data_.string(), "vimorka");
  ServiceTables t(session);
  ASSERT_EQ(t.Spaces().size(), 4u);
  EXPECT_EQ(t.Find("zkknaplo").id, 20);
  EXPECT_EQ(t.Find("zkkalap").id, 21);
  EXPECT_EQ(t.Find("appright").id, 22);
  std::vector<RecordImage> spaces = t.Rows("SYSDB", "tablespace");
  ASSERT_EQ(spaces.size(), 4u);
  for (const RecordImage& row : spaces) {
    EXPECT_EQ(row.Get("name"), UpperAscii(row.Get("name")));
    EXPECT_EQ(row.Get("vermajor"), "1");
  }
  EXPECT_EQ(t.Count("ZKKNAPLO", "tanusitvany"), 120);

  // Certificates around today; every measurement belongs to one; the CO texts are Hungarian.
  int32_t today = LocalToday();
  std::set<std::string> certificateIds;
  for (const RecordImage& c : t.Rows("ZKKNAPLO", "tanusitvany")) {
    certificateIds.insert(c.Get("tan_id"));
    EXPECT_EQ(c.Get("tan_id").size(), 23u);
    int32_t issued = std::atoi(c.Get("tan_kiallitas").c_str());
    EXPECT_GT(issued, today - 100000) << "within ten years";
    EXPECT_LE(issued, today + 10000);
    EXPECT_GT(std::atoi(c.Get("tan_ervenyes").c_str()), issued);
    int32_t registered = std::atoi(c.Get("tan_forgalomba").c_str());
    EXPECT_GE(registered / 10000, 1985);
    EXPECT_LE(registered, today);
  }
  bool base = false, raised = false;
  for (const RecordImage& m : t.Rows("ZKKNAPLO", "meresi_eredmeny")) {
    EXPECT_EQ(certificateIds.count(m.Get("tan_id")), 1u);
    base |= m.Get("mtip_id") == "00000000000000000000005";
    raised |= m.Get("mtip_id") == "00000000000000000000008";
    EXPECT_NE(m.Get("mee_eredmeny").find(','), std::string::npos);
  }
  EXPECT_TRUE(base && raised);

  // The own company: partner type 2, not deleted, with its address.
  int own = 0;
  for (const RecordImage& p : t.Rows("ZKKALAP", "partner"))
    if (p.Get("pat_id") == "00000000000000000000002" && p.Get("par_torolt").empty()) ++own;
  EXPECT_EQ(own, 1);

  // The demo user logs in with the upper-case password; its rights come through a role.
  int32_t demoId = -1;
  for (const auto& [name, id] : ListUsers(t))
    if (name == "DEMO") demoId = id;
  ASSERT_GT(demoId, 0);
  for (const RecordImage& u : t.Rows("SYSDB", "dbuser")) {
    if (std::atoi(u.Get("userid").c_str()) != demoId) continue;
    EXPECT_TRUE(KaPassword::IsHash(u.Get("psw")));
    EXPECT_TRUE(KaPassword::Verify(u.Get("psw"), "TITOK"));
    EXPECT_EQ(u.Get("enabled"), "\x01");
  }
  bool linked = false;
  for (const RecordImage& l : t.Rows("APPRIGHT", "userlink"))
    linked |= std::atoi(l.Get("apu_id").c_str()) == demoId;
  EXPECT_TRUE(linked);
  std::vector<RecordImage> counters = t.Rows("APPRIGHT", "appsys");
  ASSERT_EQ(counters.size(), 1u);
  EXPECT_EQ(counters[0].Get("table_name"), "DOCTEMPLATES");
  EXPECT_EQ(t.Count("APPRIGHT", "doctemplates"), 1);
}

// The demo as the programs meet it: the client's login through the connection VIMORKA, every
// tablespace opened from SYSDB, and the keys the queries select and find by.
TEST_F(KavDbTool, ClientLogsInToTheDemoAndFindsWhatTheQueriesLookFor) {
  ASSERT_EQ(Kavdb("demo " + DataArg() + " --certificates 60 --password-stdin", "titok\n").exit, 0);
  {
    TKaLogin refused;
    EXPECT_FALSE(refused.Login("vimorka", "demo", "wrong", false, ""));
    EXPECT_FALSE(refused.Login("vimorka", "lekerdezo", "", false, ""))
        << "a role has no password to log in with";
  }
  TKaLogin login;
  ASSERT_TRUE(login.Login("vimorka", "demo", "titok", false, ""));
  EXPECT_GT(login.GetUserId(), 0);
  DbDescMap map;
  map.SetDbHandler(login.GetHandle());
  ASSERT_TRUE(map.OpenAllTablespaces());
  EXPECT_EQ(map.GetDescriptor("zkknaplo").GetDbId(), 20);
  EXPECT_EQ(map.GetDescriptor("zkkalap").GetDbId(), 21);

  // The own company: not deleted (the character 0), partner type 2.
  DbDescription alap = map.GetDescriptor("ZKKALAP");
  TqlTable partner(&alap, "partner");
  partner["par_torolt"] = static_cast<char>(0);
  ASSERT_TRUE(partner.Select("par_torolt", 5));
  std::string own;
  while (partner.Fetch())
    if (static_cast<std::string>(partner["pat_id"]) == "00000000000000000000002")
      own = static_cast<std::string>(partner["par_nev"]);
  EXPECT_EQ(own, Utf8ToCp1250("Zöldút Autószerviz és Vizsgaállomás Kft."));

  // The register: certificates from a day on, and their base idle measurements by "tan_mtip".
  DbDescription naplo = map.GetDescriptor("ZKKNAPLO");
  TqlTable certificates(&naplo, "tanusitvany");
  TqlTable measurements(&naplo, "meresi_eredmeny");
  measurements.SetIndex("tan_mtip");
  certificates["tan_kiallitas"] = static_cast<long>(19900101);
  ASSERT_TRUE(certificates.SelectGe("tan_kiallitas", 5));
  EXPECT_EQ(certificates.Size(), 60);
  ASSERT_TRUE(certificates.Fetch());
  measurements["tan_id"] = static_cast<std::string>(certificates["tan_id"]);
  measurements["mtip_id"] = "00000000000000000000005";
  ASSERT_TRUE(measurements.Select("tan_mtip", 5));
  ASSERT_TRUE(measurements.Fetch());
  long gas = measurements["mee_gaz"];
  EXPECT_TRUE(gas == 0 || gas == 1);

  // The command tree below the root, by short name and parent.
  DbDescription right = map.GetDescriptor("APPRIGHT");
  TqlTable commands(&right, "commands");
  commands.SetIndex("cmdunique");
  commands["cmd_shortname"] = "VIMORKAALKALMAZ";
  commands["cmd_cmd_id"] = static_cast<long>(0);
  ASSERT_TRUE(commands.Find(5));
  EXPECT_EQ(static_cast<long>(commands["cmd_id"]), 1);
}

TEST_F(KavDbTool, SecondDemoLeavesTheServiceAloneUnlessForced) {
  Outcome first = Kavdb("demo " + DataArg() + " --certificates 30");
  ASSERT_EQ(first.exit, 0) << first.err;
  // Without a terminal and without --password-stdin the password is generated and shown once.
  size_t at = first.out.find("password: ");
  ASSERT_NE(at, std::string::npos) << first.out;
  std::string password = first.out.substr(at + 10, 12);
  std::string before = ReadAll(data_ / "vimorka.kdb");

  Outcome second = Kavdb("demo " + DataArg() + " --certificates 50 --password-stdin", "other\n");
  EXPECT_EQ(second.exit, 0) << second.err;
  EXPECT_NE(second.out.find("exists already"), std::string::npos) << second.out;
  EXPECT_EQ(ReadAll(data_ / "vimorka.kdb"), before);

  Outcome forced =
      Kavdb("demo " + DataArg() + " --certificates 50 --password-stdin --force", "other\n");
  ASSERT_EQ(forced.exit, 0) << forced.err;
  EXPECT_EQ(forced.out.find("password: "), std::string::npos);
  DbSession session(data_.string(), "vimorka");
  ServiceTables t(session);
  EXPECT_EQ(t.Count("ZKKNAPLO", "tanusitvany"), 50);
  for (const RecordImage& u : t.Rows("SYSDB", "dbuser")) {
    if (u.Get("psw").empty()) continue;  // the role
    EXPECT_TRUE(KaPassword::Verify(u.Get("psw"), "OTHER"));
    EXPECT_FALSE(KaPassword::Verify(u.Get("psw"), password));
  }
}

TEST_F(KavDbTool, DumpDecodesThroughTheDictionaryAndHidesPasswords) {
  ASSERT_EQ(Kavdb("demo " + DataArg() + " --certificates 10 --password-stdin", "titok\n").exit, 0);
  Outcome modes = Kavdb("dump ZKKNAPLO szolg_hasz");  // through the connection VIMORKA
  ASSERT_EQ(modes.exit, 0) << modes.err;
  EXPECT_EQ(modes.out.rfind("szh_id\tszh_nev\n", 0), 0u) << modes.out;
  EXPECT_NE(modes.out.find("00000000000000000000001\tMagánhasználat\n"), std::string::npos)
      << modes.out;
  EXPECT_NE(modes.out.find("Oktató jármű"), std::string::npos);

  Outcome users = Kavdb("dump --service vimorka " + DataArg() + " sysdb DBUSER");
  ASSERT_EQ(users.exit, 0) << users.err;
  EXPECT_NE(users.out.find("DEMO\t"), std::string::npos) << users.out;
  EXPECT_NE(users.out.find("(hash)"), std::string::npos);
  EXPECT_EQ(users.out.find("argon2"), std::string::npos);

  Outcome missing = Kavdb("dump ZKKNAPLO nosuchtable");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("no table nosuchtable"), std::string::npos) << missing.err;
}

TEST_F(KavDbTool, DamagedSchemaIsRefusedWithNothingWritten) {
  fs::path schema = root_ / "schema";
  fs::copy(fs::path(std::getenv("KAV_SOURCE_DIR")) / "schema", schema);
  std::string text = ReadAll(schema / "zkkalap.tsd");
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  std::ofstream(schema / "zkkalap.tsd", std::ios::app) << "  field cim_megye q 3\n";
  for (const char* command : {"create", "demo"}) {
    Outcome r = Kavdb(std::string(command) + " " + DataArg() + " --schema " + schema.string() +
                          " --password-stdin",
                      "x\n");
    EXPECT_EQ(r.exit, 1) << command;
    EXPECT_NE(r.err.find("zkkalap.tsd:" + std::to_string(lines + 1) + ": bad type \"q\""),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(data_)) << command;
    EXPECT_FALSE(fs::exists(registry_)) << command;
  }
}

TEST_F(KavDbTool, AddUserTakesThePasswordFromStandardInput) {
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  std::string svc = "--service vimorka " + DataArg();
  Outcome added = Kavdb("adduser " + svc + " kiss", "Jelszo1\n");
  ASSERT_EQ(added.exit, 0) << added.err;
  EXPECT_NE(added.out.find("User KISS added with id 1"), std::string::npos) << added.out;

  Outcome empty = Kavdb("adduser " + svc + " nagy", "\n");
  EXPECT_EQ(empty.exit, 1);
  EXPECT_NE(empty.err.find("empty"), std::string::npos) << empty.err;
  Outcome none = Kavdb("adduser " + svc + " nagy", "");
  EXPECT_EQ(none.exit, 1);
  Outcome twice = Kavdb("adduser " + svc + " KISS", "x\n");
  EXPECT_EQ(twice.exit, 1);
  EXPECT_NE(twice.err.find("exists already"), std::string::npos) << twice.err;
  Outcome role = Kavdb("adduser " + svc + " --role lekerdezo");
  EXPECT_EQ(role.exit, 0) << role.err;

  DbSession session(data_.string(), "vimorka");
  ServiceTables t(session);
  std::vector<std::pair<std::string, int32_t>> users = ListUsers(t);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0], std::make_pair(std::string("KISS"), 1));
  EXPECT_EQ(users[1], std::make_pair(std::string("LEKERDEZO"), 2));
  std::vector<RecordImage> rows = t.Rows("SYSDB", "dbuser");
  EXPECT_TRUE(KaPassword::Verify(rows[0].Get("psw"), "JELSZO1"));
  EXPECT_NE(rows[0].Get("name"), "KISS") << "names are stored scrambled";
  EXPECT_EQ(rows[1].Get("type"), "\x01");
  EXPECT_EQ(rows[1].Get("psw"), "");
}

TEST_F(KavDbTool, MissingDataDirectoryAndServiceAreReported) {
  Outcome dump =
      Kavdb("dump --data-dir " + (root_ / "nowhere").string() + " --service x SYSDB dbuser");
  EXPECT_EQ(dump.exit, 1);
  EXPECT_NE(dump.err.find("does not exist"), std::string::npos) << dump.err;
  Outcome noConnection = Kavdb("adduser someone", "pw\n");
  EXPECT_EQ(noConnection.exit, 1);
  EXPECT_NE(noConnection.err.find("not in the registry"), std::string::npos) << noConnection.err;
  Outcome usage = Kavdb("demo --bogus");
  EXPECT_EQ(usage.exit, 2);
}

TEST_F(KavDbTool, ConnectionToADirectoryTooLongForTheClientIsRefused) {
  // Another data directory than the programs' default, with a path past 31 bytes: its "Server"
  // would read back empty, and the programs would open "svc" in the default directory instead.
  const fs::path far = root_ / "another-data-directory";
  const std::string farArg = "--data-dir " + far.string();
  ASSERT_EQ(Kavdb("create " + farArg + " --service svc").exit, 0);
  ASSERT_EQ(Kavdb("adduser " + farArg + " --service svc anna", "titok\n").exit, 0);
  Registry reg;
  const std::string key = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\";
  Outcome refused = Kavdb("connection " + farArg + " --service svc FAR");
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.err.find("a connection carries at most 31"), std::string::npos) << refused.err;
  EXPECT_FALSE(reg.KeyExists(key + "FAR"));
  Outcome demo =
      Kavdb("demo " + farArg + " --service demo --certificates 5 --password-stdin", "titok\n");
  EXPECT_EQ(demo.exit, 1);
  EXPECT_FALSE(fs::exists(far / "demo.kdb")) << "refused before anything is built";

  // A short path to the same directory is carried, and the login opens that service.
  const fs::path near = "/tmp/kavdb-near." + std::to_string(getpid());
  fs::remove(near);
  fs::create_directory_symlink(far, near);
  Outcome written = Kavdb("connection --data-dir " + near.string() + " --service svc NEAR");
  EXPECT_EQ(written.exit, 0) << written.err;
  RegValue server;
  ASSERT_EQ(reg.QueryValue(key + "NEAR", "Server", server), kRegOk);
  EXPECT_EQ(server.AsText(), near.string());
  TKaLogin login;
  EXPECT_TRUE(login.Login("NEAR", "anna", "titok", false, ""));
  fs::remove(near);
}

TEST_F(KavDbTool, DamagedRegistryIsNamedWithItsLineAndNeverRewritten) {
  ASSERT_EQ(Kavdb("demo " + DataArg() + " --certificates 20 --password-stdin", "titok\n").exit, 0);
  const std::string damaged = ReadAll(registry_) + "\"Broken\"=what\n";
  const size_t brokenLine = static_cast<size_t>(std::count(damaged.begin(), damaged.end(), '\n'));
  std::ofstream(registry_, std::ios::binary | std::ios::trunc) << damaged;
  const std::string where = registry_.string() + ":" + std::to_string(brokenLine) + ":";
  // The last builds a new service with a generated password: it must stop before building.
  for (const char* args :
       {"adduser someone", "dump SYSDB dbuser", "demo --password-stdin", "demo --service fresh"}) {
    SCOPED_TRACE(args);
    Outcome r = Kavdb(std::string(args) + " " + DataArg(), "pw\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(registry_), damaged);
  }
  EXPECT_EQ(FilesIn(data_), std::vector<std::string>{"vimorka.kdb"});
}

TEST_F(KavDbTool, ForeignOrDamagedServiceFileIsNamedAndLeftAlone) {
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  const std::string service = ReadAll(data_ / "vimorka.kdb");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"text", "hello\n"},
      {"cut database", service.substr(0, 3000)},
      {"zeros", std::string(8192, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(data_ / "other.kdb", std::ios::binary | std::ios::trunc) << c.bytes;
    for (const char* args : {"dump --service other SYSDB dbuser", "adduser --service other ANNA"}) {
      Outcome r = Kavdb(std::string(args) + " " + DataArg(), "pw\n");
      EXPECT_EQ(r.exit, 1) << args;
      EXPECT_NE(r.err.find("no database of this library or is damaged"), std::string::npos)
          << args << ": " << r.err;
    }
    EXPECT_EQ(ReadAll(data_ / "other.kdb"), c.bytes);
  }
}

// The first program to open a service makes the -wal and -shm beside its file; the check too. With
// no room for them, or in a directory kavdb may not write, a sound service is never called
// damaged: each command says why it cannot open it (no room in the words of status 10006, as every
// program names it), every time, the file keeps every byte, and once the cause is gone the check
// passes.
TEST_F(KavDbTool, SoundServiceThatCannotBeOpenedIsNotCalledDamaged) {
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  const fs::path file = data_ / "vimorka.kdb";
  const std::string sound = ReadAll(file);
  const std::string svc = "--service vimorka " + DataArg();
  // Root writes any directory: kavdb then runs as nobody, who does not own it.
  const std::string otherUser =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  struct Case {
    const char* name;
    std::string runAs;
    bool lockDirectory;
    const char* dumpWords;
    const char* adduserWords;
    const char* checkWords;
  };
  const std::string noRoom = "could not be checked (" + StatusText(KAVDB_WRITE_ERROR) + ")";
  const Case cases[] = {
      // Files may not grow past 16 KiB (half a log index), as on a full disk; the shell ignores
      // the signal for kavdb.
      {"no room", "trap '' XFSZ; ulimit -f 16; ", false,
       "status 10006: ", "could not be checked (status 10006: ", noRoom.c_str()},
      {"a directory it may not write", otherUser, true, "status 10058: ",
       "read-only for this user; nothing was written", "cannot be checked without writing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::pair<std::string, const char*> commands[] = {
        {"dump " + svc + " SYSDB dbuser", c.dumpWords},
        {"adduser " + svc + " anna", c.adduserWords},
        {"check " + svc, c.checkWords}};
    for (const auto& [command, words] : commands) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        if (c.lockDirectory) {
          fs::permissions(file, fs::perms(0666));
          fs::permissions(data_, fs::perms(0555));
        }
        runAs_ = c.runAs;
        const Outcome r = Kavdb(command, "Jelszo1\n");
        runAs_.clear();
        fs::permissions(data_, fs::perms(0755));
        fs::permissions(file, fs::perms(0644));
        EXPECT_EQ(r.exit, 1) << command;
        EXPECT_NE(r.err.find(words), std::string::npos) << command << ": " << r.err;
        EXPECT_EQ(r.err.find("damaged"), std::string::npos) << command << ": " << r.err;
        EXPECT_TRUE(ReadAll(file) == sound) << "the service file was written";
        // A failed first reader may leave an empty log and a log index; with them there, the
        // next case's reader would need neither room nor a writable directory.
        EXPECT_EQ(ReadAll(data_ / "vimorka.kdb-wal"), "");
        fs::remove(data_ / "vimorka.kdb-wal");
        fs::remove(data_ / "vimorka.kdb-shm");
      }
    }
  }
  const Outcome check = Kavdb("check " + svc);
  EXPECT_EQ(check.exit, 0) << check.err;
  EXPECT_NE(check.out.find("passes its check"), std::string::npos) << check.out;
}

// A log index that SQLite made while the file was read-only stays so once the file is writable
// again, and programs that may write the file cannot write through it. When it is another user's,
// no program of this user can widen it: the check names it, with its mode and owner, and changes
// nothing.
TEST_F(KavDbTool, CheckNamesALogIndexNarrowerThanTheFile) {
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  const fs::path file = data_ / "vimorka.kdb", shm = data_ / "vimorka.kdb-shm";
  SqlLeftUnclosed(file, {"SELECT count(*) FROM kav_meta"});  // leaves the -wal and -shm
  if (HasFatalFailure()) return;
  fs::permissions(shm, fs::perms(0444));
  const uid_t owner = geteuid() == 0 ? 65534 : geteuid();
  ASSERT_EQ(chown(shm.c_str(), owner, static_cast<gid_t>(-1)), 0);
  const std::map<std::string, std::string> before = Snapshot();
  const Outcome r = Kavdb("check --service vimorka " + DataArg());
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find(shm.string() + " (mode 0444, owner uid " + std::to_string(owner) + ")"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("narrower than the file (mode 0644)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(StatusText(KAVDB_WRITE_ERROR)), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Snapshot() == before) << "the check wrote";
  EXPECT_EQ(fs::status(shm).permissions(), fs::perms(0444));
}

// A page the check cannot read (a failing disk) is no fault of the file: the check says it could
// not check, and passes once the page reads again.
TEST_F(KavDbTool, CheckThatCannotReadAPageDoesNotCallTheServiceDamaged) {
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  const std::string file = (data_ / "vimorka.kdb").string();
  kavtest::PageAt leaf;
  kavtest::FindFirstLeaf(file, "t19\\_DBUSER", leaf);
  if (HasFatalFailure()) return;
  kavtest::FailingPage disk(file, leaf);
  disk.Arm(true);
  try {
    const ServiceFileCheck result = CheckServiceFile(file);
    ADD_FAILURE() << "checked: " << testing::PrintToString(result.faults);
  } catch (const DbToolError& e) {
    EXPECT_EQ(e.Code(), KAVDB_READ_ERROR);
    EXPECT_NE(std::string(e.what()).find("could not be checked: disk I/O error"), std::string::npos)
        << e.what();
  }
  disk.Arm(false);
  const ServiceFileCheck result = CheckServiceFile(file);
  EXPECT_TRUE(result.faults.empty()) << testing::PrintToString(result.faults);
  EXPECT_TRUE(result.holdsService);
}

TEST_F(KavDbTool, FailedBuildLeavesNoFileAndKeepsTheOldService) {
  std::vector<TablespaceSchema> schemas =
      LoadSchemaDir(std::string(std::getenv("KAV_SOURCE_DIR")) + "/schema");
  auto failing = [](ServiceTables& t) {
    RecordImage r = t.NewRow("ZKKNAPLO", "szolg_hasz");
    r.Set("szh_id", "1");
    t.Append("ZKKNAPLO", "szolg_hasz", r);
    t.Append("ZKKNAPLO", "szolg_hasz", r);  // a duplicate unique key
  };
  EXPECT_THROW(BuildService(data_.string(), "svc", schemas, false, failing), DbToolError);
  EXPECT_TRUE(FilesIn(data_).empty());

  BuildService(data_.string(), "svc", schemas, false, nullptr);
  std::string before = ReadAll(data_ / "svc.kdb");
  EXPECT_THROW(BuildService(data_.string(), "svc", schemas, false, nullptr), DbToolError);
  EXPECT_THROW(BuildService(data_.string(), "svc", schemas, true, failing), DbToolError);
  EXPECT_EQ(FilesIn(data_), std::vector<std::string>{"svc.kdb"});
  EXPECT_EQ(ReadAll(data_ / "svc.kdb"), before);
}

// A link planted at the name of this build's description directory: the build fails, the link
// stays, and nothing is written or made where it points. A directory a killed build of the same
// process id left is taken over.
TEST_F(KavDbTool, PlantedLinkAtTheBuildsDescriptionsIsNeverFollowed) {
  std::vector<TablespaceSchema> schemas =
      LoadSchemaDir(std::string(std::getenv("KAV_SOURCE_DIR")) + "/schema");
  const fs::path dbd = data_ / ("kavdb-new" + std::to_string(getpid()) + ".dbd");
  const fs::path elsewhere = kavtest::FreshTestDir("kavdb-victim.");
  fs::create_directories(data_);
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a directory");
    fs::remove_all(elsewhere);
    if (!dangling) {
      fs::create_directories(elsewhere);
      std::ofstream(elsewhere / "SYSDB.dbd") << "keep";
    }
    fs::remove(dbd);
    fs::create_directory_symlink(elsewhere, dbd);
    EXPECT_THROW(BuildService(data_.string(), "svc", schemas, false, nullptr), DbToolError);
    EXPECT_TRUE(fs::is_symlink(dbd));
    EXPECT_FALSE(fs::exists(data_ / "svc.kdb"));
    if (dangling) {
      EXPECT_FALSE(fs::exists(elsewhere));
    } else {
      EXPECT_EQ(ReadAll(elsewhere / "SYSDB.dbd"), "keep");
      EXPECT_EQ(FilesIn(elsewhere), std::vector<std::string>{"SYSDB.dbd"});
    }
  }
  fs::remove(dbd);
  fs::create_directories(dbd);
  std::ofstream(dbd / "SYSDB.dbd") << "half";
  BuildService(data_.string(), "svc", schemas, false, nullptr);
  EXPECT_EQ(FilesIn(data_), std::vector<std::string>{"svc.kdb"});
}

TEST_F(KavDbTool, LeftoversOfAKilledBuildAreRemoved) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  std::string stale = "kavdb-new" + std::to_string(gone);
  fs::create_directories(data_ / (stale + ".dbd"));
  std::ofstream(data_ / (stale + ".dbd") / "SYSDB.dbd") << "x";
  for (const char* suffix : {".kdb", ".kdb-wal", ".kdb-shm"})
    std::ofstream(data_ / (stale + suffix)) << "x";
  std::ofstream(data_ / "kavdb-newabc.kdb") << "x";
  std::ofstream(data_ / "kavdb-new1.kdb") << "x";  // process 1 runs: its build is left alone

  std::vector<TablespaceSchema> schemas =
      LoadSchemaDir(std::string(std::getenv("KAV_SOURCE_DIR")) + "/schema");
  BuildService(data_.string(), "svc", schemas, false, nullptr);
  EXPECT_EQ(FilesIn(data_),
            (std::vector<std::string>{"kavdb-new1.kdb", "kavdb-newabc.kdb", "svc.kdb"}));
}

TEST_F(KavDbTool, ServiceNamesAreCheckedUpFrontAndLeaveNothing) {
  const std::string longest(31, 's');
  Outcome made = Kavdb("create " + DataArg() + " --service " + longest);
  ASSERT_EQ(made.exit, 0) << made.err;
  EXPECT_EQ(FilesIn(data_), std::vector<std::string>{longest + ".kdb"});
  fs::remove_all(data_);

  for (const std::string& name : {std::string(32, 's'), std::string(".."), std::string(".hidden"),
                                  std::string("a/b"), std::string("x y")}) {
    SCOPED_TRACE(name);
    for (const char* command : {"create", "demo --password-stdin", "dump", "adduser"}) {
      std::string args = std::string(command) + " " + DataArg() + " --service '" + name + "'";
      if (std::string(command) == "dump") args += " SYSDB dbuser";
      if (std::string(command) == "adduser") args += " anna";
      Outcome r = Kavdb(args, "pw\n");
      EXPECT_EQ(r.exit, 1) << command;
      EXPECT_NE(r.err.find("bad service name"), std::string::npos) << command << ": " << r.err;
      EXPECT_EQ(r.err.find("status"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(data_)) << command;
    }
  }
}

// A damaged table is neither written nor dumped, and the file stays as it was; damage in a table
// a command does not touch is left to the whole-file check.
TEST_F(KavDbTool, DamagedTableIsNeitherWrittenNorHalfDumped) {
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  const fs::path file = data_ / "vimorka.kdb";
  const std::string svc = "--service vimorka " + DataArg();
  kavtest::ZeroFirstLeaf(file.string(), "x19\\_DBUSER\\_%");  // an index of the table
  const std::string damaged = ReadAll(file);
  Outcome added = Kavdb("adduser " + svc + " kiss", "Jelszo1\n");
  EXPECT_EQ(added.exit, 1);
  EXPECT_NE(added.err.find("damaged"), std::string::npos) << added.err;
  EXPECT_NE(added.err.find("nothing was done"), std::string::npos) << added.err;
  Outcome dump = Kavdb("dump " + svc + " SYSDB dbuser");
  EXPECT_EQ(dump.exit, 1);
  EXPECT_EQ(dump.out, "");
  EXPECT_NE(dump.err.find("DBUSER"), std::string::npos) << dump.err;
  EXPECT_TRUE(ReadAll(file) == damaged);
  EXPECT_EQ(FilesIn(data_), std::vector<std::string>{"vimorka.kdb"});

  fs::remove_all(data_);
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  kavtest::ZeroFirstLeaf(file.string(), "x20\\_%");
  Outcome check = Kavdb("check " + svc);
  EXPECT_EQ(check.exit, 1);
  EXPECT_NE(check.err.find("damaged"), std::string::npos) << check.err;
  EXPECT_EQ(Kavdb("adduser " + svc + " kiss", "Jelszo1\n").exit, 0);
  dump = Kavdb("dump " + svc + " SYSDB dbuser");
  EXPECT_EQ(dump.exit, 0) << dump.err;
  EXPECT_NE(dump.out.find("KISS"), std::string::npos) << dump.out;
}

// A sound service passes the whole-file check.
TEST_F(KavDbTool, CheckPassesASoundService) {
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  Outcome r = Kavdb("check --service vimorka " + DataArg());
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("passes its check"), std::string::npos) << r.out;
}

// The statements that leave a stale entry in the unique index of user names: the index hidden
// from SQLite while the rows of its table are deleted, then put back. Run on one connection each.
std::vector<std::string> StaleUserNameEntry(const fs::path& file) {
  const std::string index = "x19_DBUSER_NAME";
  std::string root, create;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage, quote(sql) FROM sqlite_schema WHERE name=?1",
                               -1, &s, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(s, 1, index.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) == SQLITE_ROW) {
    root = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    create = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  EXPECT_FALSE(root.empty()) << "no index " << index;
  return {"PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE name='" + index + "'",
          "DELETE FROM \"t19_DBUSER\"",
          "PRAGMA writable_schema=ON; INSERT INTO sqlite_schema VALUES('index', '" + index +
              "', 't19_DBUSER', " + root + ", " + create + ")"};
}

// A stale entry left in a unique index (the index hidden from SQLite while a row of its table was
// deleted, then put back) passes the quick check, which leaves indexes out, but not the full one:
// kavdb check fails with the check's own words. The entry would refuse a key no row holds.
TEST_F(KavDbTool, CheckFindsAStaleEntryInAUniqueIndex) {
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  const std::string svc = "--service vimorka " + DataArg();
  ASSERT_EQ(Kavdb("adduser " + svc + " anna", "Jelszo1\n").exit, 0);
  const fs::path file = data_ / "vimorka.kdb";
  for (const std::string& sql : StaleUserNameEntry(file)) Sql(file, sql);

  Outcome check = Kavdb("check " + svc);
  EXPECT_EQ(check.exit, 1);
  EXPECT_EQ(check.out, "");
  EXPECT_NE(check.err.find("is damaged"), std::string::npos) << check.err;
  EXPECT_NE(check.err.find("\n  wrong # of entries in index x19_DBUSER_NAME\n"), std::string::npos)
      << check.err;
  EXPECT_EQ(Kavdb("adduser " + svc + " anna", "Jelszo1\n").exit, 1);
}

// kavdb check reads a service as its log makes it and writes into neither, damaged or not: the
// file, its -wal and its -journal keep every byte and stay (only a -shm may be made or rebuilt),
// and where SQLite cannot read without writing, the check says so and fails.
TEST_F(KavDbTool, CheckReadsTheLogAndWritesNothing) {
  const fs::path file = data_ / "vimorka.kdb";
  const fs::path log = data_ / "vimorka.kdb-wal";
  const std::vector<std::string> commits = {"INSERT INTO kav_meta VALUES('note1', 'a')",
                                            "INSERT INTO kav_meta VALUES('note2', 'b')",
                                            "INSERT INTO kav_meta VALUES('note3', 'c')"};
  auto leaveCommits = [&] {
    SqlLeftUnclosed(file, commits);
    ASSERT_GT(fs::file_size(log), 0u) << "no commits in the log";
  };
  struct Case {
    const char* name;
    std::function<void()> leave;  // leaves the service as the case finds it
    int exit;
    const char* words;  // in what kavdb prints
  };
  const Case cases[] = {
      {"sound, three commits in the log of a killed writer", leaveCommits, 0, "passes its check"},
      {"sound, copied with its log but not its -shm",
       [&] {
         leaveCommits();
         fs::remove(data_ / "vimorka.kdb-shm");
       },
       0, "passes its check"},
      {"a zeroed table page, three commits in the log",
       [&] {
         kavtest::ZeroFirstLeaf(file.string(), "t19\\_DBUSER");
         leaveCommits();
       },
       1, "is damaged"},
      // Only the log shows the damage: a check that skipped it would pass the file.
      {"a stale index entry only in the log",
       [&] {
         ASSERT_EQ(Kavdb("adduser --service vimorka " + DataArg() + " anna", "Jelszo1\n").exit, 0);
         SqlLeftUnclosed(file, StaleUserNameEntry(file));
         ASSERT_GT(fs::file_size(log), 0u) << "no commits in the log";
       },
       1, "\n  wrong # of entries in index x19_DBUSER_NAME\n"},
      {"random bytes as the log",
       [&] {
         std::mt19937 random(7);
         std::string bytes(20000, '\0');
         for (char& b : bytes) b = static_cast<char>(random());
         std::ofstream(log, std::ios::binary) << bytes;
       },
       0, "passes its check"},
      {"an empty file beside its log",
       [&] {
         leaveCommits();
         fs::resize_file(file, 0);
       },
       1, "cannot be checked without writing: the file is empty"},
      {"an unfinished transaction in a -journal",
       [&] {
         SqlLeftUnclosed(file, {"PRAGMA journal_mode=DELETE; PRAGMA cache_size=10; BEGIN;"
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                                "WHERE i<1000) INSERT INTO kav_blob(data) "
                                "SELECT randomblob(1000) FROM n"});
         ASSERT_TRUE(fs::exists(data_ / "vimorka.kdb-journal"));
       },
       1, "cannot be checked without writing: an unfinished transaction"},
      {"a -wal but no -shm in a directory this user cannot write",
       [&] {
         leaveCommits();
         fs::remove(data_ / "vimorka.kdb-shm");
         // Root writes any directory: kavdb runs as nobody, who does not own it.
         if (geteuid() == 0)
           runAs_ = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
         else
           fs::permissions(data_, fs::perms::owner_write, fs::perm_options::remove);
       },
       1, "cannot be checked without writing: it is read through its -wal and -shm"},
      {"a sound database of another program",
       [&] {
         fs::remove(file);
         Sql(file, "CREATE TABLE t(a); INSERT INTO t VALUES(1)");
       },
       1, "holds no service of this library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);
    ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
    c.leave();
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> before = Snapshot();
    Outcome r = Kavdb("check --service vimorka " + DataArg());
    runAs_.clear();
    fs::permissions(data_, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.exit, c.exit) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.words), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(Snapshot() == before) << "the check changed, made or deleted a file";
  }
}

// Damage that leaves a sound database file: each failure says what it means, and a dump prints
// nothing before it.
TEST_F(KavDbTool, DamagedServiceContentIsExplainedInWords) {
  struct Case {
    const char* name;
    std::string sql;  // empty: the service file is a directory
    const char* words;
  };
  const Case cases[] = {
      {"dictionary", "UPDATE kav_tablespace SET dict=x'00' WHERE dbid=20",
       "dictionary is malformed"},
      {"tablespace", "DELETE FROM kav_tablespace WHERE dbid=20",
       "holds no tablespace of that name"},
      {"directory", "", "is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);
    ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
    if (c.sql.empty()) {
      fs::remove(data_ / "vimorka.kdb");
      fs::create_directory(data_ / "vimorka.kdb");
    } else {
      Sql(data_ / "vimorka.kdb", c.sql);
    }
    for (const char* args :
         {"dump --service vimorka ZKKNAPLO szolg_hasz", "adduser --service vimorka anna"}) {
      Outcome r = Kavdb(std::string(args) + " " + DataArg(), "pw\n");
      EXPECT_EQ(r.exit, 1) << args;
      EXPECT_EQ(r.out, "") << args;
      EXPECT_NE(r.err.find(c.words), std::string::npos) << args << ": " << r.err;
    }
  }
}

TEST_F(KavDbTool, UsersTheLoginCannotTakeAreRefused) {
  ASSERT_EQ(Kavdb("demo " + DataArg() + " --certificates 5 --password-stdin", "titok\n").exit, 0);
  std::string svc = "--service vimorka " + DataArg();
  struct Case {
    std::string name, password;
    const char* words;
  };
  const Case cases[] = {
      {std::string(16, 'n'), "pw", "1 to 15 characters"},
      {"anna", std::string(16, 'p'), "at most 15 characters"},
      {"\xCE\xA9mega", "pw", "code page 1250 cannot hold"},  // a Greek capital omega
      {"\xE2\x82\xACuro", "pw", ""},                         // the euro sign is in the code page
      {"anna", "\xCE\xA9", "code page 1250 cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = Kavdb("adduser " + svc + " '" + c.name + "'", c.password + "\n");
    EXPECT_EQ(r.exit, *c.words ? 1 : 0) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
  }
  const std::string name(15, 'n'), password(15, 'p');
  Outcome longest = Kavdb("adduser " + svc + " " + name, password + "\n");
  ASSERT_EQ(longest.exit, 0) << longest.err;
  {
    DbSession session(data_.string(), "vimorka");
    ServiceTables t(session);
    std::vector<std::string> names;
    for (const auto& [user, id] : ListUsers(t)) names.push_back(user);
    EXPECT_EQ(names,
              (std::vector<std::string>{"LEKERDEZO", "DEMO", "\x80URO", std::string(15, 'N')}));
  }
  TKaLogin login;
  EXPECT_TRUE(login.Login("vimorka", name, password, false, ""));
}

TEST_F(KavDbTool, ControlCharactersFromOutsideArePrintedEscaped) {
  Outcome dir =
      Kavdb("dump --data-dir '" + (root_ / "a\x1b[2Jb").string() + "' --service x SYSDB dbuser");
  EXPECT_EQ(dir.exit, 1);
  EXPECT_NE(dir.err.find("a\\x1B[2Jb"), std::string::npos) << dir.err;
  EXPECT_EQ(dir.err.find('\x1b'), std::string::npos);

  Registry reg;
  const std::string key = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\VIMORKA";
  ASSERT_EQ(reg.SetValue(key, "Service", RegValue::Text("vi\x1b]0;x\x07")), kRegOk);
  Outcome value = Kavdb("dump SYSDB dbuser");
  EXPECT_EQ(value.exit, 1);
  EXPECT_NE(value.err.find("vi\\x1B]0;x\\x07"), std::string::npos) << value.err;
  for (char c : {'\x1b', '\x07'}) EXPECT_EQ(value.err.find(c), std::string::npos);

  EXPECT_EQ(EscapeControls("tab\there \xC2\x85 \xFF \xC3\xA9"),
            "tab\\x09here \\xC2\\x85 \\xFF \xC3\xA9");
}

// A service this user may not write: refused before it is opened, so no journal files stay.
TEST_F(KavDbTool, ReadOnlyServiceIsRefusedAndLeavesNoFiles) {
  ASSERT_EQ(Kavdb("create " + DataArg()).exit, 0);
  const fs::path file = data_ / "vimorka.kdb";
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (geteuid() == 0) {
    // Root writes any file: run as nobody, owner of the directory but not of the file.
    ASSERT_EQ(chown(data_.c_str(), 65534, 65534), 0);
    runAs_ = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  Outcome r = Kavdb("adduser --service vimorka " + DataArg() + " kiss", "Jelszo1\n");
  runAs_.clear();
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
  EXPECT_EQ(FilesIn(data_), std::vector<std::string>{"vimorka.kdb"});
}

TEST_F(KavDbTool, PasswordOnTheCommandLineIsWarnedAgainst) {
  Outcome help = Kavdb("help");
  EXPECT_EQ(help.out.find("[--password P]"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--password-stdin"), std::string::npos);
  Outcome r = Kavdb("demo " + DataArg() + " --certificates 5 --password titok");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.err.find("warning: --password"), std::string::npos) << r.err;
}

// A typed password is read straight from the descriptor, one line only, and wiped in place.
TEST(KavDbConsole, PasswordIsReadOneLineAtATimeAndWiped) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  const std::string typed = "titok\r\nmasik\n" + std::string(Secret::kRoom, 'x') + "\n";
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  close(fds[1]);
  std::string error;
  Secret first, second, tooLong, none;
  EXPECT_TRUE(ReadPassword("", false, first, error));
  EXPECT_EQ(first.Text(), "titok");
  EXPECT_TRUE(ReadPassword("", false, second, error))
      << "the first read left the next line in the pipe";
  EXPECT_EQ(second.Text(), "masik");
  EXPECT_FALSE(ReadPassword("", false, tooLong, error));
  EXPECT_EQ(error, "the password is too long");
  EXPECT_FALSE(ReadPassword("", false, none, error));
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(fds[0]);

  const char* bytes = first.Text().data();
  const size_t room = first.Text().capacity();
  first.Wipe();
  ASSERT_EQ(first.Text().data(), bytes) << "wiped where it lay";
  EXPECT_EQ(std::count(bytes, bytes + room, '\0'), static_cast<std::ptrdiff_t>(room));
}

}  // namespace
}  // namespace kav
