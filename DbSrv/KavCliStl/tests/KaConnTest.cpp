/*
 * Tests how TKaLogin reads a connection from the registry into the fixed connection block, checks
 * a name and password against SYSDB's user table, reports refusals, releases handles and drives
 * the login dialog. Each test gets its own testsvc::Service in svc_, which is built before SetUp
 * and sets up the registry file, the data directory and the connection KAVTEST. Registry writes in
 * a test therefore land in that test's own file. SetUp routes every report into gReports, and
 * TearDown removes the hook again.
 */
#include "KaConn.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "Cp1250.h"
#include "KaPassword.h"
#include "Machine.h"
#include "Registry.h"
#include "Reporter.h"
#include "ScriptedPrompt.h"
#include "TestService.h"
#include "TqlLogin.h"

namespace {

using testsvc::ErrorOf;

// Registry key of the connection "BLOCK", which ReadConnectionInfo("BLOCK", ...) reads.
constexpr char kBlockKey[] = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\BLOCK";

std::vector<std::string> gReports;
// Each report is stored as "caption: text" converted from CP1250 to UTF-8, so it can be compared
// with the UTF-8 literals below.
void CaptureReport(const std::string& caption, const std::string& text) {
  gReports.push_back(kav::Cp1250ToUtf8(caption) + ": " + kav::Cp1250ToUtf8(text));
}

// The two reports the dialog test expects, in this order: first for the wrong password, then for
// the disabled user.
const std::string kUnknown = "Bejelentkezés: Ismeretlen a felhasználónév vagy hibás a jelszó!";
const std::string kDisabled = "Bejelentkezés: A felhasználó tiltott!";

// Little-endian read: bytes 04 03 02 01 give 0x01020304. The top byte is cast first because a
// promoted int shifted into bit 31 would overflow.
uint32_t U32At(const ConnectionBlock& b, size_t offset) {
  return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 |
         static_cast<uint32_t>(b[offset + 3]) << 24;
}

// Reads up to the first zero byte, so the field must be terminated within the block.
std::string TextAt(const ConnectionBlock& b, size_t offset) {
  return std::string(reinterpret_cast<const char*>(b.data() + offset));
}

class KaConnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReports.clear();
    kav::SetReporter(&CaptureReport);
  }
  // Clearing the reporter stops later code from writing into a test's gReports.
  void TearDown() override { kav::SetReporter(nullptr); }

  testsvc::Service svc_;
};

