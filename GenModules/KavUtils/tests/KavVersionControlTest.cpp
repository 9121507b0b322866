// This program is built with its own version table (see CMakeLists.txt), so it reads a real
// embedded one; the damaged and foreign files are written by the tests.
#include "KavVersionControl.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "KavElfSection.h"
#include "KavTestDir.h"

namespace {

namespace fs = std::filesystem;

// The ten keys that a freshly loaded object holds, whether or not the file had a table.
const char* const kTen[] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                            "LegalCopyright", "LegalTradeMarks", "OriginalFileName", "ProductName",
                            "ProductVersion", "Comments"};

// The state every failed load must leave: ten keys with empty values, zero version numbers, and no
// language or code page.
void ExpectEmpty(const KavVersionControl& vc) {
  EXPECT_EQ(vc.GetKeys().size(), 10u);
  for (const char* key : kTen) EXPECT_EQ(vc.GetValue(key), "") << key;
  EXPECT_EQ(vc.GetFileVersionNumber(), KavVersionNumber());
  EXPECT_EQ(vc.GetProductVersionNumber(), KavVersionNumber());
  EXPECT_EQ(vc.GetLanguageId(), 0);
  EXPECT_EQ(vc.GetCodePage(), 0);
  EXPECT_EQ(vc.GetLanguageName(), "");
}

TEST(KavVersionControl, ReadsTheProgramsOwnTable) {
  const KavVersionControl vc(nullptr);
  EXPECT_EQ(vc.GetPath(), GetModulePath(nullptr));
  EXPECT_EQ(vc.GetFileVersion(), "2.7.1.33");
  EXPECT_EQ(vc.GetFileVersionNumber(), (KavVersionNumber{2, 7, 1, 33}));
  EXPECT_EQ(vc.GetProductVersionNumber(), (KavVersionNumber{2, 7, 0, 0}));
  EXPECT_EQ(vc.GetValue("ProductVersion"), "2.7.0.0");
  EXPECT_EQ(vc.GetValue("CompanyName"), "Kav Informatika Kft.");
  EXPECT_EQ(vc.GetValue("FileDescription"), kav::Utf8ToCp1250("Verzióadatok próbája"));
  EXPECT_EQ(vc.GetValue("LegalCopyright"), kav::Utf8ToCp1250("(c) 2026 \"Kav\" \\ próba"));
  EXPECT_EQ(vc.GetValue("InternalName"), "kavversion_tests");
  EXPECT_EQ(vc.GetValue("OriginalFileName"), "kavversion_tests");
  EXPECT_EQ(vc.GetValue("ProductName"), "Terrav");
  EXPECT_EQ(vc.GetValue("LegalTradeMarks"), "");
  EXPECT_EQ(vc.GetValue("Comments"), "");
  EXPECT_EQ(vc.GetLanguageId(), 0x040E);
  EXPECT_EQ(vc.GetCodePage(), 1250);
  EXPECT_EQ(vc.GetLanguageName(), "Hungarian");
  EXPECT_EQ(vc.GetFileType(), 1u);
}

// AddKey adds a key with an empty value and leaves an existing key's value alone. Load starts
// again from the ten standard keys, so added keys are dropped.
TEST(KavVersionControl, AddedKeysAreEmptyAndDroppedByTheNextLoad) {
  KavVersionControl vc(nullptr);
  EXPECT_EQ(vc.GetValue("NoSuchKey"), "");
  vc.AddKey("SpecialBuild");
  vc.AddKey("FileVersion");  // an existing key keeps its value
  EXPECT_EQ(vc.GetKeys().size(), 11u);
  EXPECT_EQ(vc.GetValue("SpecialBuild"), "");
  EXPECT_EQ(vc.GetFileVersion(), "2.7.1.33");
  vc.Load(vc.GetPath());
  EXPECT_EQ(vc.GetKeys().size(), 10u);
  EXPECT_EQ(vc.GetKeys().count("SpecialBuild"), 0u);
}

TEST(KavVersionControl, ALibraryWithoutATableReadsEmpty) {
  void* lib = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  const void* inLibc = dlsym(lib, "abort");
  dlclose(lib);
  const KavVersionControl vc(inLibc);
  EXPECT_NE(vc.GetPath().find("libc.so"), std::string::npos);
  ExpectEmpty(vc);
}

// Little- or big-endian fields.
void Put(std::string& out, uint64_t v, int width, bool big) {
  // Writes the lowest width bytes of v, most significant first when big is set. For example,
  // 0x040E with width 2 gives 0E 04 little-endian and 04 0E big-endian.
  for (int i = 0; i < width; ++i) {
    const int shift = big ? 8 * (width - 1 - i) : 8 * i;
    out.push_back(static_cast<char>((v >> shift) & 0xff));
  }
}

