// The program's command line, script files and console output.
#include <cstdlib>
#include <string>
#include <vector>

#include "DbDescMap.h"
#include "KaConn.h"
#include "Registry.h"
#include "TqlSqlProgramFixture.h"
#include "TqlTable.h"

namespace {

using namespace tqlsqltest;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const char* const kUsage =
    "Használat módja:\n"
    "tqlsql user/password@connection @file ahol\n"
    "   user:      az adatbázisba bejelentkező felhasználó\n"
    "   password:  felhasználó jelszava\n"
    "   conection: adatbázis neve\n"
    "   file:      feldolgozandó sql fájl.\n";

TEST_F(TqlSqlProgram, UsageAndParameterErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{}, kUsage, 1},
      {{"-?"}, kUsage, 1},
      {{"/?"}, kUsage, 1},
      {{"scott/tiger@TEST"}, kUsage, 1},
      // "/?" with a second argument is an ordinary command line.
      {{"/?", "x.sql"}, "Bad connection param!", 3},
      {{"/", "x.sql"}, "Bad  username param!", 3},
      {{"", "x.sql"}, "Bad  username param!", 3},
      {{"scott/tiger", "x.sql"}, "Bad connection param!", 3},
      {{"scott/@TEST", "x.sql"}, "Bad connection param!", 3},
  };
  for (const auto& c : cases) {
    const Outcome r = TqlSql(c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
  }
}

TEST_F(TqlSqlProgram, LoginAndScriptFileErrors) {
  MakeService();
  const std::string script = Script("x;");
  const std::string empty = Script("", "empty.sql");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {"wrong password", {"scott/lion@TEST", script}, "Cannot create connection", 10014 & 255},
      {"unknown user", {"nobody/tiger@TEST", script}, "Cannot create connection", 10014 & 255},
      {"no such connection", {"scott/tiger@NOPE", script}, "Kód: 10039", 10039 & 255},
      // The login happens first, then the file name is missing.
      {"no file name", {"scott/tiger@TEST", "@"}, "Bad  filename param!", 3},
      {"missing file",
       {"scott/tiger@TEST", script + ".none"},
       "\nKód: 10011\nÜzenet: ",
       10011 & 255},
      {"empty file", {"scott/tiger@TEST", "@" + empty}, "\nKód: 10011\nÜzenet: ", 10011 & 255},
  };
  for (const auto& c : cases) {
    const Outcome r = TqlSql(c.args);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.what << ": " << r.out;
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out;
  }
  // The password is never printed.
  EXPECT_EQ(TqlSql({"scott/lion@TEST", script}).out.find("lion"), std::string::npos);
}

TEST_F(TqlSqlProgram, ScriptRunsStatementByStatement) {
  MakeService();
  // Every statement's result text is printed on its own line, a failing one's too; "%" is
  // printed as it stands; text after the last ";" does not run; COMMIT without a transaction
  // prints an empty line.
  const Outcome r = RunScript("-- load\nx%i%s;\nupdate t SET a = 1;\n;\ncommit;\nrollback x");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "Ismeretlen token: x%i%s\n"
            "Tábla nem elérhető!\n (t)\n"
            "\n"
            "\n");
}