TEST_F(KaConnTest, ConnectionBlockFieldsLieAtTheirOffsets) {
  kav::Registry reg;
  reg.SetValue(kBlockKey, "Service", kav::RegValue::Text("kavtest"));
  reg.SetValue(kBlockKey, "Server", kav::RegValue::Text("/srv/data"));
  reg.SetValue(kBlockKey, "DefaultUser", kav::RegValue::Text("VENDEG"));
  reg.SetValue(kBlockKey, "Openmode", kav::RegValue::Text("s"));
  reg.SetValue(kBlockKey, "UseBlob", kav::RegValue::Text("1"));  // the character '1'
  reg.SetValue(kBlockKey, "Timeout", kav::RegValue::Dword(0x01020304));
  reg.SetValue(kBlockKey, "EnableEvents", kav::RegValue::Dword(1));  // the byte 1
  reg.SetValue(kBlockKey, "UseLock",
               kav::RegValue{kav::kRegTypeBinary, std::string("\x07\x08", 2)});

  TKaLogin login;
  ConnectionBlock b;
  // A byte that ReadConnectionInfo leaves unwritten stays 0xEE and fails the zero-padding checks
  // below.
  b.fill(0xEE);
  ASSERT_TRUE(login.ReadConnectionInfo("BLOCK", b));
  EXPECT_EQ(login.GetService(), "kavtest");

  // One block field: its expected bytes, padded with zeros to its width.
  struct Field {
    size_t offset, width;
    std::string bytes;  // then zeros up to width
  };
  const std::string computer = kav::ComputerName();
  const uint32_t pid = static_cast<uint32_t>(getpid());
  // The process id in the same little-endian order as Timeout.
  const std::string pidBytes{char(pid), char(pid >> 8), char(pid >> 16), char(pid >> 24)};
  // Listed in offset order. UseLock's two binary bytes keep only the first (07) in their one-byte
  // field, and Timeout 0x01020304 appears as 04 03 02 01.
  const std::vector<Field> table = {
      {0, 4, std::string("\xD3\0\0\0", 4)},  // 211
      {4, 4, std::string("\x02\0\0\0", 4)},
      {8, 32, "VENDEG"},
      {40, 32, computer},
      {72, 32, "/srv/data"},
      {104, 32, "kavtest"},
      {136, 32, ""},
      {168, 32, "s"},
      {200, 1, "1"},
      {201, 1, "\x07"},
      {202, 1, std::string("\x01", 1)},
      {203, 4, pidBytes},
      {207, 4, "\x04\x03\x02\x01"},
  };
  // covered is the end of the previous field. Each field must start exactly there, so the table
  // has no gaps, and the last one must end at kBlockSize (207 + 4 = 211).
  size_t covered = 0;
  for (const Field& f : table) {
    SCOPED_TRACE(f.offset);
    EXPECT_EQ(f.offset, covered);
    std::string expected = f.bytes;
    expected.resize(f.width, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + f.offset), f.width), expected);
    covered = f.offset + f.width;
  }
  EXPECT_EQ(covered, kaconn::kBlockSize);
}

// A value of the wrong type or one that does not fit comes out as zeros and does not fail the
// whole read. A 32-character text needs 33 bytes with its terminator, so only 31 characters fit.
TEST_F(KaConnTest, BadRegistryValuesLeaveTheirFieldsZero) {
  kav::Registry reg;
  reg.SetValue(kBlockKey, "Service", kav::RegValue::Dword(7));                   // wrong type
  reg.SetValue(kBlockKey, "Server", kav::RegValue::Text(std::string(32, 's')));  // 32: too long
  reg.SetValue(kBlockKey, "DefaultUser", kav::RegValue::Text(std::string(31, 'u')));  // fits
  reg.SetValue(kBlockKey, "Openmode", kav::RegValue::Text(std::string(300, 'o')));
  reg.SetValue(kBlockKey, "UseBlob", kav::RegValue{kav::kRegTypeBinary, std::string(300, 'b')});
  reg.SetValue(kBlockKey, "Timeout", kav::RegValue{kav::kRegTypeBinary, std::string("\x05", 1)});

  TKaLogin login;
  ConnectionBlock b;
  ASSERT_TRUE(login.ReadConnectionInfo("BLOCK", b));
  // Service was a DWORD, so the login keeps no service name either.
  EXPECT_EQ(login.GetService(), "");
  EXPECT_EQ(TextAt(b, kaconn::kOffService), "");
  EXPECT_EQ(TextAt(b, kaconn::kOffServer), "");
  EXPECT_EQ(TextAt(b, kaconn::kOffUser), std::string(31, 'u'));
  EXPECT_EQ(TextAt(b, kaconn::kOffOpenmode), "");
  EXPECT_EQ(b[kaconn::kOffUseBlob], 0);
  // A one-byte binary Timeout is widened: 05 reads back as 5.
  EXPECT_EQ(U32At(b, kaconn::kOffTimeout), 5u);
  EXPECT_EQ(b[kaconn::kOffUseLock], 0);  // missing

  // A connection that is missing returns false and zeroes every byte of the block. An empty name
  // and a name climbing out of the key with ".." are refused too.
  b.fill(0xEE);
  EXPECT_FALSE(login.ReadConnectionInfo("NINCS", b));
  EXPECT_EQ(b, ConnectionBlock{});
  EXPECT_FALSE(login.ReadConnectionInfo("", b));
  EXPECT_FALSE(login.ReadConnectionInfo("BLOCK\\..", b));
}

