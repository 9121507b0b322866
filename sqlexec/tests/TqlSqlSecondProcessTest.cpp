// What a second process sees of a TqlSql script while the script runs: through the kavdb tool's
// dump never the rows of its open transaction, and the administration statements' commits; in
// the program's memory no password of a user it created.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "DbText.h"
#include "TqlSqlAdminFixture.h"

namespace {

using tqlsqltest::Outcome;
using tqlsqltest::TqlSqlAdminProgram;

// The table every test writes: a unique text key and a name.
constexpr char kTypes[] = "partnertipus";

// A row "key\tname" of the dump.
bool HasRow(const std::string& dump, const std::string& key) {
  return dump.find("\n" + key + "\t") != std::string::npos;
}

std::string Insert(const std::string& key) {
  return "INSERT INTO partnertipus (pat_id, pat_nev) VALUES ('" + key + "', 'teszt');\n";
}

// Statements that each print a line and change nothing: enough of them to fill a pipe.
std::string Filler(int statements) {
  std::string text;
  for (int i = 0; i < statements; ++i) text += "xyzzy;\n";
  return text;
}

class TqlSqlSecondProcess : public TqlSqlAdminProgram {
 protected:
  // Starts TqlSql on the script with its output into a pipe that is read only on demand: once
  // the pipe is full the program waits in its write, in the middle of its script.
  void Start(const std::string& script) {
    const std::string path = Script(script, "held.sql");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      const std::string program = tqlsqltest::BinDir() + "/TqlSql";
      const std::string login = "scott/tiger@TEST";
      const std::string file = "@" + path;
      execl(program.c_str(), program.c_str(), login.c_str(), file.c_str(), nullptr);
      _exit(121);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  // Reads the program's output until it holds text.
  bool ReadUntil(const std::string& text) {
    char buf[4096];
    while (read_.find(text) == std::string::npos) {
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      read_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // Reads the rest and waits for the program; its exit status.
  int Finish() {
    ReadUntil("\x01never printed");
    close(out_);
    out_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    TqlSqlAdminProgram::TearDown();
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string read_;
};

TEST_F(TqlSqlSecondProcess, NeverSeesTheRowsOfAnOpenTransaction) {
  MakeService();
  // Held in the middle of its transaction: the insert is done, the COMMIT not yet (the filler's
  // output cannot all be written while nobody reads it).
  Start(Insert("NYITOTT") + Filler(20000) + "COMMIT;\n");
  ASSERT_TRUE(ReadUntil("1 record inserted.\n")) << read_;
  EXPECT_FALSE(HasRow(Dump("ZKKALAP", kTypes), "NYITOTT"));
  EXPECT_EQ(Finish(), 0);
  EXPECT_NE(read_.find("Transaction commited."), std::string::npos);
  EXPECT_TRUE(HasRow(Dump("ZKKALAP", kTypes), "NYITOTT"));
}

TEST_F(TqlSqlSecondProcess, AdministrationStatementsCommitAndCloseTheTransaction) {
  MakeService();
  // Each statement commits the rows before it; the ROLLBACK after it has nothing left to abort
  // and says nothing.
  const std::vector<std::string> statements = {"CREATE SEQUENCE s;",
                                               "ALTER SEQUENCE s CACHE 5;",
                                               "DROP SEQUENCE s;",
                                               "CREATE USER kiss IDENTIFIED BY jelszo;",
                                               "DROP USER kiss;",
                                               "CREATE ROLE r;",
                                               "DROP ROLE r;",
                                               "GRANT CREATE SESSION TO scott;",
                                               "REVOKE CREATE SESSION FROM scott;"};
  std::string script;
  for (size_t i = 0; i < statements.size(); ++i)
    script += Insert("K" + std::to_string(i)) + statements[i] + "\nROLLBACK;\n";
  const Outcome r = RunScript(script);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Transaction aborted."), std::string::npos) << r.out;
  const std::string dump = Dump("ZKKALAP", kTypes);
  for (size_t i = 0; i < statements.size(); ++i)
    EXPECT_TRUE(HasRow(dump, "K" + std::to_string(i))) << statements[i];
}

// How often each text stands in the writable memory of a process (its heap, stack and other
// data; regions too large to read are passed over); -1 when that memory cannot be read.
int CountInMemory(pid_t pid, const std::vector<std::string>& texts) {
  constexpr uint64_t kLargest = uint64_t{256} << 20;  // a sanitizer's shadow is far larger
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  if (!maps || mem < 0) return -1;
  int found = 0;
  std::string line;
  std::vector<char> bytes;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.size() < 2 || perms[1] != 'w') continue;
    const uint64_t from = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const uint64_t to = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (to - from > kLargest) continue;
    bytes.resize(to - from);
    const ssize_t got = pread(mem, bytes.data(), bytes.size(), static_cast<off_t>(from));
    if (got <= 0) continue;
    const std::string_view region(bytes.data(), static_cast<size_t>(got));
    for (const std::string& text : texts)
      for (size_t at = region.find(text); at != std::string_view::npos;
           at = region.find(text, at + 1))
        ++found;
  }
  close(mem);
  return found;
}

TEST_F(TqlSqlSecondProcess, ForgetsTheCreatedUsersPasswordsOnceStored) {
  MakeService();
  // A long password lives apart from its token, a short one inside it; the login compares them
  // upper-cased, so that copy must go too.
  const std::string longPassword = "Jelszo7Titok9Hosszu3Szoveg5Negyven1Betu";
  const std::string shortPassword = "Qz7Wx2Kv";
  Start("CREATE USER kiss IDENTIFIED BY " + longPassword + ";\nCREATE USER nagy IDENTIFIED BY '" +
        shortPassword + "' ACCOUNT UNLOCK;\n" + Filler(20000));
  // The first filler statement ran: the user statements are over, and the program holds on in
  // the middle of its script.
  ASSERT_TRUE(ReadUntil("Ismeretlen token: xyzzy\n")) << read_;
  EXPECT_NE(read_.find("User KISS created succesfuly!\nUser NAGY created succesfuly!\n"),
            std::string::npos)
      << read_;
  // A freed block loses its first bytes to the allocator: its tail tells of it all the same.
  const std::string tail = longPassword.substr(longPassword.size() - 20);
  const int found =
      CountInMemory(pid_, {tail, DbUpper(tail), shortPassword, DbUpper(shortPassword)});
  if (found < 0) GTEST_SKIP() << "the program's memory cannot be read here";
  EXPECT_EQ(found, 0);
  EXPECT_EQ(Finish(), 0);
  // Stored as hashes, and they log in.
  const std::string users = Dump("SYSDB", "dbuser");
  EXPECT_EQ(std::count(users.begin(), users.end(), '\n'), 4) << users;  // header, SCOTT, two
  EXPECT_EQ(RunScriptAs("kiss/" + longPassword + "@TEST", "commit;\n").status, 0);
  EXPECT_EQ(RunScriptAs("nagy/" + shortPassword + "@TEST", "commit;\n").status, 0);
}

}  // namespace