TEST_F(TqlSqlProgram, FindsTheClientLibraryBesideItself) {
  MakeService();
  const Outcome r =
      RunProgram(root_, "TqlSql", {"scott/tiger@TEST", "@" + Script("x;")}, "", false);
  EXPECT_EQ(r.out, "Ismeretlen token: x\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(TqlSqlProgram, ScriptFileEncodingsAndLineEnds) {
  MakeService();
  const std::string expected = "Ismeretlen token: árvíztűrő\nIsmeretlen token: tükörfúrógép\n";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8, LF", "árvíztűrő;\n-- megjegyzés\ntükörfúrógép;\n"},
      {"UTF-8, CR LF", "árvíztűrő;\r\n-- megjegyzés\r\ntükörfúrógép;\r\n"},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF"
       "árvíztűrő;\ntükörfúrógép;\n"},
      {"code page 1250, CR LF",
       "\xE1rv\xEDzt\xFBr\xF5;\r\n-- megjegyz\xE9s\r\nt\xFCk\xF6rf\xFAr\xF3g\xE9p;\r\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = RunScript(c.bytes);
    EXPECT_EQ(r.out, expected) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
  // The file name works with and without its "@".
  EXPECT_EQ(TqlSql({"scott/tiger@TEST", Script("árvíztűrő;tükörfúrógép;")}).out, expected);
}

TEST_F(TqlSqlProgram, TokenErrorStopsTheWholeScript) {
  MakeService();
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"keyword run into a word", "x;\nselect starttime from t;", 2018},
      {"keyword at the end", "x;\ncommit", 2018},
      {"empty quoted name", "x;\nselect \"\" from t;", 2019},
      {"unclosed literal", "x;\nupdate t SET a = 'it\\';\n", 2033},
      // The script is read in pieces; the check still sees all of them first.
      {"error far behind good statements", Repeat("x;\n", 100000) + "commit", 2018},
  };
  for (const auto& c : cases) {
    const Outcome r = RunScript(c.bytes);
    // One error block naming the tokenizer, and not a single statement run.
    EXPECT_EQ(r.out.rfind("Modul: TqlSqlParser\nEljárás: \nSor: ", 0), 0u) << c.what << r.out;
    EXPECT_NE(r.out.find("\nKód: " + std::to_string(c.code) + "\nÜzenet: "), std::string::npos)
        << c.what << r.out;
    EXPECT_EQ(r.out.find("Ismeretlen token"), std::string::npos) << c.what;
    EXPECT_EQ(r.status, c.code & 255) << c.what;
  }
}

// The script is read as a stream: a long comment and many statements cost the program no more
// memory than a script of one statement.
TEST_F(TqlSqlProgram, HoldsAboutTheLargestStatementOfAScript) {
  MakeService();
  // Freed blocks are not held back for the sanitizer's checks, so the peak shows what is live.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string before = sanitizer ? sanitizer : "";
  setenv("ASAN_OPTIONS", (before + ":quarantine_size_mb=0").c_str(), 1);
  const Outcome small = RunScript("x;\n");
  const Outcome large = RunScript("/*" + std::string(30'000'000, '*') + "*/\n" +
                                  Repeat(Repeat("x ", 500) + ";\n", 2000));
  setenv("ASAN_OPTIONS", before.c_str(), 1);
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.out, Repeat("Ismeretlen token: x\n", 2000));
  EXPECT_LT(large.peakKb - small.peakKb, 16 * 1024) << small.peakKb << " kB, then " << large.peakKb;
}

TEST_F(TqlSqlProgram, TablespacesThatCannotBeOpenedStopTheScript) {
  MakeService();
  {
    // SYSDB lists no tablespace any more.
    TKaLogin login;
    ASSERT_TRUE(login.Login("TEST", "scott", "tiger", false, ""));
    DbDescription sysdb = login.GetDescMap()[std::string(kSysDbName)];
    TqlTable spaces(&sysdb, "tablespace");
    ASSERT_TRUE(sysdb.TransactionBegin("EMPTY", true));
    spaces.SetIndex("");
    while (spaces.Go(DbDescription::kGoFirst, DbDescription::kStepBeforeFirst))
      ASSERT_TRUE(spaces.Delete(true));
    sysdb.TransactionEnd(true);
  }
  const Outcome r = RunScript("x;");
  EXPECT_EQ(r.out.rfind("Modul: TqlSql\nEljárás: RunScript\nSor: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nKód: 10004\nÜzenet: Adatbázis zárva!"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Ismeretlen token"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 10004 & 255);
}

TEST_F(TqlSqlProgram, KavdbWritesTheConnectionTheLoginReads) {
  MakeService();
  kav::Registry reg;
  const std::string key = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\TEST";
  kav::RegValue v;
  ASSERT_EQ(reg.QueryValue(key, "Service", v), kav::kRegOk);
  EXPECT_EQ(v.AsText(), "svc");
  ASSERT_EQ(reg.QueryValue(key, "Server", v), kav::kRegOk);
  // The data directory is the programs' default here, and too long for a connection to carry:
  // the connection names the default directory.
  ASSERT_GE(data_.string().size(), 32u);
  EXPECT_EQ(v.AsText(), "");
  // A connection to a service that does not exist is refused and not written.
  const Outcome r =
      RunProgram(root_, "kavdb",
                 {"connection", "--data-dir=" + data_.string(), "--service", "nosuch", "other"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_FALSE(reg.KeyExists("HKEY_LOCAL_MACHINE\\software\\kadbclients\\OTHER"));
}

}  // namespace
