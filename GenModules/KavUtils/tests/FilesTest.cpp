/*
 * Exercises the Files object and its static path, size, listing, time, copy, move, delete and
 * directory helpers against the real file system. Each FilesTest case gets its own directory from
 * kavtest::FreshTestDir in SetUp, and TearDown removes it; P, Put, Get, Has and ReadOnly all work
 * relative to that root_, which is the only state they share. Table-driven cases walk a Case array
 * and tag every expectation with a label, so a failing row can be told apart. Failures are checked
 * through the number kavtest::CodeOf reports for a lambda, or by catching KavExceptSys and
 * KavFileExcept and inspecting their code, position and arguments.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FILE.h"
#include "KavExcept.h"
#include "KavTestDir.h"
#include "KavUtilsTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A private directory per test under $KAV_TEST_TMP.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = kavtest::FreshTestDir("files."); }
  void TearDown() override {
    // Read-only entries would not stop the removal, but keep the tree tidy for the next run.
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }

  // Joining an empty component appends a separator, so P("") is root_ with a trailing slash, which
  // the listing test relies on.
  std::string P(const std::string& rel) const { return (root_ / rel).string(); }
  // Missing parent directories are made first, so rel may name a nested file such as
  // "sub/deeper/d.txt".
  void Put(const std::string& rel, const std::string& text) const {
    fs::create_directories((root_ / rel).parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the bytes are on
    // disk before the caller's next line runs.
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  std::string Get(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::stringstream s;
    // Copies the whole stream in binary mode, so the returned string holds the file's exact bytes.
    s << in.rdbuf();
    return s.str();
  }
  bool Has(const std::string& rel) const { return fs::exists(root_ / rel); }
  // 0444 drops every write bit; ASSERT_EQ in a void helper aborts only this helper, not the
  // calling test.
  void ReadOnly(const std::string& rel) const { ASSERT_EQ(::chmod(P(rel).c_str(), 0444), 0); }

  fs::path root_;
};

using kavtest::CodeOf;

// ---- The file object ----

TEST_F(FilesTest, OpenModes) {
  // One row per open call: whether the call and IsOpen report success, whether GetName still
  // returns the path, what the file holds after a one-byte write attempt and Close, and whether
  // that write succeeded.
  struct Case {
    const char* mode;  // a mode string, or one character with char mode
    bool charMode;
    bool exists;  // "old" is there before
    bool opens;
    const char* pathAfter;     // "kept" or "cleared"
    const char* contentAfter;  // nullptr: no file
    bool canWrite;
  } cases[] = {
      {"r", true, false, false, "kept", nullptr, false},
      {"r", false, false, false, "cleared", nullptr, false},
      {"r", true, true, true, "kept", "old", false},
      {"w", true, true, true, "kept", "old", true},  // the existing file, not emptied
      {"w", true, false, true, "kept", "", true},
      {"w", false, true, false, "cleared", "old", false},
      {"W", false, true, true, "kept", "", true},
      {"R+", false, false, true, "kept", "", true},
      {"R", false, true, true, "kept", "old", false},
      {"rs+", false, true, true, "kept", "old", false},
      {"+r", false, true, true, "kept", "old", false},
      {"r+", false, true, true, "kept", "old", true},
      {"s+", false, true, false, "cleared", "old", false},
      {"x", false, false, false, "cleared", nullptr, false},
  };
  // n gives each row its own file, f0, f1 and so on, so no row sees a file left by another.
  int n = 0;
  for (const auto& c : cases) {
    const std::string rel = "f" + std::to_string(n++);
    if (c.exists) Put(rel, "old");
    const std::string path = P(rel);
    Files f;
    // The char overload uses only the mode's first character; the string overload's last argument
    // is makeDir, off here and used at the end of the test.
    const bool opened =
        c.charMode ? f.Open(path.c_str(), c.mode[0]) : f.Open(path.c_str(), c.mode, false);
    const std::string label = std::string(c.mode) + (c.charMode ? " (char)" : "");
    EXPECT_EQ(opened, c.opens) << label;
    EXPECT_EQ(f.IsOpen(), c.opens) << label;
    // The char overload keeps the name even when opening fails (first row), while a failed
    // string-mode open clears it.
    EXPECT_EQ(f.GetName(), std::string(c.pathAfter) == "kept" ? path : "") << label;
    if (c.opens) {
      // Write returns 0 on success, so writing "+" tells whether the mode allows writing; the
      // expected content then ends in "+" only where canWrite is set.
      EXPECT_EQ(f.Write("+", 1, nullptr, false) == 0, c.canWrite) << label;
    }
    f.Close();
    // A null contentAfter means the failed or read-only open must not have created the file.
    if (c.contentAfter)
      EXPECT_EQ(Get(rel), std::string(c.contentAfter) + (c.canWrite ? "+" : "")) << label;
    else
      EXPECT_FALSE(Has(rel)) << label;
  }
  Files f;
  // Close on an object that was never opened still reports true.
  EXPECT_TRUE(f.Close());                    // closing a closed object
  EXPECT_FALSE(f.Open(root_.c_str(), 'r'));  // a directory is no file
  EXPECT_FALSE(f.Open(root_.c_str(), "R", false));
  // A 300-character name component is longer than the 255-byte per-name limit of common Linux file
  // systems, so even a creating open fails and the name stays empty.
  const std::string tooLong = P(std::string(300, 'x'));
  EXPECT_FALSE(f.Open(tooLong.c_str(), 'w'));
  EXPECT_EQ(f.GetName(), "");
  // With makeDir a missing directory is created for a writing mode.
  const std::string nested = P("a/b/c.txt");
  // With makeDir true, the missing a/b directories are made before "W" creates c.txt.
  EXPECT_TRUE(f.Open(nested.c_str(), "W", true));
  EXPECT_TRUE(Has("a/b/c.txt"));
}

// A link planted at the path: a mode that may create the file refuses it, so its target is neither
// written nor made; opening an existing file ("r", "r+") still follows links.
TEST_F(FilesTest, ModesThatMayCreateNeverFollowALink) {
  struct Case {
    const char* mode;
    bool charMode;  // Open(path, char); "T" stands for Truncate after opening "r"
    bool opens;
  } cases[] = {
      {"w", true, false},   {"w", false, false}, {"W", false, false},
      {"W+", false, false}, {"R", false, false}, {"R+", false, false},
      {"T", false, false},  {"r", false, true},  {"r+", false, true},
  };
  // Every mode runs twice: once with the link pointing at an existing victim, once with a dangling
  // link whose target must never come into being.
  for (const auto& c : cases) {
    for (bool dangling : {false, true}) {
      const std::string label =
          std::string(c.mode) + (c.charMode ? " (char)" : "") + (dangling ? ", dangling" : "");
      // The tree is rebuilt on each pass so the previous pass's link, victim or plain file cannot
      // affect this one.
      fs::remove_all(root_);
      fs::create_directories(root_);
      if (!dangling) Put("victim", "keep");
      fs::create_symlink(P("victim"), P("link"));
      Files f;
      bool opened = false;
      if (c.charMode) {
        opened = f.Open(P("link").c_str(), c.mode[0]);
      } else if (std::string(c.mode) == "T") {
        Put("plain", "x");
        ASSERT_TRUE(f.Open(P("plain").c_str(), "r", false));
        fs::remove(P("plain"));
        fs::create_symlink(P("victim"), P("plain"));
        opened = f.Truncate() == 1;
      } else {
        opened = f.Open(P("link").c_str(), c.mode, false);
      }
      // A dangling link never opens, even for "r" and "r+", since there is no file behind it.
      EXPECT_EQ(opened, c.opens && !dangling) << label;
      if (opened) f.Write("+", 1, nullptr, false);
      f.Close();
      if (dangling) {
        EXPECT_FALSE(Has("victim")) << label;
      } else {
        // Among the rows that open, only "r+" has '+' as its second character, so only that row
        // appends to victim; "w" and "T" read the terminating null there.
        EXPECT_EQ(Get("victim"), std::string("keep") + (c.opens && c.mode[1] == '+' ? "+" : ""))
            << label;
      }
    }
  }
}

TEST_F(FilesTest, LockedReadsAndAppendsBetweenTwoDescriptors) {
  const std::string path = P("data.bin");
  Files writer(path.c_str(), 'w');
  ASSERT_TRUE(writer.IsOpen());
  // AppendLocked returns the offset where the bytes landed: 0 for the first five bytes, then 5 for
  // the next six, leaving 11 bytes.
  EXPECT_EQ(writer.AppendLocked("hello", 5), 0u);
  EXPECT_EQ(writer.AppendLocked(" world", 6), 5u);
  EXPECT_EQ(writer.GetSize(), 11u);

  Files reader(path.c_str(), "r", false);
  char buf[32] = {};
  // Asking for 20 bytes at offset 6 of the 11-byte file returns the 5 that exist; offset 11 is the
  // end and yields 0.
  EXPECT_EQ(reader.ReadAt(buf, 20, 6), 5u);  // beyond the end: the bytes that exist
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(reader.ReadAt(buf, 4, 11), 0u);

  // Another descriptor holds the whole file: reads, appends and rewinds fail, nothing is written.
  const int other = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // Zeroed l_start and l_len make the lock cover the whole file. OFD locks belong to the open file
  // description and conflict even within one process, which lets this test block reader and writer
  // from the same process.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &fl), 0);
  EXPECT_EQ(reader.ReadAt(buf, 5, 0), 0u);
  // count starts at 99 to show that a failed Read sets it to 0.
  uint32_t count = 99;
  // With the last argument false, Read returns the errno value instead of throwing.
  EXPECT_EQ(reader.Read(buf, 5, 0, &count, false), EAGAIN);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(writer.AppendLocked("!", 1), Files::kAppendFailed);
  EXPECT_EQ(writer.Rewind(), -1);
  // With the last argument true, the blocked Write throws a KavExceptSys that carries EAGAIN, the
  // "FILE" position with procedure "Files::Write", and the path as its only argument.
  try {
    writer.Write("!", 1, &count, true);
    FAIL();
  } catch (const KavExceptSys& e) {
    EXPECT_EQ(e.GetCode(), EAGAIN);
    EXPECT_EQ(e.GetPos().file, "FILE");
    EXPECT_EQ(e.GetPos().procedure, "Files::Write");
    EXPECT_EQ(e.GetArgs(), (KaVector<std::string>{path}));
  }
  // Read throws the same way when its last argument is true.
  EXPECT_THROW(reader.Read(buf, 5, 0, nullptr, true), KavExceptSys);
  fl.l_type = F_UNLCK;
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &fl), 0);
  ::close(other);

  // None of the blocked appends or writes changed the file.
  EXPECT_EQ(Get("data.bin"), "hello world");
  // Rewind gives 0 once the lock is gone, where it gave -1 while the lock was held.
  EXPECT_EQ(writer.Rewind(), 0);
  EXPECT_EQ(reader.Read(buf, 5, 0, &count, true), 0);
  EXPECT_EQ(count, 5u);
  // An append through a descriptor that cannot write reports the failure.
  EXPECT_EQ(reader.AppendLocked("x", 1), Files::kAppendFailed);
  // A descriptor opened with "r" cannot write, and with the flag false Write returns EBADF.
  EXPECT_EQ(reader.Write("x", 1, nullptr, false), EBADF);
  // Truncate reports 1, the file drops to 0 bytes, and the stored name is kept.
  EXPECT_EQ(writer.Truncate(), 1);
  EXPECT_EQ(writer.GetSize(), 0u);
  EXPECT_EQ(writer.GetName(), path);
}

// ---- Path helpers ----

TEST(FilesPath, HelpersTakeBothSeparators) {
  // Each row names the helper, its input path, an extra argument and the expected string; for
  // DirectoryOf the argument "sep" asks for a trailing separator.
  struct Case {
    const char* fn;
    const char* path;
    const char* arg;
    const char* result;
  } cases[] = {
      {"FileName", "C:\\dir\\name.txt", "", "name.txt"},
      {"FileName", "/dir/name.txt", "", "name.txt"},
      {"FileName", "C:name.txt", "", "name.txt"},
      {"FileName", "name", "", "name"},
      {"FileName", "/dir/", "", ""},
      {"Extension", "C:\\a.b\\name", "", ""},
      {"Extension", "/a.b/name", "", ""},
      {"Extension", "/a/name.tar.gz", "", ".gz"},
      {"Extension", "a\\name.", "", "."},
      {"ChangeExt", "C:\\a.b\\name", "txt", "C:\\a.b\\name.txt"},
      {"ChangeExt", "/a.b/name", ".txt", "/a.b/name.txt"},
      {"ChangeExt", "/a/name.old", "", "/a/name"},
      {"ChangeExt", "/a/name.old", ".", "/a/name"},
      {"ChangeExt", "c:\\a\\name.old", "new", "c:\\a\\name.new"},
      {"ChangeExt", "/a/name", "", "/a/name"},
      {"DirectoryOf", "C:\\dir\\name.txt", "sep", "C:\\dir\\"},
      {"DirectoryOf", "C:\\dir\\name.txt", "", "C:\\dir"},
      {"DirectoryOf", "/dir/sub/name", "", "/dir/sub"},
      {"DirectoryOf", "/dir/sub/name", "sep", "/dir/sub/"},
      {"DirectoryOf", "/name", "", "/"},
      {"DirectoryOf", "C:name", "sep", "C:"},
      {"DirectoryOf", "name", "", "name"},
      {"AddBackslash", "C:\\dir", "", "C:\\dir\\"},
      {"AddBackslash", "/dir", "", "/dir/"},
      {"AddBackslash", "/dir/", "", "/dir/"},
      {"AddBackslash", "C:\\dir\\", "", "C:\\dir\\"},
      {"AddBackslash", "", "", ""},
      {"RemoveBackslash", "C:\\dir\\", "", "C:\\dir"},
      {"RemoveBackslash", "/dir//", "", "/dir/"},
      {"RemoveBackslash", "/dir", "", "/dir"},
      {"IsNotDotName", "C:\\dir\\..", "", "false"},
      {"IsNotDotName", "/dir/.", "", "false"},
      {"IsNotDotName", "/dir/.x", "", "true"},
  };
  for (const auto& c : cases) {
    const std::string fn = c.fn, path = c.path, arg = c.arg;
    std::string got;
    if (fn == "FileName") got = Files::FileName(path);
    if (fn == "Extension") got = Files::Extension(path);
    if (fn == "ChangeExt") got = Files::ChangeExt(path, arg);
    // Every row passes true as the third argument, which leaves the path as given; the later call
    // with false resolves "x/name" against the current directory.
    if (fn == "DirectoryOf") got = Files::DirectoryOf(path, arg == "sep", true);
    if (fn == "AddBackslash") got = Files::AddBackslash(path);
    if (fn == "RemoveBackslash") got = Files::RemoveBackslash(path);
    if (fn == "IsNotDotName") got = Files::IsNotDotName(path) ? "true" : "false";
    EXPECT_EQ(got, c.result) << fn << "(" << path << ", " << arg << ")";
  }
  // FullPath folds "." and "..", keeps a trailing separator and anchors a relative input at
  // GetCurrentDir.
  EXPECT_EQ(Files::FullPath("/a/./b/../c/", true), "/a/c/");
  EXPECT_EQ(Files::FullPath("x/../y", true), Files::GetCurrentDir(true) + "/y");
  EXPECT_EQ(Files::DirectoryOf("x/name", false), Files::GetCurrentDir(true) + "/x");
  // An empty path throws when the flag is true and yields an empty string when it is false.
  EXPECT_EQ(CodeOf([] { Files::FullPath("", true); }), 705);
  EXPECT_EQ(Files::FullPath("", false), "");
}

TEST(FilesSize, AsString) {
  // low and high are the two 32-bit halves of a byte count, low first: {2048, 1} is 2^32 + 2048
  // bytes, so "4 Gb + 2 Kb". Kb truncates (1023 bytes is "0 Kb"), and the Gb part is left out when
  // it is zero.
  struct Case {
    uint32_t low, high;
    const char* text;
  } cases[] = {
      {1u << 30, 0, "1 Gb + 0 Kb"},
      {2048, 1, "4 Gb + 2 Kb"},
      {1023, 0, "0 Kb"},
      {(3u << 30) + 5 * 1024, 0, "3 Gb + 5 Kb"},
      {4294967295u, 1073741823u, "4294967295 Gb + 1048575 Kb"},
  };
  // The last row, high 2^30-1 and low all ones, is 2^62-1 bytes: 4294967295 whole Gb plus 2^30-1
  // bytes, which truncates to 1048575 Kb.
  for (const auto& c : cases) EXPECT_EQ(Files::AsString(kaLongLong(c.low, c.high)), c.text);
  // High 2^30 makes exactly 2^62 bytes, one past the largest value accepted above, and the call
  // fails with 12.
  EXPECT_EQ(CodeOf([] { Files::AsString(kaLongLong(0u, 1073741824u)); }), 12);
}

// ---- Listing ----

TEST_F(FilesTest, ListingEntriesAndAttributes) {
  Put("a.txt", "12345");
  Put("b.dat", "x");
  Put(".hidden", "");
  Put("sub/c.txt", "cc");
  Put("sub/deeper/d.txt", "");
  // b.dat loses its write bits here so GetEntry reports it as read-only below.
  ReadOnly("b.dat");
  const std::string dir = P("");

  FileEntryList txt;
  // Recursing with "*.txt" yields a.txt, then sub/c.txt, then sub/deeper/d.txt; .hidden and b.dat
  // do not match.
  EXPECT_TRUE(Files::List(dir, "*.txt", txt, true, false));
  std::vector<std::string> names;
  for (const auto& e : txt) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "c.txt", "d.txt"}));
  EXPECT_EQ(txt[1].fullPath, P("sub/c.txt"));
  EXPECT_EQ(txt[0].size, 5u);

  FilePathList all;
  // "*.*" also matches sub and .hidden; without recursion the result is the four top-level paths
  // in name order.
  EXPECT_TRUE(Files::ListPaths(dir, "*.*", all, false, true));
  EXPECT_EQ(all, (FilePathList{P(".hidden"), P("a.txt"), P("b.dat"), P("sub")}));
  FilePathList names2;
  // ListNames takes the mask inside its path and returns bare names, "." and ".." included; it
  // returns false when nothing matches.
  EXPECT_TRUE(Files::ListNames(P("*"), names2));
  EXPECT_EQ(names2, (FilePathList{".", "..", ".hidden", "a.txt", "b.dat", "sub"}));
  EXPECT_FALSE(Files::ListNames(P("*.none"), names2));
  FilePathList subs;
  // Only directories are listed, so sub/c.txt is absent and sub/deeper is the single entry.
  EXPECT_TRUE(Files::ListSubdirPaths(P("sub"), "*.*", subs));
  EXPECT_EQ(subs, (FilePathList{P("sub/deeper")}));
  FileEntryList none;
  // An empty directory argument lists nothing and returns false.
  EXPECT_FALSE(Files::List("", "*.*", none));

  FileEntry e;
  ASSERT_TRUE(Files::GetEntry(P("b.dat"), e));
  // Each entry maps to one flag: read-only from the missing write bits, hidden from the leading
  // dot, directory for sub.
  EXPECT_EQ(e.attributes, kav::fileattr::kReadOnly);
  ASSERT_TRUE(Files::GetEntry(P(".hidden"), e));
  EXPECT_EQ(e.attributes, kav::fileattr::kHidden);
  ASSERT_TRUE(Files::GetEntry(P("sub"), e));
  EXPECT_EQ(e.attributes, kav::fileattr::kDirectory);
  // Clearing kReadOnly restores write access, so the attributes fall to 0; with the flag true, a
  // missing path throws 705.
  EXPECT_TRUE(Files::SetAttributes(P("b.dat"), kav::fileattr::kReadOnly, false));
  ASSERT_TRUE(Files::GetEntry(P("b.dat"), e));
  EXPECT_EQ(e.attributes, 0);
  EXPECT_EQ(CodeOf([&] { Files::SetAttributes(P("missing"), kav::fileattr::kReadOnly, true); }),
            705);

  // Exists accepts a wildcard and is true when any entry matches.
  EXPECT_TRUE(Files::Exists(P("*.txt")));
  EXPECT_FALSE(Files::Exists(P("*.none")));
  EXPECT_EQ(CodeOf([&] { Files::MustExist(P("missing")); }), 705);
  EXPECT_TRUE(Files::IsDirectory(P("sub")));
  // With the flag true, asking about a plain file throws 705 instead of returning false.
  EXPECT_EQ(CodeOf([&] { Files::IsDirectory(P("a.txt"), true); }), 705);
  // Recursive size counts 5 + 1 + 0 + 2 + 0 = 8 bytes; the top level alone gives a.txt, b.dat and
  // .hidden, 5 + 1 + 0 = 6.
  EXPECT_EQ(Files::GetDirSize(dir, true), 8u);
  EXPECT_EQ(Files::GetDirSize(dir, false), 6u);
}

TEST_F(FilesTest, LastWriteTimesRoundTrip) {
  // A POSIX rule one hour east of UTC with summer time from late March to late October, so July
  // local time is two hours ahead; tzset makes the C library read it.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  Put("t.txt", "x");
  // 2024-07-01 10:00:00 universal time.
  const timespec times[2] = {{1719828000, 0}, {1719828000, 0}};
  // Sets both the access and modification time; flags 0 follows links.
  ASSERT_EQ(::utimensat(AT_FDCWD, P("t.txt").c_str(), times, 0), 0);
  FileEntry e;
  ASSERT_TRUE(Files::GetEntry(P("t.txt"), e));
  // AsString(false) gives universal time, and AsString(true) gives local time under the zone set
  // above.
  EXPECT_EQ(e.lastWrite.AsString(false), "2024.07.01 10:00:00");
  EXPECT_EQ(e.lastWrite.AsString(true), "2024.07.01 12:00:00");
  // The Unix seconds are shifted by 11644473600 and scaled by 10^7; converting to the kav time and
  // back must return exactly the same value.
  const KavFileTime ft = (1719828000ULL + 11644473600ULL) * 10000000ULL;
  EXPECT_EQ(KavTimeToFileTime(FileTimeToKavTime(ft)), ft);
  // The second round trip uses a moment a year before 1970, where the shifted seconds are still
  // positive but below the shift.
  const KavFileTime old = (11644473600ULL - 86400ULL * 365) * 10000000ULL;  // 1969
  EXPECT_EQ(KavTimeToFileTime(FileTimeToKavTime(old)), old);
}

// ---- Copy, move and delete ----

TEST_F(FilesTest, CopyModesOntoExistingTargets) {
  Put("src/a.txt", "new a");
  Put("src/b.txt", "new b");
  Put("dst/a.txt", "old a");
  // Mode 1 skips the existing target and copies the rest.
  EXPECT_TRUE(Files::CopyFiles(P("src"), P("dst"), "*.txt", "", kav::filemode::kSkip, false));
  EXPECT_EQ(Get("dst/a.txt"), "old a");
  EXPECT_EQ(Get("dst/b.txt"), "new b");
  // Mode 0 refuses before anything is copied.
  fs::remove(root_ / "dst/b.txt");
  // kRefuse finds dst/a.txt and throws 704 before copying, so the removed b.txt does not come
  // back.
  EXPECT_EQ(CodeOf([&] {
              Files::CopyFiles(P("src"), P("dst"), "*.txt", "", kav::filemode::kRefuse, false);
            }),
            704);
  EXPECT_FALSE(Has("dst/b.txt"));
  // Mode 2 replaces, but not a read-only target; the failure is reported although the last file
  // (b.txt) was copied.
  ReadOnly("dst/a.txt");
  // CopyFiles still returns false after copying b.txt, because a.txt was refused.
  EXPECT_FALSE(Files::CopyFiles(P("src"), P("dst"), "*.txt", "", kav::filemode::kReplace, false));
  EXPECT_EQ(Get("dst/a.txt"), "old a");
  EXPECT_EQ(Get("dst/b.txt"), "new b");
  // Mode 3 makes it writable first; the extension changes on the way.
  EXPECT_TRUE(
      Files::CopyFiles(P("src"), P("dst"), "*.txt", "bak", kav::filemode::kReplaceReadOnly, false));
  EXPECT_EQ(Get("dst/a.bak"), "new a");
  EXPECT_TRUE(
      Files::CopyFiles(P("src"), P("dst"), "a.txt", "", kav::filemode::kReplaceReadOnly, false));
  EXPECT_EQ(Get("dst/a.txt"), "new a");
  // A mask that matches no source file makes the copy return false.
  EXPECT_FALSE(Files::CopyFiles(P("src"), P("dst"), "*.none", "", kav::filemode::kReplace, false));
  // Single files: 0 and 1 give false on an existing target; a directory is no file.
  EXPECT_FALSE(Files::CopyToDir(P("src/a.txt"), P("dst"), "", kav::filemode::kRefuse));
  // CopyAs writes the source under the given name in dst; kSkip copies because other.txt does not
  // exist yet.
  EXPECT_TRUE(Files::CopyAs(P("src/a.txt"), P("dst"), "other.txt", kav::filemode::kSkip));
  EXPECT_EQ(Get("dst/other.txt"), "new a");
  // A directory as the source of a single-file copy throws 712.
  EXPECT_EQ(CodeOf([&] { Files::CopyToDir(P("src"), P("dst"), "", kav::filemode::kReplace); }),
            712);

  std::string found;
  const FilePathList sources{P("src/a.txt"), P("src/b.txt"), P("src/c.txt")};
  // With the fourth argument false, the first source whose name already exists in dst is reported
  // through found: a.txt, before b.txt.
  EXPECT_TRUE(Files::FindExisting(sources, P("dst"), "", false, &found));
  EXPECT_EQ(found, P("dst/a.txt"));
  EXPECT_FALSE(Files::FindExisting(sources, P("dst"), "", true, nullptr));  // c.txt is missing
  // With "bak" the lookup is for dst/a.bak, made by the earlier copy.
  EXPECT_TRUE(Files::FindExisting(FilePathList{P("src/a.txt")}, P("dst"), "bak", true, nullptr));
  EXPECT_FALSE(Files::FindExisting(FilePathList{P("src/c.txt")}, P("dst"), "", false, &found));
  // A missing source throws 705.
  EXPECT_EQ(CodeOf([&] { Files::CopyToDir(P("none.txt"), P("dst"), "", kav::filemode::kReplace); }),
            705);
}

TEST_F(FilesTest, CopyAndMoveTrees) {
  Put("tree/top.txt", "t");
  Put("tree/sub/mid.txt", "m");
  Put("tree/sub/deep/low.txt", "l");
  fs::create_directories(root_ / "out");
  // The source directory itself lands inside out, as out/tree, and the source tree stays.
  EXPECT_TRUE(Files::CopyDirectory(P("tree"), P("out"), true, kav::filemode::kRefuse));
  EXPECT_EQ(Get("out/tree/sub/deep/low.txt"), "l");
  EXPECT_EQ(Get("tree/sub/deep/low.txt"), "l");
  // Mode 0 looks where each file really goes, subdirectories included.
  fs::remove(root_ / "out/tree/top.txt");
  // Every file except top.txt already exists in out/tree, so kRefuse throws 704 and copies
  // nothing.
  EXPECT_EQ(
      CodeOf([&] { Files::CopyDirectory(P("tree"), P("out"), true, kav::filemode::kRefuse); }),
      704);
  EXPECT_FALSE(Has("out/tree/top.txt"));
  // A plain file given as the directory to copy throws 711.
  EXPECT_EQ(CodeOf([&] { Files::CopyDirectory(P("tree/top.txt"), P("out"), true, 0); }), 711);

  // A move that skips an existing target keeps the skipped source file and its directory.
  fs::create_directories(root_ / "moved/tree/sub");
  Put("moved/tree/sub/mid.txt", "kept");
  // Only mid.txt has an existing target; it and tree/sub stay in the source, while top.txt and the
  // emptied deep directory go.
  EXPECT_TRUE(Files::MoveDirectory(P("tree"), P("moved"), true, kav::filemode::kSkip));
  EXPECT_EQ(Get("moved/tree/top.txt"), "t");
  EXPECT_EQ(Get("moved/tree/sub/deep/low.txt"), "l");
  EXPECT_EQ(Get("moved/tree/sub/mid.txt"), "kept");
  EXPECT_EQ(Get("tree/sub/mid.txt"), "m");
  EXPECT_FALSE(Has("tree/top.txt"));
  EXPECT_FALSE(Has("tree/sub/deep"));

  // Without recurse only the top files move; the subdirectories stay with their files.
  Put("flat/one.txt", "1");
  Put("flat/inner/two.txt", "2");
  fs::create_directories(root_ / "flatout");
  // With recurse false only one.txt moves, and inner stays behind with two.txt.
  EXPECT_TRUE(Files::MoveDirectory(P("flat"), P("flatout"), false, kav::filemode::kReplace));
  EXPECT_EQ(Get("flatout/flat/one.txt"), "1");
  EXPECT_EQ(Get("flat/inner/two.txt"), "2");
  EXPECT_FALSE(Has("flat/one.txt"));

  // A whole move leaves no source behind.
  Put("whole/x/y.txt", "y");
  // Nothing exists yet under flatout/whole, so kRefuse moves the whole tree and the source
  // directory is removed.
  EXPECT_TRUE(Files::MoveDirectory(P("whole"), P("flatout"), true, kav::filemode::kRefuse));
  EXPECT_FALSE(Has("whole"));
  EXPECT_EQ(Get("flatout/whole/x/y.txt"), "y");
}

TEST_F(FilesTest, MovesNeverOverwrite) {
  Put("a.txt", "a");
  Put("b.txt", "b");
  // kSkip on an existing target returns false, kRefuse throws 704, and both leave the two files
  // unchanged.
  EXPECT_FALSE(Files::Move(P("a.txt"), P("b.txt"), kav::filemode::kSkip, true));
  EXPECT_EQ(CodeOf([&] { Files::Move(P("a.txt"), P("b.txt"), kav::filemode::kRefuse, true); }),
            704);
  EXPECT_EQ(Get("a.txt"), "a");
  EXPECT_EQ(Get("b.txt"), "b");
  // kReplace overwrites b.txt with a's content and removes the source.
  EXPECT_TRUE(Files::Move(P("a.txt"), P("b.txt"), kav::filemode::kReplace, true));
  EXPECT_FALSE(Has("a.txt"));
  EXPECT_EQ(Get("b.txt"), "a");
  EXPECT_EQ(CodeOf([&] { Files::Move(P("none"), P("c.txt"), kav::filemode::kReplace, true); }),
            705);

  // Moving files: a file whose target is kept stays in the source.
  Put("src/1.txt", "1");
  Put("src/2.txt", "2");
  Put("dst/1.txt", "old");
  // kRefuse moves 2.txt because dst has no 2.txt.
  EXPECT_TRUE(Files::MoveToDir(P("src/2.txt"), P("dst"), "", kav::filemode::kRefuse));
  // For a single file a skipped move returns false and leaves the source in place.
  EXPECT_FALSE(Files::MoveToDir(P("src/1.txt"), P("dst"), "", kav::filemode::kSkip));
  Put("src/3.txt", "3");
  // MoveFiles reports true although 1.txt was skipped; 3.txt moves, and 1.txt stays in src with
  // its old target kept.
  EXPECT_TRUE(Files::MoveFiles(P("src"), P("dst"), "*.txt", "", kav::filemode::kSkip, false));
  EXPECT_EQ(Get("src/1.txt"), "1");
  EXPECT_EQ(Get("dst/1.txt"), "old");
  EXPECT_EQ(Get("dst/3.txt"), "3");
  EXPECT_FALSE(Has("src/3.txt"));
}

TEST_F(FilesTest, DeleteByMaskAndTrees) {
  Put("d/x.log", "");
  Put("d/keep.txt", "");
  Put("d/sub.log/a.log", "");
  Put("d/sub.log/b.txt", "");
  Put("d/gone.log/z.log", "");
  Put("d/other/c.log", "");
  // The last argument recurses only into directories whose names match the mask: sub.log keeps
  // b.txt and so stays, gone.log is emptied and removed, and other is never entered.
  EXPECT_TRUE(Files::DeleteFiles(P("d"), "*.log", false, true));
  EXPECT_FALSE(Has("d/x.log"));
  EXPECT_TRUE(Has("d/keep.txt"));
  EXPECT_FALSE(Has("d/sub.log/a.log"));
  EXPECT_TRUE(Has("d/sub.log/b.txt"));  // not matching: it and its directory stay
  EXPECT_FALSE(Has("d/gone.log"));      // matching and emptied by the same rules
  EXPECT_TRUE(Has("d/other/c.log"));    // a directory that does not match is left alone
  // Without recurse matching directories are left.
  Put("e/m.log/in.txt", "");
  EXPECT_TRUE(Files::DeleteFiles(P("e"), "*.log", false, false));
  EXPECT_TRUE(Has("e/m.log/in.txt"));

  // Read-only entries refuse unless read-only is cleared.
  Put("r/ro.txt", "");
  ReadOnly("r/ro.txt");
  // A read-only file makes DeleteFiles throw 708 and the file stays.
  EXPECT_EQ(CodeOf([&] { Files::DeleteFiles(P("r"), "*.*", false, false); }), 708);
  EXPECT_TRUE(Has("r/ro.txt"));
  // The second argument clears read-only first and the third makes a refusal throw: false/false
  // returns false, false/true throws 708, true/true deletes.
  EXPECT_FALSE(Files::Delete(P("r/ro.txt"), false, false));
  EXPECT_EQ(CodeOf([&] { Files::Delete(P("r/ro.txt"), false, true); }), 708);
  EXPECT_TRUE(Files::Delete(P("r/ro.txt"), true, true));
  EXPECT_TRUE(Files::Delete(P("r/ro.txt"), false, true));  // missing counts as deleted
  // Unlike Delete on a missing file, DeleteFiles on a missing directory throws 705.
  EXPECT_EQ(CodeOf([&] { Files::DeleteFiles(P("nowhere"), "*.*", false, true); }), 705);

  // RemoveDir empties a tree with recurse, and refuses a read-only file unless told.
  Put("t/a/b/c.txt", "");
  ReadOnly("t/a/b/c.txt");
  // Even with recursion, the read-only c.txt makes the call fail while its last flag is false, and
  // the tree stays.
  EXPECT_FALSE(Files::RemoveDir(P("t"), true, false, false));
  EXPECT_TRUE(Has("t/a/b/c.txt"));
  EXPECT_FALSE(Files::RemoveDir(P("t/"), false, true, false));  // not empty, no recursion
  // Recursion plus the last flag true removes the read-only file and the whole tree, trailing
  // separator included.
  EXPECT_TRUE(Files::RemoveDir(P("t/"), true, true, true));
  EXPECT_FALSE(Has("t"));
  EXPECT_EQ(CodeOf([&] { Files::RemoveDir(P("t"), true, true, true); }), 705);
}

TEST_F(FilesTest, MakeDirAndWritability) {
  // Nested directories are made in one call; a trailing separator is accepted, an existing
  // directory still gives true, and an empty path gives false.
  EXPECT_TRUE(Files::MakeDir(P("one/two/three/"), true));
  EXPECT_TRUE(Files::IsDirectory(P("one/two/three")));
  EXPECT_TRUE(Files::MakeDir(P("one/two"), true));
  EXPECT_FALSE(Files::MakeDir("", true));
  Put("file", "");
  // A path below a plain file cannot be made: false with the flag off, KavFileExcept 709 with it
  // on.
  EXPECT_FALSE(Files::MakeDir(P("file/below"), false));
  try {
    Files::MakeDir(P("file/below/more"), true);
    FAIL();
  } catch (const KavFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 709);
    // The exception names file/below, the first level that could not be made, rather than the full
    // requested path.
    EXPECT_EQ(e.GetArgs(), (KaVector<std::string>{P("file/below")}));
  }

  // The writability test leaves a file of its own name alone.
  Put("one/kavWTest.tmp", "precious");
  // IsWritable leaves the existing kavWTest.tmp untouched, and the listing shows it left no other
  // file behind.
  EXPECT_TRUE(Files::IsWritable(P("one")));
  EXPECT_EQ(Get("one/kavWTest.tmp"), "precious");
  FilePathList left;
  Files::ListPaths(P("one"), "*.*", left, false, false);
  EXPECT_EQ(left, (FilePathList{P("one/kavWTest.tmp")}));
  EXPECT_FALSE(Files::IsWritable(P("missing")));
  // A missing target directory throws 707 and a missing source throws 705.
  EXPECT_EQ(CodeOf([&] { Files::EnsureSpace(P("one"), P("missing/x"), true); }), 707);
  EXPECT_EQ(CodeOf([&] { Files::EnsureSpace(P("nothing"), P("one/x"), true); }), 705);

  kaLongLong free, total, totalFree;
  // Reports free, total and total-free space for the volume holding root_; a missing path reports
  // 0 free.
  Files::GetDiskSpace(P(""), &free, &total, &totalFree);
  EXPECT_TRUE(total > 0u);
  EXPECT_TRUE(free <= total);
  EXPECT_EQ(Files::GetDiskFree(P("missing")), 0u);

  // ChangeDir returns the directory it left; changing back matters because the current directory
  // is process-wide and TearDown removes root_.
  const std::string previous = Files::ChangeDir(P("one"), true);
  EXPECT_EQ(Files::GetCurrentDir(true), P("one"));
  EXPECT_EQ(Files::ChangeDir(previous, true), P("one"));
  // Changing to a missing directory throws KavExceptSys.
  EXPECT_THROW(Files::ChangeDir(P("missing"), true), KavExceptSys);
}

}  // namespace
