#include "TqlSqlApp.h"

#include <exception>

#include "Cp1250.h"
#include "DbDescError.h"
#include "DbDescMap.h"
#include "DbErrorReport.h"
#include "KaConn.h"
#include "Reporter.h"
#include "TqlFileImport.h"
#include "TqlSqlResultPrinter.h"

namespace {

constexpr char kModule[] = "TqlSql";
// "Adatbázis zárva!": the tablespaces could not be opened.
constexpr int kTablespacesClosed = 10004;

// The console the library hooks print to while the program runs.
TqlSqlConsole* hookConsole = nullptr;

void PrintReport(const std::string&, const std::string& text) {
  if (!hookConsole) return;
  hookConsole->Write(text);
  hookConsole->Write("\n");
}

void PrintErrorReport(const KavExceptBase& error) {
  if (hookConsole) hookConsole->WriteError(error);
}

// The library hooks point at the console for the program's run.
class ConsoleHooks {
 public:
  explicit ConsoleHooks(TqlSqlConsole& console) {
    hookConsole = &console;
    kav::SetReporter(&PrintReport);
    SetDbErrorReporter(&PrintErrorReport);
  }
  ConsoleHooks(const ConsoleHooks&) = delete;
  ConsoleHooks& operator=(const ConsoleHooks&) = delete;
  ~ConsoleHooks() {
    SetDbErrorReporter(nullptr);
    kav::SetReporter(nullptr);
    hookConsole = nullptr;
  }
};

// The next piece of text from pos: delimiters before it skipped, up to the next delimiter.
std::string NextPiece(std::string_view text, size_t& pos, std::string_view delimiters) {
  pos = text.find_first_not_of(delimiters, pos);
  if (pos == std::string_view::npos) {
    pos = text.size();
    return {};
  }
  size_t end = text.find_first_of(delimiters, pos);
  if (end == std::string_view::npos) end = text.size();
  std::string piece(text.substr(pos, end - pos));
  pos = end < text.size() ? end + 1 : end;
  return piece;
}

}  // namespace

TqlSqlLoginArg SplitLoginArg(std::string_view arg) {
  TqlSqlLoginArg out;
  size_t pos = 0;
  out.user = NextPiece(arg, pos, "/");
  out.password = NextPiece(arg, pos, "@");
  out.connection = NextPiece(arg, pos, " ");
  return out;
}

std::string FileNameArg(std::string_view arg) {
  size_t pos = 0;
  return NextPiece(arg, pos, "@");
}

int RunScript(TqlSqlConsole& console, const std::string& fileName, int32_t handle) {
  TqlFileImport runner;
  DbDescMap registry;
  registry.SetDbHandler(handle);
  // A script must not run without its tablespaces: it would only report missing tables. SYSDB
  // that the service failed to open (damaged, unreadable, busy) is named with that fault.
  if (!registry.OpenAllTablespaces()) {
    if (const DbDescError* failure = registry.Failure()) throw *failure;
    throw DbDescError(kTablespacesClosed, KavErrPos(kModule, "RunScript", __LINE__),
                      StringVector(kSysDbName));
  }
  TqlSqlResultPrinter printer(runner, console, &TqlSqlResultPrinter::PrintViewRows);
  printer.Attach();
  runner.Run(fileName, registry, "");
  return kTqlSqlOk;
}

int RunCommandLine(TqlSqlConsole& console, const std::string& loginArg,
                   const std::string& fileArg) {
  TKaLogin login;
  const TqlSqlLoginArg parts = SplitLoginArg(loginArg);
  if (parts.user.empty()) {
    console.Write("Bad  username param!");
    return kTqlSqlBadParam;
  }
  if (parts.connection.empty()) {
    console.Write("Bad connection param!");
    return kTqlSqlBadParam;
  }
  try {
    if (!login.Login(parts.connection, parts.user, parts.password, false, "")) {
      console.Write("Cannot create connection");
      return kTqlSqlNoConnection;
    }
    const std::string fileName = FileNameArg(fileArg);
    if (fileName.empty()) {
      console.Write("Bad  filename param!");
      return kTqlSqlBadParam;
    }
    return RunScript(console, fileName, login.GetHandle());
  } catch (const KavExceptBase& e) {
    console.WriteError(e);
    return e.GetCode();
  }
}

int TqlSqlMain(TqlSqlConsole& console, int argc, const char* const* argv) {
  const int args = argc - 1;
  if (args < 2) {
    console.WriteUsage();
    return kTqlSqlUsage;
  }
  return RunGuarded(console, [&] {
    ConsoleHooks hooks(console);
    // The file name stays as given: it is a path of this system, not a text of the database.
    return RunCommandLine(console, kav::ExternalToCp1250(argv[1]), argv[2]);
  });
}

int RunGuarded(TqlSqlConsole& console, const std::function<int()>& body) {
  try {
    return body();
  } catch (const KavExceptBase& e) {
    console.WriteError(e);
  } catch (const std::exception& e) {
    console.Write(kav::ExternalToCp1250(e.what()));
  } catch (...) {
    console.Write("Unknown error");
  }
  return kTqlSqlUnexpected;
}