TEST_F(KaConnTest, LoginChecksNameAndPasswordAgainstTheUserTable) {
  svc_.AddUser("ANNA", 11, 1, KaPassword::Hash("TITOK"));
  svc_.AddUser("BELA", 12, 0, KaPassword::Hash("JELSZO"));     // disabled
  svc_.AddUser("CILI", 13, 1, KaPassword::Hash("kicsi"));      // stored in lower case
  // The old scrambled form still logs in (denes, row 5), while a damaged hash (elek) only refuses.
  svc_.AddUser("DENES", 14, 1, KaPassword::Scramble("REGI"));  // the old scrambled form
  svc_.AddUser("ELEK", 15, 1, "$argon2id$v=19$m=65536,t=2,p=1$tönkrement");  // damaged hash

  static const std::string kLongName(40, 'a');
  struct Case {
    const char* user;
    const char* password;
    bool connected;
    int32_t userId;
  };
  const Case cases[] = {
      {"anna", "titok", true, 11},  // name without case, password upper-cased
      {"ANNA", "rossz", false, -1},
      {"Bela", "jelszo", false, -1},  // disabled: refused (the id is reset with the login)
      {"cili", "kicsi", false, -1},   // lower case never matches
      {"denes", "regi", true, 14},
      {"elek", "barmi", false, -1},
      {"nincs", "titok", false, -1},
      {kLongName.c_str(), "titok", false, -1},  // longer than the block's field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    TKaLogin login;
    // A fresh login per case, with the dialog off. On success GetHandle and the SYSDB description
    // carry the same handle.
    EXPECT_EQ(login.Login("kavtest", c.user, c.password, false, ""), c.connected);
    EXPECT_EQ(login.IsConnected(), c.connected);
    EXPECT_EQ(login.GetUserId(), c.userId);
    EXPECT_EQ(login.GetHandle() != kNoDbHandle, c.connected);
    if (c.connected) {
      EXPECT_EQ(login.GetService(), "kavtest");
      EXPECT_EQ(login.GetDescMap()["SYSDB"].GetDbHandler(), login.GetHandle());
    }
  }
  EXPECT_TRUE(gReports.empty());  // without the dialog nothing is shown
}

// The error names the connection upper-cased and the KaConn source file, and leaves no dialog
// behind.
TEST_F(KaConnTest, ConnectionMissingFromTheRegistryRaises10039) {
  TKaLogin login;
  StringVector args;
  KavErrPos pos;
  EXPECT_EQ(ErrorOf([&] { login.Login("nincsilyen", "ANNA", "TITOK", false, ""); }, &args, &pos),
            kDbLibNoService);
  EXPECT_EQ(args, StringVector("NINCSILYEN"));
  EXPECT_EQ(pos.file, "KaConn");
  EXPECT_FALSE(login.IsConnected());
  EXPECT_EQ(login.GetHandle(), kNoDbHandle);
  EXPECT_EQ(LoginDialog(), nullptr);
}

