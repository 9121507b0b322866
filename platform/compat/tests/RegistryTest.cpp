/*
 * Tests the file-backed registry through the Registry class alone: each test writes through one
 * object, reads back through the same or a fresh one, and checks both the returned values and the
 * exact text left in the file. Besides plain round trips it covers bad names, damaged, oversized
 * and unwritable files, links planted at the writer's own file names, another writer changing the
 * file between calls, and several processes writing at once.
 */
#include "Registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "KavTestDir.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

// Most tests put their values under this key.
constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\VIMORKA";

// Reads the whole file as raw bytes with no line-end translation, so the exact text the registry
// wrote can be compared.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes raw text and creates any missing directories, so a test can plant a file before the
// registry has made its directory.
void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Builds a value with any type number and bytes, including combinations that RegValue::Text and
// Dword never make.
RegValue Raw(uint32_t type, std::string data) {
  RegValue v;
  v.type = type;
  v.data = std::move(data);
  return v;
}

// A private directory per test; the registry file sits one level down so that the first write
// has to create its directory.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kavtest::FreshTestDir("registry.");
    path_ = dir_ / "conf" / "registry.reg";
  }

  std::string Text() const { return ReadFile(path_); }

  fs::path dir_;
  fs::path path_;
};

// Reads of a missing file must behave as an empty registry and create nothing; the first write
// then creates the directory and every parent key.
TEST_F(RegistryTest, MissingFileIsEmptyAndTheFirstWriteCreatesIt) {
  Registry reg(path_.string());
  RegValue v;
  EXPECT_FALSE(reg.KeyExists(kKey));
  EXPECT_EQ(reg.QueryValue(kKey, "Server", v), kRegNotFound);
  std::vector<std::string> names;
  EXPECT_EQ(reg.EnumSubKeys("HKEY_LOCAL_MACHINE", names), kRegOk);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(fs::exists(path_.parent_path())) << "reading must not create anything";

  ASSERT_EQ(reg.SetValue(kKey, "Server", RegValue::Text("db1")), kRegOk) << reg.LastError();
  EXPECT_EQ(reg.SetValue(kKey, "", RegValue::Text("def")), kRegOk);
  EXPECT_EQ(reg.SetValue(kKey, "Port", RegValue::Dword(30)), kRegOk);
  // Each missing parent key gets its own empty section, values keep their write order, the default
  // value is written as @, and a dword is eight lowercase hex digits: 30 becomes 0000001e.
  EXPECT_EQ(Text(),
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\software]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\software\\kadbclients]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\software\\kadbclients\\VIMORKA]\n"
            "\"Server\"=\"db1\"\n"
            "@=\"def\"\n"
            "\"Port\"=dword:0000001e\n"
            "\n");
  EXPECT_TRUE(reg.LastError().empty());
}