// A version table in the embedded layout.
std::string Table(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  // The layout is magic, a 2-byte format number, four 16-bit parts each for file and product
  // version, four 32-bit fields, language and code page, then zero-terminated key/value pairs
  // ended by an empty key. Every field is little-endian whatever byte order the carrying ELF file
  // has.
  std::string t = "KAVV";
  Put(t, 1, 2, false);
  for (uint16_t v : {3, 1, 4, 1, 5, 9, 2, 6}) Put(t, v, 2, false);
  // The third field is what GetFileType returns, 2 here.
  for (uint32_t v : {0u, 0u, 2u, 0u}) Put(t, v, 4, false);
  Put(t, 0x040E, 2, false);
  Put(t, 1250, 2, false);
  for (const auto& [k, v] : pairs) {
    t += k;
    t.push_back('\0');
    t += v;
    t.push_back('\0');
  }
  t.push_back('\0');
  return t;
}

// A minimal ELF file: header, the section's bytes, the name table, then three section headers
// (null, the named section, the name table).
struct Elf {
  bool is64 = true;
  bool big = false;
  std::string name = ".kavversion";
  std::string content;

  // The content follows the header, the name table follows the content, and the section headers
  // come last at shoff. The name table holds .shstrtab at offset 1 and the section's name at
  // offset 11, and the headers below point at those offsets.
  std::string Build() const {
    const int addr = is64 ? 8 : 4;
    // ELF64 uses a 64-byte header and 64-byte section headers; ELF32 uses 52 and 40 bytes.
    const size_t ehsize = is64 ? 64 : 52, shentsize = is64 ? 64 : 40;
    const std::string names = std::string("\0.shstrtab\0", 11) + name + '\0';
    const uint64_t contentAt = ehsize, namesAt = contentAt + content.size();
    const uint64_t shoff = namesAt + names.size();
    std::string f =
        "\x7f"
        "ELF";
    // The identification bytes are class (1 for 32-bit, 2 for 64-bit), data encoding (1
    // little-endian, 2 big-endian) and version 1, then nine padding bytes to reach sixteen.
    f.push_back(is64 ? 2 : 1);
    f.push_back(big ? 2 : 1);
    f.push_back(1);
    f.append(9, '\0');
    Put(f, 2, 2, big);  // type: executable
    Put(f, 62, 2, big);
    Put(f, 1, 4, big);
    Put(f, 0, addr, big);  // entry
    Put(f, 0, addr, big);  // program headers
    Put(f, shoff, addr, big);
    Put(f, 0, 4, big);
    Put(f, ehsize, 2, big);
    Put(f, 0, 2, big);
    Put(f, 0, 2, big);
    Put(f, shentsize, 2, big);
    Put(f, 3, 2, big);  // section count
    Put(f, 2, 2, big);  // name table index
    f += content;
    f += names;
    // Writes one section header: name offset, type, flags, address, file offset, size, link, info,
    // alignment and entry size. The address-sized fields take 4 or 8 bytes by class, so in the
    // 64-bit form the file offset sits at +24 and the size at +32.
    auto section = [&](uint32_t nameAt, uint32_t type, uint64_t offset, uint64_t size) {
      Put(f, nameAt, 4, big);
      Put(f, type, 4, big);
      Put(f, 0, addr, big);  // flags
      Put(f, 0, addr, big);  // address
      Put(f, offset, addr, big);
      Put(f, size, addr, big);
      Put(f, 0, 4, big);  // link
      Put(f, 0, 4, big);  // info
      Put(f, 1, addr, big);
      Put(f, 0, addr, big);
    };
    section(0, 0, 0, 0);
    // ELF section types: 1 for program data, 3 for a string table.
    section(11, 1, contentAt, content.size());
    section(1, 3, namesAt, names.size());
    return f;
  }
};

class VersionFile : public ::testing::Test {
 protected:
  // Each test gets its own directory from FreshTestDir, and TearDown removes it with everything
  // written there.
  void SetUp() override { dir_ = kavtest::FreshTestDir("kavversion."); }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  fs::path dir_;
};

// The same table goes into 32- and 64-bit, little- and big-endian files, and every combination
// must read the same values. A key outside the held set, such as Other, is skipped rather than
// added.
TEST_F(VersionFile, ReadsTablesOfEveryElfClassAndByteOrder) {
  for (bool is64 : {false, true}) {
    for (bool big : {false, true}) {
      Elf elf;
      elf.is64 = is64;
      elf.big = big;
      elf.content = Table({{"FileVersion", "3.1.4.1"}, {"Comments", "megjegyzés"}, {"Other", "x"}});
      KavVersionControl vc;
      vc.Load(Write("ok", elf.Build()));
      EXPECT_EQ(vc.GetFileVersion(), "3.1.4.1") << is64 << big;
      // The expected value is the CP1250 form of the text written into the table.
      EXPECT_EQ(vc.GetValue("Comments"), kav::Utf8ToCp1250("megjegyzés"));
      EXPECT_EQ(vc.GetValue("Other"), "");  // not held
      EXPECT_EQ(vc.GetValue("CompanyName"), "");
      EXPECT_EQ(vc.GetFileVersionNumber(), (KavVersionNumber{3, 1, 4, 1}));
      EXPECT_EQ(vc.GetProductVersionNumber(), (KavVersionNumber{5, 9, 2, 6}));
      EXPECT_EQ(vc.GetFileType(), 2u);
    }
  }
}