TEST_F(KaConnTest, ServerTheBlockCannotCarryIsRefusedNotTakenForTheDefault) {
  // The service "kavtest" stands in the default directory: an empty "Server" would open it.
  svc_.AddUser("ANNA", 11, 1, KaPassword::Hash("TITOK"));
  struct Case {
    const char* connection;
    kav::RegValue server;
  } cases[] = {
      {"EXACT32", kav::RegValue::Text("/" + std::string(31, 'm'))},
      {"PAST260", kav::RegValue::Text("/" + std::string(299, 'm'))},
      {"NUMBER", kav::RegValue::Dword(7)},
  };
  kav::Registry reg;
  // Each case gets its own registry key under kConnectionsKey. Each must fail with
  // kDbLibNameTooLong, naming the connection and the "Server" value, and open no handle.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    const std::string key = std::string(kConnectionsKey) + c.connection;
    reg.SetValue(key, "Service", kav::RegValue::Text("kavtest"));
    reg.SetValue(key, "Server", c.server);
    TKaLogin login;
    StringVector args;
    KavErrPos pos;
    EXPECT_EQ(ErrorOf([&] { login.Login(c.connection, "ANNA", "TITOK", false, ""); }, &args, &pos),
              kDbLibNameTooLong);
    EXPECT_EQ(args, StringVector() << c.connection << "Server");
    EXPECT_EQ(pos.file, "KaConn");
    EXPECT_FALSE(login.IsConnected());
    EXPECT_EQ(login.GetHandle(), kNoDbHandle);
  }
  // Without a "Server" the connection names the default directory, as it always did.
  reg.DeleteValue(std::string(kConnectionsKey) + "NUMBER", "Server");
  TKaLogin login;
  EXPECT_TRUE(login.Login("NUMBER", "ANNA", "TITOK", false, ""));
}