// Each value must come back with exactly its type and bytes, including text without a terminator,
// odd type numbers and a 300-byte binary; no line of the file may pass 80 characters, so long hex
// data has to wrap.
TEST_F(RegistryTest, EveryValueTypeRoundTripsWithItsRawBytes) {
  std::string big;
  // Because 7 and 256 share no factor, i * 7 runs through every byte value, zeros and high bytes
  // included.
  for (int i = 0; i < 300; ++i) big += static_cast<char>(i * 7);
  struct Case {
    const char* name;
    RegValue value;
  } cases[] = {
      {"text", RegValue::Text("plain text")},
      {"empty text", RegValue::Text("")},
      {"no terminator", Raw(kRegTypeSz, "abc")},
      {"no bytes at all", Raw(kRegTypeSz, "")},
      {"two terminators", Raw(kRegTypeSz, std::string("ab\0\0", 4))},
      {"embedded zero", Raw(kRegTypeSz, std::string("a\0b\0", 4))},
      {"line breaks", RegValue::Text("one\r\ntwo\nthree\r")},
      {"binary with zeros", Raw(kRegTypeBinary, std::string("\0\x01\xff\0", 4))},
      {"empty binary", Raw(kRegTypeBinary, "")},
      {"long binary", Raw(kRegTypeBinary, big)},
      {"dword", RegValue::Dword(0xDEADBEEF)},
      {"short dword", Raw(kRegTypeDword, "\x01\x02")},
      {"multi", Raw(kRegTypeMultiSz, std::string("one\0k\xE9t\0\0", 9))},
      {"expand", Raw(kRegTypeExpandSz, std::string("%HOME%\\kav\0", 11))},
      {"none", Raw(kRegTypeNone, "x")},
      {"qword", Raw(0xb, std::string("\x01\0\0\0\0\0\0\x80", 8))},
      {"big type number", Raw(0x12345678, "z")},
  };
  Registry writer(path_.string());
  for (const auto& c : cases) ASSERT_EQ(writer.SetValue(kKey, c.name, c.value), kRegOk) << c.name;

  Registry reader(path_.string());
  for (const auto& c : cases) {
    RegValue got;
    ASSERT_EQ(reader.QueryValue(kKey, c.name, got), kRegOk) << c.name;
    EXPECT_EQ(got.type, c.value.type) << c.name;
    EXPECT_EQ(got.data, c.value.data) << c.name;
  }
  std::string text = Text();
  EXPECT_NE(text.find("\"text\"=\"plain text\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"dword\"=dword:deadbeef\n"), std::string::npos);
  EXPECT_NE(text.find("\"binary with zeros\"=hex:00,01,ff,00\n"), std::string::npos);
  // A kRegTypeSz value without its terminating zero is written as hex(1) so its exact bytes
  // survive: abc is 61,62,63.
  EXPECT_NE(text.find("\"no terminator\"=hex(1):61,62,63\n"), std::string::npos);
  // A type number with no name of its own appears in hex: 0x12345678 as hex(12345678), and z as
  // 7a.
  EXPECT_NE(text.find("\"big type number\"=hex(12345678):7a\n"), std::string::npos);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// Names match in any case of A to Z, but the first spelling written stays; a later write in other
// case changes only the data.
TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
  Registry reg(path_.string());
  ASSERT_EQ(reg.SetValue(kKey, "Server", RegValue::Text("a")), kRegOk);
  ASSERT_EQ(reg.SetValue("hkey_local_machine\\SOFTWARE\\KADBCLIENTS\\vimorka", "SERVER",
                         RegValue::Text("b")),
            kRegOk);
  RegValue v;
  ASSERT_EQ(reg.QueryValue("HKEY_LOCAL_MACHINE\\Software\\KadbClients\\Vimorka", "server", v),
            kRegOk);
  EXPECT_EQ(v.AsText(), "b");
  std::vector<std::string> names;
  ASSERT_EQ(reg.EnumValues(kKey, names), kRegOk);
  EXPECT_EQ(names, std::vector<std::string>{"Server"});
  ASSERT_EQ(reg.EnumSubKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\KADBCLIENTS", names), kRegOk);
  // The key keeps the case of its first creation, VIMORKA, though the later write spelled it
  // vimorka.
  EXPECT_EQ(names, std::vector<std::string>{"VIMORKA"});

  // Only A-Z fold: accented capitals are other names.
  ASSERT_EQ(reg.SetValue(kKey, "\xC1rv\xEDz", RegValue::Text("upper")), kRegOk);  // Árvíz
  ASSERT_EQ(reg.SetValue(kKey, "\xE1rv\xEDz", RegValue::Text("lower")), kRegOk);  // árvíz
  // Only the plain letters of the query differ in case from the first name, so it finds Árvíz, not
  // árvíz.
  ASSERT_EQ(reg.QueryValue(kKey, "\xC1RV\xEDZ", v), kRegOk);
  EXPECT_EQ(v.AsText(), "upper");
  ASSERT_EQ(reg.EnumValues(kKey, names), kRegOk);
  // Server, Árvíz and árvíz: the two accented spellings are separate values.
  EXPECT_EQ(names.size(), 3u);
  // Á in code page 1250 is not folded to A, so this key is not VIMORKA.
  EXPECT_FALSE(reg.KeyExists("HKEY_LOCAL_MACHINE\\software\\kadbclients\\VIMORK\xC1"));
}

// Quotes, backslashes, line breaks, brackets and high bytes must survive the file in key paths,
// value names and data, and the file itself must be valid UTF-8.
TEST_F(RegistryTest, QuotesBackslashesLineBreaksAndAccentsRoundTrip) {
  const std::string key = std::string(
      "HKEY_LOCAL_MACHINE\\software\\\xC1rv\xEDzt\xFBr\xF5 \"t\xFCk\xF6rf\xFAr\xF3g\xE9p\"");
  struct Case {
    std::string name;
    std::string text;
  } cases[] = {
      {"quote\"in name", "say \"hi\""},
      {"back\\slash\\", "C:\\Program Files\\Kav\\"},
      {"\\\"", "\\\""},
      {"\xE9kezet", "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p \x80"},
      {"multi line", "first\nsecond \"quoted\" \\ end\n"},
      {"=@[]", "=@[]"},
      {"all high bytes",
       [] {
         std::string s;
         for (int b = 0x80; b < 0x100; ++b) s += static_cast<char>(b);
         return s;
       }()},
  };
  Registry reg(path_.string());
  for (const auto& c : cases)
    ASSERT_EQ(reg.SetValue(key, c.name, RegValue::Text(c.text)), kRegOk) << c.name;

  Registry fresh(path_.string());
  for (const auto& c : cases) {
    RegValue v;
    ASSERT_EQ(fresh.QueryValue(key, c.name, v), kRegOk) << c.name;
    EXPECT_EQ(v.type, kRegTypeSz);
    // Text always comes back with one terminating zero added to the bytes given.
    EXPECT_EQ(v.data, c.text + '\0') << c.name;
  }
  std::vector<std::string> names;
  ASSERT_EQ(fresh.EnumValues(key, names), kRegOk);
  ASSERT_EQ(names.size(), std::size(cases));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], cases[i].name);
  ASSERT_EQ(fresh.EnumSubKeys("HKEY_LOCAL_MACHINE\\software", names), kRegOk);
  EXPECT_EQ(names,
            std::vector<std::string>{"\xC1rv\xEDzt\xFBr\xF5 \"t\xFCk\xF6rf\xFAr\xF3g\xE9p\""});

  std::string text = Text();
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\software\\Árvíztűrő \"tükörfúrógép\"]\n"),
            std::string::npos);
  // In the file, each quote and each backslash inside a quoted string gets a backslash in front.
  EXPECT_NE(text.find("\"quote\\\"in name\"=\"say \\\"hi\\\"\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"back\\\\slash\\\\\"=\"C:\\\\Program Files\\\\Kav\\\\\"\n"),
            std::string::npos);
}