// Patches `width` little-endian bytes at `at`.
std::string Patched(std::string bytes, size_t at, uint64_t v, int width) {
  std::string field;
  Put(field, v, width, false);
  bytes.replace(at, static_cast<size_t>(width), field);
  return bytes;
}

TEST_F(VersionFile, DamagedOrForeignFilesReadEmpty) {
  Elf good;
  good.content = Table({{"FileVersion", "1.2.3.4"}});
  const std::string ok = good.Build();
  // The three 64-byte section headers end the file, so they start 192 bytes before its end. The
  // table's header is the second of them.
  const size_t shoff = ok.size() - 3 * 64;
  const size_t tableSection = shoff + 64;

  Elf other = good;
  other.name = ".other";
  Elf badMagic = good;
  badMagic.content[0] = 'X';
  Elf badFormat = good;
  // Byte 4 of the table is the low byte of its format number, raised from 1 to 2.
  badFormat.content[4] = 2;
  Elf shortHeader = good;
  // Twenty bytes cut into the 42-byte fixed part of the table: magic 4, format 2, versions 16,
  // 32-bit fields 16, language and code page 4.
  shortHeader.content.resize(20);
  Elf unterminated = good;
  unterminated.content.pop_back();  // the empty key
  unterminated.content.pop_back();  // the value's zero

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "FileVersion=1.2.3.4\n"},
      {"header only", ok.substr(0, 64)},
      {"cut before the section headers", ok.substr(0, shoff + 100)},
      {"section headers far away", Patched(ok, 0x28, 0xfffffffffffff000ull, 8)},
      {"name table index out of range", Patched(ok, 0x3e, 7, 2)},
      {"tiny header entries", Patched(ok, 0x3a, 8, 2)},
      {"section bytes past the end", Patched(ok, tableSection + 24, ok.size() - 4, 8)},
      {"section size huge", Patched(ok, tableSection + 32, 0x7fffffffffffffffull, 8)},
      {"name offset outside the names", Patched(ok, tableSection, 5000, 4)},
      {"unknown class", Patched(ok, 4, 9, 1)},
      {"no such section", other.Build()},
      {"wrong magic", badMagic.Build()},
      {"wrong format", badFormat.Build()},
      {"table header cut", shortHeader.Build()},
      {"text runs off the table", unterminated.Build()},
  };
  // Each case loads damaged bytes into a fresh object. The path is still recorded, but every value
  // must be in the empty state, with no exception. The patch offsets are 0x28 for the section
  // header offset, 0x3a for the entry size, 0x3e for the name table index and byte 4 for the
  // class. tableSection + 24, + 32 and + 0 are the section's file offset, size and name offset.
  for (const auto& c : cases) {
    KavVersionControl vc;
    const std::string path = Write("bad", c.bytes);
    vc.Load(path);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vc.GetPath(), path);
    ExpectEmpty(vc);
  }

  // One object is reused here. A missing file and a directory both read empty, and a good file
  // loaded afterwards still gives its value.
  KavVersionControl vc;
  vc.Load((dir_ / "missing").string());
  ExpectEmpty(vc);
  vc.Load(dir_.string());  // a directory
  ExpectEmpty(vc);
  vc.Load(Write("good", ok));
  EXPECT_EQ(vc.GetFileVersion(), "1.2.3.4");  // the damage was in the cases, not the reader
}

TEST_F(VersionFile, SectionReaderFindsNamedSectionOnly) {
  Elf elf;
  elf.name = ".kavversion2";
  elf.content = "abc";
  const std::string path = Write("elf", elf.Build());
  std::string out;
  EXPECT_TRUE(kav::ReadElfSection(path, ".kavversion2", out));
  EXPECT_EQ(out, "abc");
  EXPECT_FALSE(kav::ReadElfSection(path, ".kavversion", out));
  // The cap of 2 is below the 3-byte section, so the call fails and leaves out empty. A name that
  // is only a prefix of the real one does not match.
  EXPECT_FALSE(kav::ReadElfSection(path, ".kavversion2", out, 2));  // larger than allowed
  EXPECT_EQ(out, "");
}

}  // namespace
