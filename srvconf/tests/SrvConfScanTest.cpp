// Locating the server at library load and on a new scan, the mode, the path helpers and the error
// texts of the server configuration library.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "Cp1250.h"
#include "SrvConfFixture.h"

namespace fs = std::filesystem;

namespace {

// One machine setup and what the library should report for it: the return of ScanServer, the
// server type, the directory and the mode.
struct ScanCase {
  const char* label;
  bool win9x;
  const char* kadbsrvImage;  // null: no key
  const char* kavsrvImage;   // null: no key; "": key without the value
  const char* runValue;      // null: no value
  bool programInSystemDir;   // "kavSrv.exe" as a file in the system directory
  int32_t scanResult;
  int32_t type;
  const char* dir;  // "@system": the system directory
  int32_t xml;
};

// Worked examples: "C:\SRV\BIN\KADBSRV.EXE" gives type 2, directory "C:\SRV\BIN" and XML mode. A
// kavsrv alone gives type 1 and registry mode. Both services give scan result 9, type 3 and no
// directory. A quoted ImagePath is cut at its last backslash and keeps the leading quote. On the
// older family, services are ignored and the Run value wins over a program in the system
// directory. Nothing found gives 2, type 0 and XML mode.
const ScanCase kScanCases[] = {
    {"NtKadbsrvWindowsPath", false, "C:\\SRV\\BIN\\KADBSRV.EXE", nullptr, nullptr, false, 0, 2,
     "C:\\SRV\\BIN", 1},
    {"NtKadbsrvLinuxPath", false, "/opt/kav/bin/kadbsrv", nullptr, nullptr, false, 0, 2,
     "/opt/kav/bin", 1},
    {"NtImagePathUsedAsItStands", false, "\"C:\\Program Files\\Kav\\kadbsrv.exe\" -service",
     nullptr, nullptr, false, 0, 2, "\"C:\\Program Files\\Kav", 1},
    {"NtKavsrvOnly", false, nullptr, "/opt/kav/bin/kavsrv", nullptr, false, 0, 1, "/opt/kav/bin",
     0},
    {"NtBothServices", false, "/opt/a/kadbsrv", "/opt/b/kavsrv", nullptr, false, 9, 3, "", 1},
    {"NtKavsrvKeyWithoutImagePath", false, nullptr, "", nullptr, false, 2, 0, "", 1},
    {"NtNothing", false, nullptr, nullptr, nullptr, false, 2, 0, "", 1},
    {"NtNineXEntriesIgnored", false, nullptr, nullptr, "/opt/kav/kavsrv", true, 2, 0, "", 1},
    {"NineXRunValue", true, nullptr, nullptr, "/opt/kav/bin/kavsrv", false, 0, 2, "/opt/kav/bin",
     1},
    {"NineXRunValueWinsOverProgram", true, nullptr, nullptr, "C:\\KAV\\KAVSRV.EXE", true, 0, 2,
     "C:\\KAV", 1},
    {"NineXProgramInSystemDir", true, nullptr, nullptr, nullptr, true, 0, 1, "@system", 0},
    {"NineXNothing", true, nullptr, nullptr, nullptr, false, 2, 0, "", 1},
    {"NineXServicesIgnored", true, "/opt/a/kadbsrv", "/opt/b/kavsrv", nullptr, false, 2, 0, "", 1},
};

// gtest prints only the label for a failing parameter.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

class ScanTest : public SrvConfTest, public ::testing::WithParamInterface<ScanCase> {
 protected:
  // An empty kavsrvImage creates the key without an ImagePath value.
  void Arrange(const ScanCase& c) {
    if (c.win9x) UseWin9x();
    if (c.kadbsrvImage != nullptr) SetText(kKadbsrvKey, "ImagePath", c.kadbsrvImage);
    if (c.kavsrvImage != nullptr) {
      if (*c.kavsrvImage != '\0') {
        SetText(kKavsrvKey, "ImagePath", c.kavsrvImage);
      } else {
        ASSERT_EQ(registry_.CreateKey(kKavsrvKey), kav::kRegOk);
      }
    }
    if (c.runValue != nullptr) SetText(kRunKey, kRunValue, c.runValue);
    // An empty file is enough, under the mixed-case name "kavSrv.exe".
    if (c.programInSystemDir) WriteFile(systemDir_ + "/kavSrv.exe", "");
  }