// Every call on a bad key path or value name fails with kRegBadParam and a reason, and nothing is
// written: the file is still missing at the end.
TEST_F(RegistryTest, NamesTheFileCannotHoldAreRefused) {
  Registry reg(path_.string());
  // Empty, trailing, leading or doubled separators, an unknown or missing root, and characters a
  // section line cannot carry.
  const std::string badKeys[] = {
      "",
      "HKEY_LOCAL_MACHINE\\",
      "\\HKEY_LOCAL_MACHINE\\a",
      "HKEY_LOCAL_MACHINE\\a\\\\b",
      "HKEY_NOWHERE\\a",
      "software\\kadbclients",
      "HKEY_LOCAL_MACHINE\\a[b",
      "HKEY_LOCAL_MACHINE\\a]b",
      "HKEY_LOCAL_MACHINE\\a\nb",
      "HKEY_LOCAL_MACHINE\\a\rb",
      std::string("HKEY_LOCAL_MACHINE\\a\0b", 22),
  };
  for (const auto& key : badKeys) {
    EXPECT_EQ(reg.CreateKey(key), kRegBadParam) << key;
    EXPECT_EQ(reg.SetValue(key, "v", RegValue::Text("x")), kRegBadParam) << key;
    EXPECT_FALSE(reg.LastError().empty());
    EXPECT_FALSE(reg.KeyExists(key)) << key;
  }
  const std::string badValues[] = {"a\nb", "a\rb", std::string("a\0b", 3)};
  for (const auto& name : badValues) {
    EXPECT_EQ(reg.SetValue(kKey, name, RegValue::Text("x")), kRegBadParam);
  }
  EXPECT_EQ(reg.DeleteKey("HKEY_LOCAL_MACHINE"), kRegBadParam);
  EXPECT_FALSE(fs::exists(path_));
}

