/*
 * Builds a service file from tablespace definitions and adds users to it. BuildService compiles
 * each schema into a description file in a fresh per-process directory and creates the service
 * under the name kavdb-new<pid>. It then creates and opens SYSDB, writes SYSDB's system rows in
 * one transaction, creates the other tablespaces, checks their ids and runs the caller's `fill` in
 * a second transaction. Only after all of that does it rename the file onto the target. A Cleanup
 * object on the stack removes the temporary files whether the build returns or throws, and keeps
 * the service only once the rename has succeeded. AddUser and ListUsers share SYSDB's "dbuser"
 * table: names are stored scrambled with SecurityCode and decoded when read.
 */
#include "ServiceBuilder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "DictionaryBlock.h"
#include "KaCode.h"
#include "KaPassword.h"
#include "KavUtils.h"
#include "NewFile.h"
#include "TqlLogin.h"

namespace kav {

namespace fs = std::filesystem;

namespace {

// AddUser draws user ids from this sequence; WriteSystemRows creates it with first value 1 and
// step 1.
constexpr const char* kUserSequence = "SYSDB_DBUSER";
constexpr size_t kMaxRoleName = 31;
// A user logs in through the login dialog, which keeps no more than this of a name or password.
constexpr size_t kMaxLoginText = TTqlLogin::kMaxText;
// A service under construction: <prefix><pid>, short enough for any pid within the name limit.
constexpr const char* kBuildPrefix = "kavdb-new";
// These are written as text: the type values into dbuser's "type" column to tell a user from a
// role, the other two into "enabled".
constexpr const char* kUserType = "0x00";
constexpr const char* kRoleType = "0x01";
constexpr const char* kEnabled = "0x01";
constexpr const char* kLocked = "0x00";

// The system privileges that GRANT and REVOKE name.
const char* const kSystemPrivileges[] = {
    "CREATE SESSION",      "CREATE USER",      "DROP USER",        "CREATE ROLE",
    "DROP ROLE",           "CREATE SEQUENCE",  "ALTER SEQUENCE",   "DROP SEQUENCE",
    "SELECT ANY TABLE",    "INSERT ANY TABLE", "UPDATE ANY TABLE", "DELETE ANY TABLE",
    "GRANT ANY PRIVILEGE",
};

// The change counter that the client library keeps beside a service file (<service>.kdc).
std::string CounterFile(const std::string& file) {
  // replace_extension swaps only the last extension, so "/d/x.kdb" becomes "/d/x.kdc"; a name
  // without an extension gains ".kdc".
  return fs::path(file).replace_extension(".kdc").string();
}

// The files a service leaves beside its database file while it is open.
void RemoveServiceFiles(const std::string& file) {
  std::error_code ec;
  // Errors land in ec and are ignored, so suffixes whose files do not exist are skipped without
  // throwing.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(file + suffix, ec);
  fs::remove(CounterFile(file), ec);
}

// Writes bytes into a file made new, never through a link; false with errno set when that fails.
bool WriteNewFile(const std::string& path, const std::string& bytes) {
  const int fd = CreateFreshFile(path, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried; a short write just advances `done`, and the loop
    // writes the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write sets no errno, so it is reported as EIO; errno is saved before close,
      // which could overwrite it.
      const int error = n < 0 ? errno : EIO;
      close(fd);
      errno = error;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // close can report a deferred write error, so its result decides success.
  return close(fd) == 0;
}

// Removes the temporary service and description files unless the build completed, and the data
// directory when this build created it.
struct Cleanup {
  std::string serviceFile;
  std::string dbdDir;
  std::string createdDir;
  bool keepService = false;
  // The description directory is removed in every case, also after a successful build, since only
  // the rename target is kept.
  ~Cleanup() {
    std::error_code ec;
    if (!keepService && !serviceFile.empty()) RemoveServiceFiles(serviceFile);
    if (!dbdDir.empty()) fs::remove_all(dbdDir, ec);
    if (!keepService && !createdDir.empty()) fs::remove(createdDir, ec);  // only when empty
  }
};

// A build that was killed leaves its files behind: kavdb-new<pid>.kdb (and its journal files)
// and kavdb-new<pid>.dbd. Those of processes that no longer run are removed.
void RemoveStaleBuilds(const std::string& dataDir) {
  std::error_code ec;
  const std::string prefix = kBuildPrefix;
  std::vector<fs::path> stale;
  // With the error_code overload, a directory that cannot be opened yields no entries instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(dataDir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    size_t end = name.find_first_not_of("0123456789", prefix.size());
    // Only 1 to 9 digits after the prefix are accepted, so stol cannot overflow and the value fits
    // pid_t; "kavdb-new4242.kdb" gives end 13 and pid 4242.
    if (end == std::string::npos || end == prefix.size() || end - prefix.size() > 9) continue;
    std::string rest = name.substr(end);
    if (rest != ".dbd" && rest != ".kdb" && rest != ".kdb-wal" && rest != ".kdb-shm" &&
        rest != ".kdb-journal" && rest != ".kdc")
      continue;
    pid_t pid = static_cast<pid_t>(std::stol(name.substr(prefix.size(), end - prefix.size())));
    // Signal 0 only probes the process. Success, or any error other than ESRCH (such as EPERM for
    // another user's process), means it may still run, so its files stay; this process's own files
    // are also skipped.
    if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    stale.push_back(entry.path());
  }
  // Removal happens after the scan so that the directory is not changed while it is being
  // iterated.
  for (const fs::path& p : stale) fs::remove_all(p, ec);
}

// Appends one "tablespace" row per schema, SYSDB included, then the user-id sequence row and one
// "sysprivilegdict" row per system privilege.
void WriteSystemRows(ServiceTables& t, const std::vector<TablespaceSchema>& schemas) {
  for (const TablespaceSchema& s : schemas) {
    RecordImage row = t.NewRow(kSysDbName, "tablespace");
    row.Set("name", s.name);
    row.SetNumber("dbid", s.id);
    row.SetNumber("vermajor", s.version[0]);
    row.SetNumber("verminor", s.version[1]);
    row.SetNumber("versub", s.version[2]);
    row.SetNumber("verbuild", s.version[3]);
    t.Append(kSysDbName, "tablespace", row);
  }
  RecordImage seq = t.NewRow(kSysDbName, "sequencies");
  seq.Set("seq_name", kUserSequence);
  seq.SetNumber("seq_id", 1);
  seq.SetNumber("seq_step", 1);
  seq.SetNumber("seq_min", 1);
  t.Append(kSysDbName, "sequencies", seq);
  // Privilege ids follow kSystemPrivileges from 1 to 13, so reordering the array changes the
  // stored ids.
  int32_t id = 1;
  for (const char* name : kSystemPrivileges) {
    RecordImage p = t.NewRow(kSysDbName, "sysprivilegdict");
    p.SetNumber("spid", id++);
    p.Set("spname", name);
    t.Append(kSysDbName, "sysprivilegdict", p);
  }
}

}  // namespace

std::string BadServiceName(const std::string& service) {
  return "bad service name \"" + service + "\" (letters, digits, _ - . and at most " +
         std::to_string(kMaxServiceName) + " of them, not starting with a dot)";
}

std::string ServiceFile(const std::string& dataDir, const std::string& service) {
  return (fs::path(dataDir) / (service + ".kdb")).string();
}

bool IsValidServiceName(const std::string& service) {
  // Lengths are counted in bytes; a leading dot is refused, which also rules out "." and "..".
  if (service.empty() || service.size() > kMaxServiceName || service[0] == '.') return false;
  return std::all_of(service.begin(), service.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

void BuildService(const std::string& dataDir, const std::string& service,
                  const std::vector<TablespaceSchema>& schemas, bool replace,
                  const std::function<void(ServiceTables&)>& fill) {
  if (!IsValidServiceName(service))
    throw DbToolError(BadServiceName(service), KAVDB_NO_SUCH_SERVICE);
  if (schemas.empty() || schemas.front().name != kSysDbName)
    throw DbToolError("the definitions hold no system tablespace SYSDB", KAVDB_DICT_MISSING);
  std::string target = ServiceFile(dataDir, service);
  std::error_code ec;
  // This early check only fails fast; the RENAME_NOREPLACE rename at the end settles a race with
  // another process creating the target.
  if (!replace && fs::exists(target, ec))
    throw DbToolError("the service " + target + " exists already", KAVDB_DUPLICATE);
  Cleanup cleanup;
  if (!fs::exists(dataDir, ec)) {
    fs::create_directories(dataDir, ec);
    if (ec)
      throw DbToolError("cannot create the data directory " + dataDir + ": " + ec.message(),
                        KAVDB_NO_DIRECTORY);
    // It is recorded only when this call made the directory, so that Cleanup removes it on
    // failure.
    cleanup.createdDir = dataDir;
  }

  RemoveStaleBuilds(dataDir);
  // For pid 4242 the build name is "kavdb-new4242", giving the file kavdb-new4242.kdb.
  std::string building = kBuildPrefix + std::to_string(getpid());
  cleanup.serviceFile = ServiceFile(dataDir, building);
  // RemoveStaleBuilds skips this process's own pid, so leftovers from an earlier build that had
  // the same pid are cleared here.
  RemoveServiceFiles(cleanup.serviceFile);
  // The descriptions go into a directory made new: a link planted at its name is refused, never
  // followed; a directory left by a killed build with this process id goes first.
  const std::string dbdDir = (fs::path(dataDir) / (building + ".dbd")).string();
  struct stat st {};
  // lstat does not follow links, so only a real directory is removed. A false return from
  // create_directory without ec means something still occupies the name, and the message then
  // reports EEXIST.
  if (lstat(dbdDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) fs::remove_all(dbdDir, ec);
  if (!fs::create_directory(dbdDir, ec))
    throw DbToolError("cannot write into the data directory " + dataDir + ": " +
                          (ec ? ec.message() : dbdDir + ": " + std::strerror(EEXIST)),
                      KAVDB_NO_DIRECTORY);
  cleanup.dbdDir = dbdDir;
  for (const TablespaceSchema& s : schemas) {
    // Each tablespace gets one description file named after its upper-case name, compiled in
    // memory; errno is captured at once because building the message could change it.
    if (!WriteNewFile((fs::path(dbdDir) / (s.name + ".dbd")).string(), CompileDictionary(s))) {
      const int error = errno;
      throw DbToolError("cannot write the description of " + s.name + " into " + dbdDir + ": " +
                            std::strerror(error),
                        KAVDB_WRITE_ERROR);
    }
  }

  DbSession::CreateService(dataDir, building);
  {
    DbSession session(dataDir, building);
    session.CreateTablespace((fs::path(cleanup.dbdDir) / (schemas.front().name + ".dbd")).string());
    // SYSDB has to exist and be open before its rows are written and before the other tablespaces
    // are created.
    session.Open(kSysDbId, kSysDbName);
    {
      // SYSDB's rows come first: the other tablespaces take their ids from them.
      ServiceTables sys(session);
      session.Begin();
      WriteSystemRows(sys, schemas);
      session.End(true);
    }
    for (size_t i = 1; i < schemas.size(); ++i)
      session.CreateTablespace((fs::path(cleanup.dbdDir) / (schemas[i].name + ".dbd")).string());
    ServiceTables tables(session);
    for (const TablespaceSchema& s : schemas) {
      // The id the service recorded for each tablespace must equal the id its definition declares;
      // on a mismatch the throw lets Cleanup delete the partial service.
      if (tables.Find(s.name).id != s.id)
        throw DbToolError("tablespace " + s.name + " was created under another id",
                          KAVDB_BAD_DB_ID);
    }
    // `fill` may be empty; whatever it throws passes through, and Cleanup removes the partial
    // service.
    if (fill) {
      session.Begin();
      fill(tables);
      session.End(true);
    }
  }
  // Every handle is released: the file is complete and closed. Without `replace` a service
  // that appeared meanwhile (another kavdb) is not overwritten.
  unsigned flags = replace ? 0 : RENAME_NOREPLACE;
  // With RENAME_NOREPLACE the rename fails with EEXIST if the target appeared meanwhile; with
  // flags 0 it replaces the target in one step.
  if (renameat2(AT_FDCWD, cleanup.serviceFile.c_str(), AT_FDCWD, target.c_str(), flags) != 0) {
    int err = errno;
    if (err == EEXIST)
      throw DbToolError("the service " + target + " exists already", KAVDB_DUPLICATE);
    throw DbToolError("cannot move the new service to " + target + ": " + std::strerror(err),
                      KAVDB_WRITE_ERROR);
  }
  // This is set only after the rename, so every earlier throw leaves Cleanup free to delete the
  // build files.
  cleanup.keepService = true;
  fs::remove(CounterFile(cleanup.serviceFile),
             ec);  // counted the commits of the building name only
}

void CheckNewUser(const NewUser& user) {
  std::string name = UpperAscii(user.name);
  const size_t maxName = user.role ? kMaxRoleName : kMaxLoginText;
  if (name.empty() || name.size() > maxName)
    throw DbToolError(std::string(user.role ? "a role" : "a user") + " name must have 1 to " +
                          std::to_string(maxName) + " characters" +
                          (user.role ? "" : " (the login dialog keeps no more)"),
                      KAVDB_NAME_TOO_LONG);
  // Bytes are compared as unsigned, so code page 1250 letters above 0x7F pass while bytes up to
  // the blank and 0x7F are refused.
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
    throw DbToolError("a user name cannot hold blanks or control characters", KAVDB_NAME_TOO_LONG);
  // Roles skip both password checks, and AddUser stores no password for them.
  if (!user.role && user.password.empty())
    throw DbToolError("a user needs a password", KAVDB_BAD_POINTER);
  if (!user.role && user.password.size() > kMaxLoginText)
    throw DbToolError("a password can have at most " + std::to_string(kMaxLoginText) +
                          " characters (the login dialog keeps no more)",
                      KAVDB_NAME_TOO_LONG);
}

int32_t AddUser(ServiceTables& tables, const NewUser& user) {
  CheckNewUser(user);
  std::string name = UpperAscii(user.name);
  // The check reads every dbuser row and compares the upper-case name with the decoded names, so
  // users and roles share one namespace.
  for (const auto& [existing, id] : ListUsers(tables))
    if (existing == name)
      throw DbToolError("user or role " + name + " exists already", KAVDB_DUPLICATE);

  std::string scrambled = name;
  // Encode scrambles the copy in place over exactly its bytes, so the stored name keeps the length
  // of the upper-case name.
  SecurityCode().Encode(static_cast<int32_t>(scrambled.size()),
                        reinterpret_cast<unsigned char*>(scrambled.data()));
  int32_t id = tables.Session().NextId(kUserSequence);
  RecordImage row = tables.NewRow(kSysDbName, "dbuser");
  row.Set("name", scrambled);
  row.SetNumber("userid", id);
  row.Set("type", user.role ? kRoleType : kUserType);
  row.Set("enabled", user.enabled ? kEnabled : kLocked);
  if (!user.role) row.Set("psw", KaPassword::HashAsTyped(user.password));
  tables.Append(kSysDbName, "dbuser", row);
  return id;
}

std::vector<std::pair<std::string, int32_t>> ListUsers(ServiceTables& tables) {
  std::vector<std::pair<std::string, int32_t>> out;
  SecurityCode code;
  for (const RecordImage& row : tables.Rows(kSysDbName, "dbuser")) {
    std::string name = row.Get("name");
    // Decode reverses AddUser's Encode in place; userid is stored as text and converted with
    // Atol32.
    code.Decode(static_cast<int32_t>(name.size()), name.data());
    out.emplace_back(name, Atol32(row.Get("userid")));
  }
  return out;
}

}  // namespace kav
