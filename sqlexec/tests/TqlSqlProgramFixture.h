// The TqlSql program run as a user runs it: a fresh service per test built with the kavdb tool
// (create, adduser, connection), a script file, and the program's output and exit status.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KavTestDir.h"

namespace tqlsqltest {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  long peakKb = 0;  // the program's largest resident set
};

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string BinDir() {
  const char* bin = std::getenv("KAV_BIN_DIR");
  return bin ? bin : ".";
}

// The program with these arguments exactly (no shell between), the input on its standard input,
// its standard output and error captured together. Without libraryVariable the program finds
// the client library on its own, as an installed one does. beforeExec runs in the child, its
// files already redirected (limits, another user); it may _exit with a status of its own.
inline Outcome RunProgram(const fs::path& dir, const std::string& program,
                          const std::vector<std::string>& args, const std::string& input = "",
                          bool libraryVariable = true,
                          const std::function<void()>& beforeExec = nullptr) {
  const fs::path outFile = dir / "program.out";
  const fs::path inFile = dir / "program.in";
  std::ofstream(inFile, std::ios::binary) << input;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(inFile.c_str(), O_RDONLY);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(120);
    if (!libraryVariable) unsetenv("KAV_DBCLI");
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (beforeExec) beforeExec();
    std::vector<char*> argv;
    const std::string path = BinDir() + "/" + program;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(121);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Outcome r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peakKb = usage.ru_maxrss;
  r.out = ReadAll(outFile);
  return r;
}

// Each test: a registry file and a data directory of its own. The service "svc" with the user
// SCOTT (password tiger) and the connection TEST is built by those tests that log in.
class TqlSqlProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kavtest::FreshTestDir("tqlsql.");
    data_ = root_ / "data";
    fs::create_directories(data_);
    setenv("KAV_REGISTRY", (root_ / "registry.reg").c_str(), 1);
    // The connection carries at most 31 bytes of data directory; a longer one is found here.
    setenv("KAV_DATA_DIR", data_.c_str(), 1);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  // With tablespace definitions, the service holds SYSDB and those tablespaces only.
  void MakeService(const std::string& definitions = "") {
    const std::string dataArg = "--data-dir=" + data_.string();
    std::vector<std::string> create = {"create", dataArg, "--service", "svc"};
    if (!definitions.empty()) {
      const fs::path schema = root_ / "schema";
      fs::create_directories(schema);
      const char* source = std::getenv("KAV_SOURCE_DIR");
      ASSERT_NE(source, nullptr);
      fs::copy_file(fs::path(source) / "schema" / "sysdb.tsd", schema / "sysdb.tsd");
      std::ofstream(schema / "test.tsd", std::ios::binary) << definitions;
      create.push_back("--schema");
      create.push_back(schema.string());
    }
    Outcome r = RunProgram(root_, "kavdb", create);
    ASSERT_EQ(r.status, 0) << r.out;
    r = RunProgram(root_, "kavdb", {"adduser", dataArg, "--service", "svc", "scott"}, "tiger\n");
    ASSERT_EQ(r.status, 0) << r.out;
    r = RunProgram(root_, "kavdb", {"connection", dataArg, "--service", "svc", "test"});
    ASSERT_EQ(r.status, 0) << r.out;
  }

  // Writes the script's bytes as they stand and returns its path.
  std::string Script(const std::string& bytes, const std::string& name = "script.sql") {
    const fs::path p = root_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  Outcome TqlSql(const std::vector<std::string>& args) { return RunProgram(root_, "TqlSql", args); }
  // The script run by SCOTT through TEST.
  Outcome RunScript(const std::string& bytes) {
    return TqlSql({"scott/tiger@TEST", "@" + Script(bytes)});
  }

  fs::path root_, data_;
};

}  // namespace tqlsqltest