// Each damaged text must make every call fail with kRegBadDb and a LastError that begins with the
// file and the line of the damage, and the file must stay byte for byte as it was.
TEST_F(RegistryTest, DamagedFileIsReportedAndNeverReplaced) {
  // Besides broken syntax, a version 5 header, a deletion entry and data that is not valid UTF-8
  // all count as damage here.
  struct Case {
    const char* what;
    std::string text;
    // The line LastError has to name, counted from 1; damage in a continuation line is placed on
    // that line, not on the line where the value began.
    int line;
  } cases[] = {
      {"no header", "[HKEY_LOCAL_MACHINE\\a]\n", 1},
      {"wrong header", "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\a]\n", 1},
      {"open quote", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=\"abc\n", 4},
      {"bad dword", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=\"1\"\n\"y\"=dword:123456789\n", 5},
      {"bad hex in a continued line",
       "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=hex:01,02,\\\n  03,zz\n", 5},
      {"hex continued past the end", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=hex:01,\\\n", 4},
      {"value before a key", "REGEDIT4\n\"x\"=\"1\"\n", 2},
      {"unknown root", "REGEDIT4\n\n[HKEY_NOWHERE\\a]\n", 3},
      {"unclosed key", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a\n", 3},
      {"not UTF-8", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=\"\xE1rv\xEDz\"\n", 4},
      {"deletion entry", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=-\n", 4},
      {"stray line", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\a]\nx=1\n", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path_, c.text);
    Registry reg(path_.string());
    const std::string where = path_.string() + ":" + std::to_string(c.line) + ": ";

    EXPECT_EQ(reg.SetValue("HKEY_LOCAL_MACHINE\\a", "new", RegValue::Text("v")), kRegBadDb);
    // rfind from position 0 can only match at the start, so this checks that LastError begins with
    // file and line.
    EXPECT_EQ(reg.LastError().rfind(where, 0), 0u) << reg.LastError();
    EXPECT_EQ(reg.CreateKey("HKEY_LOCAL_MACHINE\\b"), kRegBadDb);
    EXPECT_EQ(reg.DeleteKey("HKEY_LOCAL_MACHINE\\a"), kRegBadDb);
    RegValue v;
    EXPECT_EQ(reg.QueryValue("HKEY_LOCAL_MACHINE\\a", "x", v), kRegBadDb);
    std::vector<std::string> names;
    EXPECT_EQ(reg.EnumSubKeys("HKEY_LOCAL_MACHINE", names), kRegBadDb);
    EXPECT_EQ(reg.EnumValues("HKEY_LOCAL_MACHINE\\a", names), kRegBadDb);
    // KeyExists has no code to return; it gives false, and LastError still holds the file and
    // line.
    EXPECT_FALSE(reg.KeyExists("HKEY_LOCAL_MACHINE\\a"));
    EXPECT_EQ(reg.LastError().rfind(where, 0), 0u) << reg.LastError();
    EXPECT_EQ(Text(), c.text) << "a damaged file must stay as it is";
  }
}

TEST_F(RegistryTest, WindowsStyleFileReads) {
  // As a Windows export or a hand edit leaves it: CR LF, a comment, a key whose parents have no
  // section, wrapped hex, capital hex digits, spaces around '=', single backslashes in a path.
  const std::string text =
      "REGEDIT4\r\n"
      "\r\n"
      "; carried over from the old machine\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KADBCLIENTS\\VIMORKA]\r\n"
      "@=\"default\"\r\n"
      "\"Server\" = \"C:\\Kav\\data\"\r\n"
      "\"Port\"=dword:0000ABCD\r\n"
      "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
      "  16,17,18,19,1A,1B\r\n"
      "\"Multi\"=hex(7):61,00,62,00,\\\r\n"
      "  00\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KADBCLIENTS\\OTHER]\r\n"
      "\"Service\"=\"x\"\r\n";
  WriteFile(path_, text);
  Registry reg(path_.string());
  RegValue v;
  ASSERT_EQ(reg.QueryValue(kKey, "", v), kRegOk) << reg.LastError();
  EXPECT_EQ(v.AsText(), "default");
  ASSERT_EQ(reg.QueryValue(kKey, "server", v), kRegOk);
  EXPECT_EQ(v.AsText(), "C:\\Kav\\data");
  ASSERT_EQ(reg.QueryValue(kKey, "Port", v), kRegOk);
  // dword:0000ABCD reads with capital digits as 0xABCD, stored little-endian just as Dword makes
  // it.
  EXPECT_EQ(v.data, RegValue::Dword(0xABCD).data);
  ASSERT_EQ(reg.QueryValue(kKey, "Blob", v), kRegOk);
  // 22 bytes on the first line and 6 after the continuation, joined into one value.
  ASSERT_EQ(v.data.size(), 28u);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(static_cast<unsigned char>(v.data[i]), i);
  ASSERT_EQ(reg.QueryValue(kKey, "Multi", v), kRegOk);
  EXPECT_EQ(v.type, kRegTypeMultiSz);
  EXPECT_EQ(v.data, std::string("a\0b\0\0", 5));
  // SOFTWARE has no section of its own but exists as the parent of the keys below it.
  EXPECT_TRUE(reg.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
  std::vector<std::string> names;
  ASSERT_EQ(reg.EnumSubKeys("HKEY_LOCAL_MACHINE\\software\\kadbclients", names), kRegOk);
  // Before any write the subkeys come in the file's order, OTHER after VIMORKA.
  EXPECT_EQ(names, (std::vector<std::string>{"VIMORKA", "OTHER"}));

  // A write keeps every value and rewrites the file in the plain form.
  ASSERT_EQ(reg.SetValue(kKey, "Added", RegValue::Dword(1)), kRegOk);
  ASSERT_EQ(reg.QueryValue(kKey, "Blob", v), kRegOk);
  EXPECT_EQ(v.data.size(), 28u);
  ASSERT_EQ(reg.QueryValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\KADBCLIENTS\\OTHER", "Service", v),
            kRegOk);
  std::string rewritten = Text();
  // The rewrite uses LF only, doubles the single backslashes inside strings, and sorts OTHER
  // before VIMORKA.
  EXPECT_EQ(rewritten.find('\r'), std::string::npos);
  EXPECT_NE(rewritten.find("\"Server\"=\"C:\\\\Kav\\\\data\"\n"), std::string::npos);
  EXPECT_LT(rewritten.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KADBCLIENTS\\OTHER]"),
            rewritten.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KADBCLIENTS\\VIMORKA]"));
}

// Unusual but valid texts must read without error: an empty file, a header without sections, blank
// lines before the header, a UTF-8 byte order mark, and a key given twice, whose values merge with
// the later one winning.
TEST_F(RegistryTest, OddButValidFilesRead) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> values;  // of HKEY_LOCAL_MACHINE\a, "name=text"
  } cases[] = {
      {"empty file", "", {}},
      {"header only", "REGEDIT4", {}},
      {"header after blank lines, no final line end",
       "\n\nREGEDIT4\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=\"1\"",
       {"x=1"}},
      {"UTF-8 mark", "\xEF\xBB\xBFREGEDIT4\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=\"1\"\n", {"x=1"}},
      {"key given twice, later value wins",
       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=\"1\"\n\"y\"=\"2\"\n"
       "[hkey_local_machine\\A]\n\"X\"=\"3\"\n",
       {"x=3", "y=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path_, c.text);
    Registry reg(path_.string());
    std::vector<std::string> names;
    // A file with no keys must still enumerate the root, giving no subkeys.
    ASSERT_EQ(reg.EnumSubKeys("HKEY_LOCAL_MACHINE", names), kRegOk) << reg.LastError();
    if (c.values.empty()) {
      EXPECT_TRUE(names.empty());
      continue;
    }
    ASSERT_EQ(reg.EnumValues("HKEY_LOCAL_MACHINE\\a", names), kRegOk);
    std::vector<std::string> got;
    for (const auto& n : names) {
      RegValue v;
      ASSERT_EQ(reg.QueryValue("HKEY_LOCAL_MACHINE\\a", n, v), kRegOk);
      // AsText stops at the first zero, so each entry reads as name=text.
      got.push_back(n + "=" + v.AsText());
    }
    EXPECT_EQ(got, c.values);
  }
}

TEST_F(RegistryTest, FileLargerThanTheCapIsRefusedUnread) {
  // A file of exactly the cap is still a registry; a byte more, or a device that never ends, is
  // refused before it fills the memory, and never replaced.
  std::string atCap = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\a]\n\"x\"=\"1\"\n";
  // Each comment line is 1024 bytes with its line end.
  const std::string comment = ";" + std::string(1022, '-') + "\n";
  while (atCap.size() + comment.size() <= kRegMaxFileBytes) atCap += comment;
  // The last comment line fills up to exactly the cap: its semicolons plus a line end add the
  // remaining bytes.
  atCap += std::string(kRegMaxFileBytes - atCap.size() - 1, ';') + "\n";
  ASSERT_EQ(atCap.size(), kRegMaxFileBytes);
  WriteFile(path_, atCap);
  RegValue v;
  EXPECT_EQ(Registry(path_.string()).QueryValue("HKEY_LOCAL_MACHINE\\a", "x", v), kRegOk);

  const fs::path big = dir_ / "big.reg";
  WriteFile(big, "");
  // One byte over the cap; the file holds only zeros.
  fs::resize_file(big, kRegMaxFileBytes + 1);
  const fs::path link = dir_ / "zero.reg";
  // A character device reports no size, so the cap has to be kept while reading.
  fs::create_symlink("/dev/zero", link);
  for (const fs::path& p : {fs::path("/dev/zero"), link, big}) {
    SCOPED_TRACE(p);
    Registry reg(p.string());
    EXPECT_EQ(reg.QueryValue(kKey, "Server", v), kRegBadDb);
    EXPECT_EQ(reg.LastError(), p.string() + ": larger than 16 MiB, no registry file");
    // A writer would take its lock beside the file: not in /dev.
    if (p != "/dev/zero") {
      EXPECT_EQ(reg.SetValue(kKey, "Server", RegValue::Text("x")), kRegBadDb);
    }
  }
  // The refused writes neither replaced the link nor shrank the big file.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::file_size(big), kRegMaxFileBytes + 1);
}

// A path under a plain file fails on the first write, and a directory in place of the file fails
// on read and write; each LastError names the path.
TEST_F(RegistryTest, FileSystemFailuresAreReportedWithThePath) {
  WriteFile(dir_ / "plainfile", "x");
  // The parent directory cannot be created, since plainfile is a file.
  Registry underFile((dir_ / "plainfile" / "registry.reg").string());
  EXPECT_EQ(underFile.SetValue(kKey, "v", RegValue::Dword(1)), kRegIoFailed);
  EXPECT_NE(underFile.LastError().find("plainfile"), std::string::npos) << underFile.LastError();

  fs::create_directories(path_);  // a directory where the file should be
  Registry onDir(path_.string());
  RegValue v;
  EXPECT_EQ(onDir.QueryValue(kKey, "v", v), kRegIoFailed);
  EXPECT_NE(onDir.LastError().find(path_.string()), std::string::npos) << onDir.LastError();
  EXPECT_EQ(onDir.SetValue(kKey, "v", RegValue::Dword(1)), kRegIoFailed);
  EXPECT_TRUE(fs::is_directory(path_));
}

// Links planted at the names the writer makes for itself: the write fails with the system's
// error, the links stay, and nothing is written or created where they point.
TEST_F(RegistryTest, PlantedLinksAreNeverWrittenThrough) {
  struct Case {
    const char* what;
    std::string suffix;  // the name beside the registry file
    bool targetExists;
    const char* error;
  };
  // The expected texts are the system messages for EEXIST and ELOOP: the temporary file is created
  // only when its name is free, and the lock file is opened without following a link.
  const Case cases[] = {
      {"temporary file, link to a file", ".tmp." + std::to_string(::getpid()), true, "File exists"},
      {"temporary file, dangling link", ".tmp." + std::to_string(::getpid()), false, "File exists"},
      {"lock file, link to a file", ".lock", true, "symbolic links"},
      {"lock file, dangling link", ".lock", false, "symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    Registry reg(path_.string());
    // A first write makes the file, so each case then checks that a later failing write leaves it
    // unchanged.
    ASSERT_EQ(reg.SetValue(kKey, "v", RegValue::Dword(1)), kRegOk);
    const std::string before = Text();
    const fs::path victim = dir_ / "victim";
    if (c.targetExists) WriteFile(victim, "keep");
    const fs::path link = path_.string() + c.suffix;
    // The lock file from the first write may still exist; the link has to take its name.
    fs::remove(link);
    fs::create_symlink(victim, link);

    EXPECT_EQ(reg.SetValue(kKey, "v", RegValue::Dword(2)), kRegIoFailed);
    EXPECT_NE(reg.LastError().find(c.error), std::string::npos) << reg.LastError();
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.targetExists) {
      EXPECT_EQ(ReadFile(victim), "keep");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    }
    EXPECT_EQ(Text(), before);
  }

  // A writer killed before its rename leaves a plain temporary file: a later writer with the same
  // process id takes the name over instead of failing for good.
  fs::remove_all(dir_);
  Registry reg(path_.string());
  const fs::path tmp = path_.string() + ".tmp." + std::to_string(::getpid());
  // The stale file is longer than the new text, so its old bytes would linger unless the name is
  // truncated or replaced.
  WriteFile(tmp, "half a file, longer than the one that replaces it");
  ASSERT_EQ(reg.SetValue(kKey, "v", RegValue::Dword(2)), kRegOk) << reg.LastError();
  EXPECT_NE(Text().find("\"v\"=dword:00000002"), std::string::npos);
  // The rename takes the temporary file away.
  EXPECT_FALSE(fs::exists(tmp));
}

// A rewrite replaces the file by rename, so the new file must be given the old one's mode, 0640
// here.
TEST_F(RegistryTest, RewriteKeepsTheFilePermissions) {
  Registry reg(path_.string());
  ASSERT_EQ(reg.SetValue(kKey, "v", RegValue::Dword(1)), kRegOk);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(reg.SetValue(kKey, "v", RegValue::Dword(2)), kRegOk);
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// DeleteKey matches the path without case and removes the whole subtree, but not a sibling such as
// AB that only shares a name prefix.
TEST_F(RegistryTest, DeleteKeyTakesItsSubkeysAndNothingElse) {
  Registry reg(path_.string());
  const std::string root = "HKEY_LOCAL_MACHINE\\software\\kadbclients";
  ASSERT_EQ(reg.SetValue(root + "\\A\\deep\\deeper", "v", RegValue::Dword(1)), kRegOk);
  ASSERT_EQ(reg.CreateKey(root + "\\A\\other"), kRegOk);
  ASSERT_EQ(reg.SetValue(root + "\\AB", "v", RegValue::Dword(2)), kRegOk);  // shares a prefix
  ASSERT_EQ(reg.SetValue(root, "keep", RegValue::Dword(3)), kRegOk);

  ASSERT_EQ(reg.DeleteKey(root + "\\a"), kRegOk);
  EXPECT_FALSE(reg.KeyExists(root + "\\A"));
  EXPECT_FALSE(reg.KeyExists(root + "\\A\\deep\\deeper"));
  EXPECT_TRUE(reg.KeyExists(root + "\\AB"));
  RegValue v;
  EXPECT_EQ(reg.QueryValue(root, "keep", v), kRegOk);
  std::vector<std::string> names;
  ASSERT_EQ(reg.EnumSubKeys(root, names), kRegOk);
  EXPECT_EQ(names, std::vector<std::string>{"AB"});
  EXPECT_EQ(reg.DeleteKey(root + "\\A"), kRegNotFound);

  EXPECT_EQ(reg.DeleteValue(root, "KEEP"), kRegOk);
  EXPECT_EQ(reg.QueryValue(root, "keep", v), kRegNotFound);
  EXPECT_EQ(reg.DeleteValue(root, "keep"), kRegNotFound);
  // A missing key and a missing value give the same code.
  EXPECT_EQ(reg.DeleteValue(root + "\\missing", "keep"), kRegNotFound);
  EXPECT_TRUE(reg.KeyExists(root)) << "deleting the last value keeps the key";
}

// Subkeys come out sorted by name without case because every write sorts the keys, while values
// stay in the order they were written.
TEST_F(RegistryTest, EnumerationFollowsTheFile) {
  Registry reg(path_.string());
  const std::string root = "HKEY_LOCAL_MACHINE\\software\\kadbclients";
  for (const char* name : {"zeta", "Alpha", "mid"})
    ASSERT_EQ(reg.CreateKey(root + "\\" + name), kRegOk);
  for (const char* name : {"z", "A", "m"})
    ASSERT_EQ(reg.SetValue(root + "\\mid", name, RegValue::Dword(0)), kRegOk);
  std::vector<std::string> names;
  ASSERT_EQ(reg.EnumSubKeys(root, names), kRegOk);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "mid", "zeta"}));
  ASSERT_EQ(reg.EnumValues(root + "\\mid", names), kRegOk);
  EXPECT_EQ(names, (std::vector<std::string>{"z", "A", "m"}));
  ASSERT_EQ(reg.EnumSubKeys(root + "\\mid", names), kRegOk);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(reg.EnumSubKeys(root + "\\none", names), kRegNotFound);
  EXPECT_EQ(reg.EnumValues(root + "\\none", names), kRegNotFound);
}

