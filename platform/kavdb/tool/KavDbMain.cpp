// kavdb: the admin tool of the embedded database. Creates services from the tablespace
// definitions, adds users, dumps tables and builds the demo database. Console text is UTF-8;
// everything stored is code page 1250.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ConnectionKey.h"
#include "Console.h"
#include "Cp1250.h"
#include "DemoData.h"
#include "DynLoad.h"
#include "FileCheck.h"
#include "KaCode.h"
#include "KaPassword.h"
#include "Registry.h"
#include "ServiceBuilder.h"

namespace fs = std::filesystem;
using namespace kav;

namespace {

// Failed commands return 1, including every DbToolError that main catches. Usage errors return 2
// and also print kUsage.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The service that create, demo and connection use without --service. The other commands look up
// the connection VIMORKA instead when neither --service nor --connection is given.
constexpr const char* kDefaultService = "vimorka";
constexpr const char* kDemoConnection = "VIMORKA";
constexpr const char* kDemoUser = "DEMO";
// This ends in a backslash, so a connection name is appended straight onto it. CmdDemo removes the
// backslash to create the parent key itself.
constexpr const char* kConnectionsKey = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\";
constexpr size_t kGeneratedPasswordLength = 12;

// Printed in full after every usage error and for help or --help.
const char* const kUsage =
    "Usage: kavdb COMMAND [OPTIONS]\n"
    "  create  [--data-dir DIR] [--service NAME] [--schema DIR] [--force]\n"
    "          a service with the tablespaces of the definitions and no users\n"
    "  adduser [--data-dir DIR] [--service NAME | --connection NAME] [--role] [--locked] USER\n"
    "          a user (password asked for, or one line of standard input) or a role\n"
    "  dump    [--data-dir DIR] [--service NAME | --connection NAME] TABLESPACE TABLE\n"
    "          every row of a table, tab-separated (a damaged table is refused)\n"
    "  check   [--data-dir DIR] [--service NAME | --connection NAME]\n"
    "          the full integrity check of the whole service file and its log (every page, table\n"
    "          and index), and a -wal or -shm narrower than the file, which programs cannot\n"
    "          write through; writes into neither\n"
    "  connection [--data-dir DIR] [--service NAME] NAME\n"
    "          the registry connection NAME to an existing service, for the programs' login\n"
    "  demo    [--data-dir DIR] [--service NAME] [--schema DIR] [--certificates N] "
    "[--password-stdin] [--force]\n"
    "          the demo database with generated data and the connection VIMORKA; the password of\n"
    "          its user DEMO is asked for on a terminal, read as one line of standard input with\n"
    "          --password-stdin, or else generated and shown once\n"
    "Defaults: data directory $KAV_DATA_DIR, else ~/.local/share/kav; service vimorka; connection "
    "VIMORKA;\n"
    "definitions $KAV_SCHEMA_DIR, else " KAV_SCHEMA_FROM_BIN
    " beside the program.\n"
    "Never give a password on the command line (the old --password P still works): every local "
    "user\n"
    "can read a command line (ps, /proc). User names and passwords have at most 15 characters, as\n"
    "the login dialog keeps.\n";

// Options are keyed by their full name with "--". A flag is present with value "", so Has, not
// Get, tells whether it was given. Words are the arguments that do not start with "--", kept in
// order.
struct Args {
  std::string command;
  std::map<std::string, std::string> options;  // "--name" -> value ("" for flags)
  std::vector<std::string> words;