  // "@system" stands for this test's own systemDir_, which differs from test to test.
  void ExpectFound(const ScanCase& c) {
    EXPECT_EQ(api_.IsWin9x(), c.win9x ? 1 : 0);
    EXPECT_EQ(api_.GetServerType(), c.type);
    EXPECT_EQ(ServerPath(), std::string(c.dir) == "@system" ? systemDir_ : c.dir);
    EXPECT_EQ(api_.IsXMLConfig(), c.xml);
  }
};

// The machine is arranged before Load, so the scan run at load sees it.
TEST_P(ScanTest, AtLoad) {
  const ScanCase& c = GetParam();
  Arrange(c);
  Load();
  ExpectFound(c);
}

TEST_P(ScanTest, OnRescan) {
  // Loaded on an empty machine, then the server is installed and searched for again.
  Load();
  const ScanCase& c = GetParam();
  Arrange(c);
  // UseWin9x ran after load here, so ScanWin9x makes the library read the family again.
  EXPECT_EQ(api_.ScanWin9x(), 0);
  EXPECT_EQ(api_.ScanServer(), c.scanResult);
  // A mode decided at load stands through a rescan, so ForceScan is needed for the mode to follow
  // what this scan found.
  EXPECT_EQ(api_.ForceScan(), 0);
  ExpectFound(c);
}

// The label doubles as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Machines, ScanTest, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.label); });

// An ImagePath longer than the path buffer counts as no key at all: type 0 and scan result 2.
TEST_F(SrvConfTest, ValuesThatDoNotFitThePathBufferCountAsAbsent) {
  SetText(kKadbsrvKey, "ImagePath", "/opt/" + std::string(300, 'x') + "/kadbsrv");
  Load();
  EXPECT_EQ(api_.GetServerType(), 0);
  EXPECT_EQ(api_.ScanServer(), 2);
}

// A directory with the program's name is not counted as the program.
TEST_F(SrvConfTest, ProgramNameThatIsADirectoryIsNotTheServer) {
  UseWin9x();
  fs::create_directories(systemDir_ + "/kavSrv.exe");
  Load();
  EXPECT_EQ(api_.GetServerType(), 0);
  EXPECT_EQ(api_.ScanServer(), 2);
}

// Finding both services after load gives result 9, type 3 and an empty path, yet the registry mode
// from load is kept.
TEST_F(SrvConfTest, SeveralServersLeaveTheModeAsItWas) {
  SetText(kKavsrvKey, "ImagePath", "/opt/b/kavsrv");
  Load();
  ASSERT_EQ(api_.IsXMLConfig(), 0);
  SetText(kKadbsrvKey, "ImagePath", "/opt/a/kadbsrv");
  EXPECT_EQ(api_.ScanServer(), 9);
  EXPECT_EQ(api_.GetServerType(), 3);
  EXPECT_EQ(ServerPath(), "");
  EXPECT_EQ(api_.IsXMLConfig(), 0);
}

// ForceXML sets XML mode. ForceScan returns to the mode the scan implies, which is registry for a
// kavsrv. ForceReg sets registry mode.
TEST_F(SrvConfTest, ForceFunctionsChangeTheMode) {
  SetText(kKavsrvKey, "ImagePath", "/opt/kav/kavsrv");
  Load();
  EXPECT_EQ(api_.IsXMLConfig(), 0);
  EXPECT_EQ(api_.ForceXML(), 0);
  EXPECT_EQ(api_.IsXMLConfig(), 1);
  EXPECT_EQ(api_.ForceScan(), 0);
  EXPECT_EQ(api_.IsXMLConfig(), 0);
  EXPECT_EQ(api_.ForceXML(), 0);
  EXPECT_EQ(api_.ForceReg(), 0);
  EXPECT_EQ(api_.IsXMLConfig(), 0);
  // A decided mode stands through a new scan that finds another kind of server.
  SetText(kKadbsrvKey, "ImagePath", "/opt/kav/kadbsrv");
  ASSERT_TRUE(registry_.DeleteKey(kKavsrvKey) == kav::kRegOk);
  EXPECT_EQ(api_.ScanServer(), 0);
  EXPECT_EQ(api_.GetServerType(), 2);
  EXPECT_EQ(api_.IsXMLConfig(), 0);
  EXPECT_EQ(api_.ForceScan(), 0);
  EXPECT_EQ(api_.IsXMLConfig(), 1);
}

// SetServerPath changes only the directory. The type stays 1, and ForceScan still gives registry
// mode.
TEST_F(SrvConfTest, SetServerPathKeepsTypeAndMode) {
  SetText(kKavsrvKey, "ImagePath", "/opt/kav/kavsrv");
  Load();
  EXPECT_EQ(api_.SetServerPath("/srv/other"), 0);
  EXPECT_EQ(ServerPath(), "/srv/other");
  EXPECT_EQ(api_.GetServerType(), 1);
  EXPECT_EQ(api_.IsXMLConfig(), 0);
  EXPECT_EQ(api_.ForceScan(), 0);
  EXPECT_EQ(api_.IsXMLConfig(), 0);
}

// 259 characters plus a terminator fit; 260 and null are refused with 2 and keep the previous
// path. The guard byte at kTqlSrvPathBufSize shows that GetServerPath writes within that size.
TEST_F(SrvConfTest, SetServerPathRefusesWhatGetServerPathCouldNotReturn) {
  Load();
  ASSERT_EQ(api_.SetServerPath("/srv/kav"), 0);
  EXPECT_EQ(api_.SetServerPath(std::string(259, 'd').c_str()), 0);
  EXPECT_EQ(api_.SetServerPath(std::string(260, 'e').c_str()), 2);
  EXPECT_EQ(api_.SetServerPath(nullptr), 2);
  char buf[kTqlSrvPathBufSize + 8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(api_.GetServerPath(buf), 0);
  EXPECT_EQ(std::string(buf), std::string(259, 'd'));
  EXPECT_EQ(buf[kTqlSrvPathBufSize], '#');
}

// Both '/' and '\' count as separators, and the string is cut at the second-to-last one. A
// trailing separator counts as an empty last component, so "C:\A\B\" gives "C:\A". With one
// separator, "C:\A" gives "C:"; with none, the string is left as it is.
TEST_F(SrvConfTest, RemoveLastDirCutsTwoComponentsInPlace) {
  Load();
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\A\\B\\C", "C:\\A"}, {"C:\\A\\B\\", "C:\\A"},
      {"plain", "plain"},       {"", ""},
      {"C:\\A", "C:"},          {"/a/b/c", "/a"},
      {"/a/b/", "/a"},          {"C:\\A/B\\C", "C:\\A"},
  };
  for (const auto& c : cases) {
    char buf[kTqlSrvPathBufSize];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    EXPECT_EQ(api_.RemoveLastDir(buf), 0);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  EXPECT_EQ(api_.RemoveLastDir(nullptr), 0);
}

// Codes 0 to 9 index the texts; anything else gives the last one. Each text is compared after
// conversion to code page 1250 and must fit kTqlSrvErrorBufSize with its terminator.
TEST_F(SrvConfTest, ErrorTextsByCode) {
  Load();
  const char* texts[] = {
      "A művelet nem okozott hibát.",
      "A konfigurációs fájl nem található!",
      "A megadott elérési út nem található!",
      "Nem megfelelő fájl!",
      "A fájl tartalma nem megfelelő!",
      "Fájl olvasási hiba!",
      "Fájl írási hiba!",
      "A megadott szolgáltatás nem található!",
      "A kulcs nem található!",
      "A gépen több szerver is található!",
      "Ismeretlen hiba!",
  };
  // -1 and 10 to 11 cover both sides outside the known codes.
  for (int32_t code = -1; code <= 11; ++code) {
    const char* utf8 = (code < 0 || code > 9) ? texts[10] : texts[code];
    char buf[kTqlSrvErrorBufSize];
    EXPECT_EQ(api_.GetErrorMsg(code, buf), 0);
    EXPECT_EQ(std::string(buf), kav::Utf8ToCp1250(utf8)) << code;
    EXPECT_LT(std::strlen(buf), sizeof buf);
  }
}

// Checks the built file itself, not the per-test copy. Any extra exported symbol, not only a
// missing one, fails the comparison.
TEST_F(SrvConfTest, ExportsExactlyTheSixteenFunctions) {
  const std::string lib = std::string(std::getenv("KAV_BIN_DIR")) + "/libTQLSrvConf.so";
  FILE* p = popen(("nm -D --defined-only '" + lib + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    char type = 0;
    char name[400] = {};
    unsigned long long addr = 0;
    // Only lines with an address, a type letter and a name are counted. %399s keeps the name
    // within its 400-byte buffer.
    if (std::sscanf(line, "%llx %c %399s", &addr, &type, name) == 3) names.insert(name);
  }
  // A nonzero status means nm itself failed, so the list cannot be trusted.
  ASSERT_EQ(pclose(p), 0);
  const std::set<std::string> expected = {
      "ReadSrvParam",  "ReadServiceParam", "WriteSrvParam", "WriteServiceParam",
      "ScanServer",    "GetServerType",    "GetServerPath", "SetServerPath",
      "RemoveLastDir", "IsXMLConfig",      "ForceXML",      "ForceReg",
      "ForceScan",     "IsWin9x",          "ScanWin9x",     "GetErrorMsg"};
  EXPECT_EQ(names, expected);
}

}  // namespace