// A registry object holds no copy of the file, so a value changed by another writer between two
// calls is seen at once.
TEST_F(RegistryTest, EveryCallSeesWhatAnotherWriterLeft) {
  Registry reg(path_.string());
  ASSERT_EQ(reg.SetValue(kKey, "Server", RegValue::Text("one")), kRegOk);
  // Replaces the file behind the object's back.
  WriteFile(path_, "REGEDIT4\n\n[" + std::string(kKey) + "]\n\"Server\"=\"two\"\n");
  RegValue v;
  ASSERT_EQ(reg.QueryValue(kKey, "Server", v), kRegOk);
  EXPECT_EQ(v.AsText(), "two");
}

// Four forked processes each write 20 values under their own key and overwrite one value under the
// shared key 20 times; the lock must keep every write, leaving 20 values per writer, each last
// value at 19, and no temporary file.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 20;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports only through its exit status; _exit ends it without running the parent's
    // exit handlers.
    if (pid == 0) {
      Registry reg(path_.string());
      bool ok = true;
      for (int r = 0; r < kRounds; ++r) {
        std::string key = std::string(kKey) + "\\writer" + std::to_string(w);
        ok = ok && reg.SetValue(key, "v" + std::to_string(r), RegValue::Dword(r)) == kRegOk;
        ok = ok && reg.SetValue(kKey, "last" + std::to_string(w), RegValue::Dword(r)) == kRegOk;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Registry reg(path_.string());
  for (int w = 0; w < kWriters; ++w) {
    std::vector<std::string> names;
    ASSERT_EQ(reg.EnumValues(std::string(kKey) + "\\writer" + std::to_string(w), names), kRegOk)
        << reg.LastError();
    EXPECT_EQ(names.size(), static_cast<size_t>(kRounds));
    RegValue v;
    ASSERT_EQ(reg.QueryValue(kKey, "last" + std::to_string(w), v), kRegOk);
    // kRounds - 1 is the last round, 19.
    EXPECT_EQ(v.data, RegValue::Dword(kRounds - 1).data);
  }
  // Each writer's temporary file must have been renamed away.
  for (const auto& entry : fs::directory_iterator(path_.parent_path())) {
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace kav