  bool Has(const std::string& o) const { return options.count(o) != 0; }
  std::string Get(const std::string& o, const std::string& fallback = "") const {
    auto it = options.find(o);
    return it == options.end() ? fallback : it->second;
  }
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value-taking option accepts "--name=value" or "--name value". A repeated option keeps its last
// value. For example, "kavdb dump --service=x SYSDB DBUSER" gives command dump, options
// {--service: x} and words [SYSDB, DBUSER]. argv[1] is always the command, even "--help".
Args Parse(int argc, char** argv) {
  static const std::map<std::string, bool> kKnown = {
      {"--data-dir", true},        {"--service", true},      {"--connection", true},
      {"--schema", true},          {"--certificates", true}, {"--password", true},
      {"--password-stdin", false}, {"--force", false},       {"--role", false},
      {"--locked", false}};
  Args a;
  if (argc < 2) throw UsageError("no command given");
  a.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string w = argv[i];
    // Tests whether w begins with "--". A single "-" or "-x" is kept as a word.
    if (w.rfind("--", 0) != 0) {
      a.words.push_back(w);
      continue;
    }
    std::string value;
    size_t eq = w.find('=');
    if (eq != std::string::npos) {
      value = w.substr(eq + 1);
      w = w.substr(0, eq);
    }
    auto known = kKnown.find(w);
    if (known == kKnown.end()) throw UsageError("unknown option " + w);
    // Without "=", the next argument is taken whatever it is: "--service --force" sets the service
    // to "--force". A flag given "=x" keeps x, but only its presence counts.
    if (known->second && eq == std::string::npos) {
      if (i + 1 >= argc) throw UsageError(w + " needs a value");
      value = argv[++i];
    }
    a.options[w] = value;
  }
  return a;
}

std::string DefaultDataDir() {
  // An empty KAV_DATA_DIR counts as unset. Without HOME the directory is relative to the current
  // one.
  const char* env = std::getenv("KAV_DATA_DIR");
  if (env != nullptr && *env != '\0') return env;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/share/kav";
}

// Absolute, without "." and ".." and without a closing "/".
std::string NormalDir(std::string dir) {
  std::error_code ec;
  fs::path absolute = fs::absolute(dir, ec);
  // If absolute fails, the text is kept as given and only its closing slashes are removed.
  // lexically_normal keeps a closing separator, hence the loop; size > 1 keeps the root "/". For
  // example, "data/../x/" run from /home/u gives "/home/u/x".
  if (!ec) dir = absolute.lexically_normal().string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// --schema, else $KAV_SCHEMA_DIR, else the definitions installed with the program (the build
// tree keeps a copy at the same place relative to the program).
std::string SchemaDir(const Args& a) {
  // --schema is used as given, not normalised.
  if (a.Has("--schema")) return a.Get("--schema");
  const char* env = std::getenv("KAV_SCHEMA_DIR");
  if (env != nullptr && *env != '\0') return env;
  return (fs::path(ProgramPath()).parent_path() / KAV_SCHEMA_FROM_BIN).lexically_normal().string();
}

// Where a command works: an explicit service, or the one a registry connection names.
struct Target {
  std::string dataDir;
  std::string service;
};

// A service name is checked before anything is built or opened: it becomes a file name.
void RequireValidServiceName(const std::string& service) {
  if (!IsValidServiceName(service))
    throw DbToolError(BadServiceName(service), KAVDB_NO_SUCH_SERVICE);
}

// With --service, or for create, demo and connection, the registry is never read, and --service
// wins over --connection. Otherwise the connection name is upper-cased and looked up. Its Server
// value replaces the data directory only when --data-dir was not given and the value is not empty;
// that value is not normalised.
Target Resolve(const Args& a) {
  Target t{NormalDir(a.Get("--data-dir", DefaultDataDir())), a.Get("--service")};
  if (!t.service.empty() || a.command == "create" || a.command == "demo" ||
      a.command == "connection") {
    if (t.service.empty()) t.service = kDefaultService;
    RequireValidServiceName(t.service);
    return t;
  }
  std::string connection = UpperAscii(a.Get("--connection", kDemoConnection));
  Registry reg;
  std::string key = kConnectionsKey + connection;
  RegValue service, server;
  int32_t found = reg.QueryValue(key, "Service", service);
  // A registry that cannot be read reports the registry's own error. Any other status that is not
  // kRegOk is taken as a missing connection.
  if (found == kRegBadDb || found == kRegIoFailed)
    throw DbToolError("cannot read the connection " + connection + ": " + reg.LastError(),
                      KAVDB_NO_SUCH_SERVICE);
  if (found != kRegOk)
    throw DbToolError("the connection " + connection + " is not in the registry " + reg.Path() +
                          " (give --service, or run kavdb demo)",
                      KAVDB_NO_SUCH_SERVICE);
  // Registry values are in code page 1250 and become UTF-8 before being used in a file name.
  t.service = Cp1250ToUtf8(service.AsText());
  if (!a.Has("--data-dir") && reg.QueryValue(key, "Server", server) == kRegOk &&
      !server.AsText().empty())
    t.dataDir = Cp1250ToUtf8(server.AsText());
  if (t.service.empty())
    throw DbToolError("the connection " + connection + " names no service", KAVDB_NO_SUCH_SERVICE);
  RequireValidServiceName(t.service);
  return t;
}

void RequireExistingService(const Target& t) {
  std::error_code ec;
  // The error_code overloads turn a failing stat into false rather than an exception.
  if (!fs::is_directory(t.dataDir, ec))
    throw DbToolError("the data directory " + t.dataDir + " does not exist", KAVDB_NO_DIRECTORY);
  const std::string file = ServiceFile(t.dataDir, t.service);
  if (!fs::exists(file, ec))
    throw DbToolError("there is no service " + file, KAVDB_NO_SUCH_SERVICE);
  // Kept apart from the existence check, so a directory or device of that name gets its own
  // message.
  if (!fs::is_regular_file(file, ec))
    throw DbToolError("the service " + file + " is not a file", KAVDB_NO_SUCH_SERVICE);
}

// A service this user cannot write is never opened by a command that writes (its journal files
// would be left behind). A damaged table is never written into: the engine checks each table
// before its first write.
void RequireWritableService(const Target& t) {
  RequireExistingService(t);
  const std::string file = ServiceFile(t.dataDir, t.service);
  // access checks the real user. The directory must be writable too, because journal files are
  // created beside the service file.
  if (access(file.c_str(), W_OK) != 0 || access(t.dataDir.c_str(), W_OK) != 0)
    throw DbToolError(
        "the service " + file + " or its directory is read-only for this user; nothing was written",
        KAVDB_WRITE_ERROR);
}

// Text from the command line or standard input in code page 1250. A character the code page
// cannot hold would be stored as '?' (two such names would collide): refused.
std::string StoredText(const std::string& external, const std::string& what) {
  std::string cp1250 = ExternalToCp1250(external);
  // The text is converted to code page 1250 and back, and any difference means a character was
  // replaced. Text that is not valid UTF-8 skips this comparison and is stored as ExternalToCp1250
  // gives it.
  if (IsValidUtf8(external) && Cp1250ToUtf8(cp1250) != external)
    throw DbToolError(what + " holds a character that code page 1250 cannot hold",
                      KAVDB_NAME_TOO_LONG);
  return cp1250;
}

// Control bytes would garble the console: shown as \xHH, like tab and line feed.
std::string Printable(const std::string& cp1250) {
  std::string out;
  for (unsigned char c : cp1250) {
    // The backslash is escaped too, so a literal "\x09" in the data cannot pass for an escaped
    // tab: a tab prints as "\x09" and "\" as "\x5C". Bytes from 0x80 up are converted to UTF-8
    // after the escaping.
    if (c < 0x20 || c == 0x7F || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return Cp1250ToUtf8(out);
}

int CmdCreate(const Args& a) {
  // Definitions are loaded before anything else, so a bad one stops the command before
  // BuildService runs, and main then reports that nothing was written. The nullptr callback fills
  // no rows, so the service has no users.
  std::vector<TablespaceSchema> schemas = LoadSchemaDir(SchemaDir(a));
  Target t = Resolve(a);
  BuildService(t.dataDir, t.service, schemas, a.Has("--force"), nullptr);
  std::cout << "Created " << EscapeControls(ServiceFile(t.dataDir, t.service)) << " with";
  for (const TablespaceSchema& s : schemas) std::cout << " " << s.name << " (" << s.id << ")";
  std::cout << ".\n";
  return kExitOk;
}

// Wipes a password copy in code page 1250 when it goes out of scope.
struct WipedCopy {
  std::string& text;
  ~WipedCopy() { WipeText(text); }
};

int CmdAddUser(const Args& a) {
  if (a.words.size() != 1) throw UsageError("adduser needs exactly one user name");
  Target t = Resolve(a);
  NewUser u;
  WipedCopy wiped{u.password};
  u.name = StoredText(a.words[0], "the user name");
  u.role = a.Has("--role");
  u.enabled = !a.Has("--locked");
  // A copy with the password "-" checks the name and flags before the service is touched or a
  // password is asked for.
  CheckNewUser(NewUser{u.name, "-", u.role, u.enabled});
  RequireWritableService(t);
  // The tables it writes are checked before anything is written: a user id drawn from the
  // sequence before a refused write would stay drawn.
  for (const char* table : {"DBUSER", "SEQUENCIES"})
    DbSession::CheckService(t.dataDir, t.service, kSysDbName, table);
  // A role has no password; u.password stays empty.
  if (!u.role) {
    std::string error;
    Secret pw;
    if (!ReadPassword("Password of " + EscapeControls(a.words[0]) + ": ", true, pw, error)) {
      std::cerr << "kavdb: " << error << "; no user added.\n";
      return kExitFailed;
    }
    u.password.reserve(Secret::kRoom);
    u.password = StoredText(pw.Text(), "the password");
  }
  DbSession session(t.dataDir, t.service);
  ServiceTables tables(session);
  session.Begin();
  // The user is added between Begin and End(true). The id printed is the one AddUser returns.
  int32_t id = AddUser(tables, u);
  session.End(true);
  // The name is shown upper-cased through UpperAscii and with control characters escaped.
  std::cout << (u.role ? "Role " : "User ") << EscapeControls(Cp1250ToUtf8(UpperAscii(u.name)))
            << " added with id " << id << ".\n";
  return kExitOk;
}

int CmdDump(const Args& a) {
  if (a.words.size() != 2) throw UsageError("dump needs a tablespace and a table");
  Target t = Resolve(a);
  RequireExistingService(t);
  DbSession session(t.dataDir, t.service);
  ServiceTables tables(session);
  // Table resolves both names first. The check then takes the tablespace upper-cased and the
  // table's name from the schema.
  const SchemaTable& table = tables.Table(a.words[0], a.words[1]);
  // A damaged table prints nothing.
  DbSession::CheckService(t.dataDir, t.service, UpperAscii(a.words[0]), UpperAscii(table.name));
  // Only the DBUSER table of the system tablespace gets its NAME decoded and its PSW masked.
  bool users = UpperAscii(a.words[0]) == kSysDbName && UpperAscii(table.name) == "DBUSER";
  std::vector<size_t> columns;
  for (size_t i = 0; i < table.fields.size(); ++i)
    if (table.fields[i].HasData()) columns.push_back(i);
  // The header waits for the first row (or the end): a table that fails to read prints nothing.
  std::ostringstream header;
  for (size_t c = 0; c < columns.size(); ++c)
    header << (c ? "\t" : "") << table.fields[columns[c]].name;
  header << "\n";
  bool headerShown = false;
  // Called at each row and once after the loop, so an empty table still prints its header. A read
  // that throws before the first row prints nothing.
  auto showHeader = [&] {
    if (!headerShown) std::cout << header.str();
    headerShown = true;
  };
  SecurityCode code;
  tables.EachRow(a.words[0], a.words[1], [&](const RecordImage& row) {
    showHeader();
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::string& field = table.fields[columns[c]].name;
      std::string value = row.GetAt(columns[c]);
      if (users && UpperAscii(field) == "NAME") {
        // Decodes in place on value, a copy made by GetAt, so the row itself is unchanged.
        code.Decode(static_cast<int32_t>(value.size()), value.data());
      } else if (users && UpperAscii(field) == "PSW") {
        // Never shown: only which form it has.
        value = value.empty() ? "" : KaPassword::IsHash(value) ? "(hash)" : "(scrambled)";
      }
      std::cout << (c ? "\t" : "") << Printable(value);
    }
    std::cout << "\n";
  });
  showHeader();
  return kExitOk;
}

// Only the permission bits, as four octal digits: mode 0100644 gives "0644".
std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 0777);
  return text;
}

// Files are joined with " and ", for example "x-wal (mode 0600, owner uid 0) and x-shm (mode 0600,
// owner uid 0)". narrow must not be empty; the file's mode comes from its first entry.
DbToolError NarrowLogError(const std::string& file, const std::vector<NarrowLogFile>& narrow) {
  std::string names;
  for (const NarrowLogFile& n : narrow)
    names += (names.empty() ? "" : " and ") + n.path + " (mode " + Octal(n.mode) + ", owner uid " +
             std::to_string(n.owner) + ")";
  return DbToolError("the service " + file + " passes its check, but " + names +
                         (narrow.size() > 1 ? " are" : " is") + " narrower than the file (mode " +
                         Octal(narrow.front().fileMode) +
                         "): a program that may write the file cannot write through " +
                         (narrow.size() > 1 ? "them" : "it") + " (" +
                         StatusText(KAVDB_WRITE_ERROR) +
                         ") until the owner's next program opens the service and gives it the "
                         "file's mode, or the owner or root does so with chmod",
                     KAVDB_WRITE_ERROR);
}

// One read of the whole file, which writes nothing into it or its log: the full integrity check,
// its faults in its own words; then whether the file holds a service of this library at all.
int CmdCheck(const Args& a) {
  if (!a.words.empty()) throw UsageError("check takes no words");
  Target t = Resolve(a);
  RequireExistingService(t);
  const std::string file = ServiceFile(t.dataDir, t.service);
  // As found: SQLite run by root gives the log index the file's owner when it opens it.
  const std::vector<NarrowLogFile> narrow = NarrowLogFiles(file);
  const ServiceFileCheck result = CheckServiceFile(file);
  // Faults are printed one per line and give exit 1 rather than an exception, so every fault gets
  // its own line.
  if (!result.faults.empty()) {
    std::cerr << "kavdb: the service " << EscapeControls(file)
              << " is damaged; its integrity check reports:\n";
    for (const std::string& fault : result.faults)
      std::cerr << "  " << EscapeControls(fault) << "\n";
    return kExitFailed;
  }
  if (!result.holdsService)
    throw DbToolError("the service " + file +
                          " passes the integrity check but holds no service of this library (no "
                          "catalogue of its format: an empty file, or another program's database)",
                      KAVDB_DAMAGED);
  // A sound file that programs cannot write is not said to pass.
  if (!narrow.empty()) throw NarrowLogError(file, narrow);
  std::cout << "The service " << EscapeControls(file) << " passes its check.\n";
  return kExitOk;
}

void WriteConnection(const Target& t, const std::string& name, const std::string& defaultUser) {
  const std::string defaultDir = NormalDir(DefaultDataDir());
  WriteConnectionKey(name, t.dataDir, defaultDir, t.service, defaultUser);
  // An empty result means the path does not fit in a connection. The programs then find the
  // service only while their default data directory is this one.
  if (ConnectionServer(t.dataDir, defaultDir).empty())
    std::cout << "Note: the path is longer than a connection carries, so the connection names "
                 "the programs' default data directory ($KAV_DATA_DIR, else ~/.local/share/kav): "
                 "they find the service while that is "
              << EscapeControls(t.dataDir) << ".\n";
}

int CmdConnection(const Args& a) {
  if (a.words.size() != 1) throw UsageError("connection needs exactly one connection name");
  // The name becomes one registry key below the connections: no nesting, never the parent itself.
  if (a.words[0].empty() || a.words[0].find('\\') != std::string::npos)
    throw UsageError("a connection name is not empty and holds no \\");
  Target t = Resolve(a);
  RequireExistingService(t);
  WriteConnection(t, a.words[0], "");
  std::cout << "Connection " << EscapeControls(UpperAscii(a.words[0])) << " to "
            << EscapeControls(ServiceFile(t.dataDir, t.service)) << " written to "
            << EscapeControls(Registry().Path()) << ".\n";
  return kExitOk;
}

// An existing service without --force is left alone and no password is asked for; only a missing
// VIMORKA connection is written. Otherwise the password is taken from --password, else read when
// --password-stdin is given or standard input is a terminal, else generated. It is checked, then
// the registry is tried, then the build runs and the connection is written.
int CmdDemo(const Args& a) {
  std::vector<TablespaceSchema> schemas = LoadSchemaDir(SchemaDir(a));
  Target t = Resolve(a);
  DemoOptions o;
  if (a.Has("--certificates")) {
    std::string n = a.Get("--certificates");
    char* end = nullptr;
    // Text such as "12x" or "" is refused through end and the empty test. The range is checked on
    // the long, so the cast to int32_t keeps the value: "0" is refused and "5000000" is accepted.
    // An overflowing number gives LONG_MAX and is refused.
    long v = std::strtol(n.c_str(), &end, 10);
    if (n.empty() || *end != '\0' || v < 1 || v > 5000000)
      throw UsageError("--certificates needs a number from 1 to 5000000");
    o.certificates = static_cast<int32_t>(v);
  }
  std::string file = ServiceFile(t.dataDir, t.service);
  std::error_code ec;
  if (!a.Has("--force") && fs::exists(file, ec)) {
    std::cout << "The demo service " << EscapeControls(file)
              << " exists already and is left as it is (kavdb demo --force rebuilds it).\n";
    Registry reg;
    if (!reg.KeyExists(kConnectionsKey + std::string(kDemoConnection)))
      WriteConnection(t, kDemoConnection, kDemoUser);
    return kExitOk;
  }

  bool generated = false;
  Secret password;
  WipedCopy wiped{o.password};
  if (a.Has("--password")) {
    std::cerr << "kavdb: warning: --password shows the password to every local user; use "
                 "--password-stdin\n";
    password.Text() = a.Get("--password");
    if (password.Text().empty()) throw UsageError("--password needs a value");
  } else if (a.Has("--password-stdin") || StdinIsTerminal()) {
    std::string error;
    if (!ReadPassword("Password of the demo user " + std::string(kDemoUser) + ": ", true, password,
                      error)) {
      std::cerr << "kavdb: " << error << "; nothing created.\n";
      return kExitFailed;
    }
  } else {
    password.Text() = GeneratePassword(kGeneratedPasswordLength);
    generated = true;
  }
  o.userName = kDemoUser;
  o.password.reserve(Secret::kRoom);
  o.password = StoredText(password.Text(), "the password");
  // The name and password are checked before the registry is touched or anything is built, so a
  // refused password leaves nothing behind.
  CheckNewUser(NewUser{o.userName, o.password, false, true});

  // The connection is written after the build: a registry that cannot take it must stop the demo
  // before, or the service would stand with a generated password that is never shown.
  ConnectionServer(t.dataDir, NormalDir(DefaultDataDir()));
  {
    Registry reg;
    std::string connections = kConnectionsKey;
    // Removes the closing backslash, so creating the connections key itself tests that the
    // registry can be written.
    connections.pop_back();
    if (reg.CreateKey(connections) != kRegOk)
      throw DbToolError("cannot write the connection " + std::string(kDemoConnection) +
                            " into the registry " + reg.Path() + ": " + reg.LastError() +
                            "; nothing created",
                        KAVDB_WRITE_ERROR);
  }

  DemoSummary summary;
  // FillDemo runs inside the build through the callback and stores its counts into summary by
  // reference.
  BuildService(t.dataDir, t.service, schemas, a.Has("--force"),
               [&](ServiceTables& tables) { summary = FillDemo(tables, o); });
  WriteConnection(t, kDemoConnection, kDemoUser);
  std::cout << "Demo service " << EscapeControls(file) << ": " << summary.certificates
            << " certificates, " << summary.measurements << " measurements, " << summary.vehicles
            << " vehicles, " << summary.clients << " clients (" << summary.expiringSoon
            << " green cards expire in 14 to 28 days).\n"
            << "Connection " << kDemoConnection << " written to "
            << EscapeControls(Registry().Path()) << ".\n"
            << "User " << kDemoUser << " (id " << summary.userId << ")";
  // Only a generated password is printed, to standard output and only here. A typed or piped
  // password is never echoed.
  if (generated) {
    std::cout << ", password: " << password.Text()
              << "\n(shown only this once; kavdb demo --force builds a new demo)\n";
  } else {
    std::cout << ".\n";
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Parse runs before the command is chosen, so "kavdb help --x" fails on the unknown option.
  // Every message is escaped before it is printed.
  try {
    Args a = Parse(argc, argv);
    if (a.command == "create") return CmdCreate(a);
    if (a.command == "adduser") return CmdAddUser(a);
    if (a.command == "dump") return CmdDump(a);
    if (a.command == "check") return CmdCheck(a);
    if (a.command == "demo") return CmdDemo(a);
    if (a.command == "connection") return CmdConnection(a);
    if (a.command == "--help" || a.command == "help") {
      std::cout << kUsage;
      return kExitOk;
    }
    throw UsageError("unknown command " + a.command);
  } catch (const UsageError& e) {
    std::cerr << "kavdb: " << EscapeControls(e.what()) << "\n" << kUsage;
    return kExitUsage;
  } catch (const SchemaError& e) {
    std::cerr << "kavdb: " << EscapeControls(e.what()) << "\nNothing was written.\n";
    return kExitFailed;
  } catch (const std::exception& e) {
    std::cerr << "kavdb: " << EscapeControls(e.what()) << "\n";
    return kExitFailed;
  }
}