TEST_F(KaConnTest, UnreadableRegistryIsReportedWithFileAndLineAndLeftAlone) {
  const std::string path = kav::Registry::DefaultPath();
  struct Case {
    const char* name;
    std::string text;       // the file's whole content
    std::string reportHas;  // what the report must name
  };
  const Case cases[] = {
      {"broken value line",
       "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\software\\kadbclients\\KAVTEST]\n"
       "\"Service\"=\"kavtest\"\n\"Server\"=broken\n",
       path + ":5: "},
      {"no header", "not a registry\n", path + ":1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    gReports.clear();
    TKaLogin login;
    // A file that cannot be parsed counts as a missing service. There is exactly one report,
    // naming the file and the line that failed.
    EXPECT_EQ(ErrorOf([&] { login.Login("kavtest", "ANNA", "TITOK", false, ""); }),
              kDbLibNoService);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_NE(gReports[0].find(c.reportHas), std::string::npos) << gReports[0];
    // The file must be byte for byte as written: the login never rewrites it.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
  }
}

TEST_F(KaConnTest, RefusalsOfTheLibraryNameTheConnectionAndTheStep) {
  kav::Registry reg;
  const std::string base = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\";
  reg.SetValue(base + "GHOST", "Service", kav::RegValue::Text("ghost"));  // no such service
  reg.SetValue(base + "URES", "Service", kav::RegValue::Text("ures"));    // a service without SYSDB
  // Builds the service "ures" directly through the client library, with no SYSDB tablespace in it.
  int32_t h = 0;
  ASSERT_EQ(fncLoader.pfCreateDbHandler(&h), 0);
  ASSERT_EQ(fncLoader.pfConnect(h, ""), 0);
  ASSERT_EQ(fncLoader.pfCreateDatabase(h, "ures", "", ""), 0);
  fncLoader.pfFreeDbHandler(h);

  struct Case {
    const char* connection;
    int code;
    StringVector args;
  };
  // Each refusal names the connection upper-cased, then the step that failed.
  const Case cases[] = {
      {"ghost", kDbLibNoService,
       StringVector() << "GHOST"
                      << "InitUserEx"},
      {"ures", 10004,
       StringVector() << "URES"
                      << "OpenTablespace: SYSDB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    TKaLogin login;
    StringVector args;
    EXPECT_EQ(ErrorOf([&] { login.Login(c.connection, "ANNA", "TITOK", false, ""); }, &args),
              c.code);
    EXPECT_EQ(args, c.args);
    EXPECT_FALSE(login.IsConnected());
    EXPECT_EQ(login.GetHandle(), kNoDbHandle);
  }

  // Without the client library the first function the login needs is named.
  fncLoader.Unload();
  TKaLogin login;
  StringVector args;
  const int code = ErrorOf([&] { login.Login("KAVTEST", "ANNA", "TITOK", false, ""); }, &args);
  // The library is loaded again before the checks, so a failing EXPECT cannot leave later tests
  // without it.
  fncLoader.Load();
  EXPECT_EQ(code, kDbLibFunctionUnavailable);
  EXPECT_EQ(args, StringVector("pfCreateDbHandler"));
}

TEST_F(KaConnTest, ASecondLoginReleasesTheFirstHandle) {
  svc_.AddUser("ANNA", 11, 1, KaPassword::Hash("TITOK"));
  TKaLogin login;
  ASSERT_TRUE(login.Login("KAVTEST", "ANNA", "TITOK", false, "kod"));
  const int32_t first = login.GetHandle();
  ASSERT_TRUE(login.Login("KAVTEST", "ANNA", "TITOK", false, ""));
  // A nonzero result shows the handle was freed when the second Login replaced it.
  EXPECT_NE(fncLoader.pfFreeDbHandler(first), 0);  // released already
  // Destroy drops the connection and resets the user id to -1.
  login.Destroy();
  EXPECT_FALSE(login.IsConnected());
  EXPECT_EQ(login.GetUserId(), -1);
}

TEST_F(KaConnTest, DialogIsShownAgainAfterARefusalUntilTheUserGetsIn) {
  svc_.AddUser("ANNA", 11, 1, KaPassword::Hash("TITOK"));
  svc_.AddUser("BELA", 12, 0, KaPassword::Hash("JELSZO"));
  // A second connection, so the dialog's list has two sorted entries.
  kav::Registry().CreateKey("HKEY_LOCAL_MACHINE\\software\\kadbclients\\MASIK");
  ScriptedPrompt prompt({Enter("anna", "rossz"), Enter("bela", "jelszo"), Enter("anna", "titok")});
  TKaLogin login;
  int hooks = 0;
  // The hook lambda captures nothing, so it reaches the counter through this static pointer.
  static int* hookCount;
  hookCount = &hooks;
  login.SetConnectHook([] { ++*hookCount; });
  ASSERT_TRUE(login.Login("kavtest", "", "", true, ""));
  EXPECT_EQ(prompt.runs, 3u);
  // Each refused attempt reports once and reopens the dialog. The third attempt gets in after
  // three runs.
  EXPECT_EQ(gReports, (std::vector<std::string>{kUnknown, kDisabled}));
  // The hook runs only on the successful connect.
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(login.GetUserId(), 11);
  // The name and connection come back upper-cased.
  EXPECT_EQ(login.GetUser(), "ANNA");
  EXPECT_EQ(login.GetConnection(), "KAVTEST");
  EXPECT_EQ(LoginDialog(), nullptr);
  // Each opening showed the sorted list with the connection preselected; OK was off the first
  // time (no user yet) and on afterwards (the dialog keeps what was typed).
  ASSERT_EQ(prompt.opened.size(), 3u);
  for (const auto& o : prompt.opened) {
    EXPECT_EQ(o.combo, (std::vector<std::string>{"KAVTEST", "MASIK"}));
    EXPECT_EQ(o.selection, 0);
  }
  EXPECT_FALSE(prompt.opened[0].ok);
  EXPECT_TRUE(prompt.opened[1].ok);
  EXPECT_TRUE(prompt.opened[2].ok);
}

TEST_F(KaConnTest, CancelInTheFirstDialogShowsNothing) {
  // The single step answers Cancel, so Login returns false without reporting.
  ScriptedPrompt prompt({[](TTqlLogin&) { return false; }});
  TKaLogin login;
  EXPECT_FALSE(login.Login("kavtest", "ANNA", "TITOK", true, ""));
  EXPECT_EQ(prompt.runs, 1u);
  EXPECT_TRUE(prompt.opened[0].ok);  // everything given and the connection found
  EXPECT_TRUE(gReports.empty());
  EXPECT_EQ(LoginDialog(), nullptr);
}

}  // namespace
