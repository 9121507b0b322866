// Parameters in the server's XML file: reads, writes in the file's own layout (golden files), and
// files that are damaged, incomplete or cannot be written.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "SrvConfFixture.h"
#include "XmlDepth.h"

namespace fs = std::filesystem;

namespace {

class XmlParamTest : public SrvConfTest {
 protected:
  // Installs a golden file as the server's kavsrv.xml, loads the library and requires XML mode.
  void Install(const std::string& goldenInput) {
    serverDir_ = InstallXmlServer(goldenInput);
    file_ = serverDir_ + "/kavsrv.xml";
    Load();
    ASSERT_EQ(api_.IsXMLConfig(), 1);
  }

  std::string ReadSrv(const std::string& name, int32_t expectRc) {
    char buf[kTqlSrvValueBufSize];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(api_.ReadSrvParam(name.c_str(), buf), expectRc) << name;
    return buf;
  }

  std::string ReadService(const std::string& db, const std::string& name, int32_t expectRc) {
    char buf[kTqlSrvValueBufSize];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(api_.ReadServiceParam(db.c_str(), name.c_str(), buf), expectRc) << db << "/" << name;
    return buf;
  }

  // Only kavsrv.xml in the server directory: no temporary file was left behind.
  void ExpectNoStrayFiles() {
    // Any file besides kavsrv.xml, such as one left over from a save, fails the test.
    for (const auto& entry : fs::directory_iterator(serverDir_)) {
      EXPECT_EQ(entry.path().filename(), "kavsrv.xml");
    }
  }

  std::string serverDir_;
  std::string file_;
};

// Element and attribute names are looked up lower-cased. Values come back byte for byte, including
// code page 1250 bytes such as \xE9 and \xF5.
TEST_F(XmlParamTest, ReadsLowerCaseNamesAndReturnsValuesAsStored) {
  Install("kavsrv-in.xml");
  EXPECT_EQ(ReadSrv("PORT", 0), "7001");
  EXPECT_EQ(ReadSrv("Title", 0), "Szerver \xE9s \xF5r");
  EXPECT_EQ(ReadService("ZkkNaplo", "PATH", 0), "/data/zkknaplo");
  EXPECT_EQ(ReadService("appright", "when", 5), "");
}

TEST_F(XmlParamTest, MissingAttributeOrDatabaseReadsAsFailureWithEmptyText) {
  Install("kavsrv-in.xml");
  EXPECT_EQ(ReadSrv("nothere", 5), "");
  EXPECT_EQ(ReadService("zkknaplo", "nothere", 5), "");
  EXPECT_EQ(ReadService("nodb", "path", 5), "");
}

// The whole file is compared with the golden output, so indentation and line breaks must match
// too.
TEST_F(XmlParamTest, NewDatabaseElementIsAppendedInTheFileLayout) {
  Install("kavsrv-in.xml");
  EXPECT_EQ(api_.WriteServiceParam("SysDB", "Port", "7010"), 0);
  EXPECT_EQ(ReadFile(file_), Golden("new-database.xml"));
  EXPECT_EQ(ReadService("sysdb", "port", 0), "7010");
  ExpectNoStrayFiles();
}

// The file's upper-case element is not matched. The write adds a lower-case one next to it instead
// of changing it.
TEST_F(XmlParamTest, UpperCaseElementIsNotFoundAndAWriteAddsALowerCaseOne) {
  Install("kavsrv-in.xml");
  EXPECT_EQ(ReadService("zkkalap", "path", 5), "");
  EXPECT_EQ(api_.WriteServiceParam("ZKKALAP", "path", "/data/lower"), 0);
  EXPECT_EQ(ReadFile(file_), Golden("upper-duplicate.xml"));
  EXPECT_EQ(ReadService("ZKKALAP", "path", 0), "/data/lower");
}

// With a double quote in the value, the attribute is written between single quotes, and the value
// still reads back unchanged.
TEST_F(XmlParamTest, ValueWithDoubleQuoteIsWrittenBetweenSingleQuotes) {
  Install("kavsrv-in.xml");
  const char* value = "say \"hi\" & go";
  EXPECT_EQ(api_.WriteSrvParam("Banner", value), 0);
  EXPECT_EQ(ReadFile(file_), Golden("single-quotes.xml"));
  EXPECT_EQ(ReadSrv("banner", 0), value);
}

TEST_F(XmlParamTest, WriteReplacesAnExistingValue) {
  Install("kavsrv-in.xml");
  EXPECT_EQ(api_.WriteServiceParam("zkknaplo", "path", "/data/moved"), 0);
  EXPECT_EQ(ReadService("zkknaplo", "path", 0), "/data/moved");
  // Unlike registry mode, an empty XML attribute reads back successfully, with rc 0 and empty
  // text.
  EXPECT_EQ(api_.WriteSrvParam("port", ""), 0);
  EXPECT_EQ(ReadSrv("port", 0), "");
}

TEST_F(XmlParamTest, DamagedOrIncompleteFileIsLeftUntouched) {
  for (const char* input : {"damaged.xml", "no-databases.xml"}) {
    SCOPED_TRACE(input);
    // TearDown closes the previous copy so Install can load again for the next input.
    TearDown();
    Install(input);
    const std::string before = ReadFile(file_);
    // A damaged file and one without a databases element both refuse writes with 6 and reads with
    // 5, and their bytes stay the same.
    EXPECT_EQ(api_.WriteSrvParam("port", "1"), 6);
    EXPECT_EQ(api_.WriteServiceParam("newdb", "port", "1"), 6);
    EXPECT_EQ(ReadSrv("port", 5), "");
    EXPECT_EQ(ReadFile(file_), before);
    ExpectNoStrayFiles();
  }
}

TEST_F(XmlParamTest, WriteThatWouldNotReadBackAsWrittenIsRefused) {
  // An entity in a declaration is resolved on reading and written back bare: the quote ends the
  // value early, and what follows would read back as nodes of their own.
  struct Case {
    const char* what;
    std::string file;
    const char* port;  // as read before and after; null when missing
  } cases[] = {
      {"the root would be lost",
       "<?xmlencoding=\"&quot;>\"><serverparams><kavsrv/><databases></databases></serverparams>",
       nullptr},
      {"a database would appear",
       "<serverparams> <kavsrv/><databases><?xml encoding=\"&quot;><d/>\"></databases>"
       "</serverparams>",
       nullptr},
      {"another kavsrv would come first",
       "<serverparams><?xml encoding=\"&quot;&gt;&lt;kavsrv port=&quot;666&quot;/&gt;&lt;!--\"?>"
       "<kavsrv port=\"5000\"/><!-- x --><databases><zkknaplo/></databases></serverparams>",
       "5000"},
  };
  Install("kavsrv-in.xml");
  // Each case overwrites the installed file, then expects all three writes to be refused with 6,
  // the bytes unchanged, the earlier port still readable and no timeout added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file_, c.file);
    EXPECT_EQ(ReadSrv("port", c.port ? 0 : 5), c.port ? c.port : "");
    EXPECT_EQ(api_.WriteSrvParam("timeout", "1"), 6);
    EXPECT_EQ(api_.WriteServiceParam("zkknaplo", "port", "1"), 6);
    EXPECT_EQ(api_.WriteServiceParam("d", "port", "1"), 6);
    EXPECT_EQ(ReadFile(file_), c.file);
    ExpectNoStrayFiles();
    EXPECT_EQ(ReadSrv("port", c.port ? 0 : 5), c.port ? c.port : "");
    EXPECT_EQ(ReadSrv("timeout", 5), "");
  }
}

// Once the file is gone, a write fails with 6 and does not create a new file.
TEST_F(XmlParamTest, MissingFileIsNotCreated) {
  Install("kavsrv-in.xml");
  fs::remove(file_);
  EXPECT_EQ(api_.WriteSrvParam("port", "1"), 6);
  EXPECT_EQ(ReadSrv("port", 5), "");
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(XmlParamTest, NamesThatAreNotXmlNamesAreRefused) {
  Install("kavsrv-in.xml");
  const std::string before = ReadFile(file_);
  // Refused shapes: empty, a leading digit or hyphen, a space, '<', '"' and '/'. They are checked
  // as attribute names and as database names, and the file must stay byte-identical.
  for (const char* bad : {"", "1port", "my port", "a<b", "a\"b", "-x", "x/y"}) {
    EXPECT_EQ(api_.WriteSrvParam(bad, "1"), 6) << bad;
    EXPECT_EQ(api_.WriteServiceParam(bad, "port", "1"), 6) << bad;
    EXPECT_EQ(api_.WriteServiceParam("zkknaplo", bad, "1"), 6) << bad;
    EXPECT_EQ(ReadSrv(bad, 5), "");
    EXPECT_EQ(ReadService(bad, "path", 5), "");
  }
  EXPECT_EQ(ReadFile(file_), before);
  // Names TinyXML reads back are taken.
  EXPECT_EQ(api_.WriteServiceParam("_db-1.x", "max.conn:a", "5"), 0);
  EXPECT_EQ(ReadService("_db-1.x", "max.conn:a", 0), "5");
}

TEST_F(XmlParamTest, FailedSaveLeavesTheOldFile) {
  Install("kavsrv-in.xml");
  const std::string before = ReadFile(file_);
  // In a child: a file size limit makes the write of the new file fail half-way.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child ignores SIGXFSZ so the oversized write fails with an error instead of a signal. Its
  // exit status carries the write's return, and _exit skips the test framework's exit handlers.
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    // A 64-byte limit on file size is smaller than the rewritten file, so the save breaks
    // part-way.
    struct rlimit limit = {64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(api_.WriteServiceParam("sysdb", "port", "7010"));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 6);
  EXPECT_EQ(ReadFile(file_), before);
  ExpectNoStrayFiles();
}

std::string Repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Nesting as the parser reads it, not as the text looks: deeper than the limit is a damaged file
// (5 to read, 6 to write) and never reaches the parser, which would overflow its stack at 50,000
// levels; nesting that only looks deep stays readable. Each case runs in a child, so a crash fails
// only its case.
TEST_F(XmlParamTest, FileNestedDeeperThanAnyConfigurationIsDamaged) {
  const int deep = 50000;
  // Four times the limit, if the markup were counted as text, yet none of these cases nest for
  // real.
  const int looksDeep = 4 * kMaxXmlDepth;
  const std::string nested = Repeat("<a>", deep) + Repeat("</a>", deep);
  struct Case {
    const char* what;
    std::string inDatabases;  // serverparams and databases are levels 1 and 2
    bool refused;
  };
  // serverparams and databases are levels 1 and 2, so kMaxXmlDepth - 2 nested elements reach
  // exactly the limit, and one more is refused.
  const Case cases[] = {
      {"at the limit", Repeat("<a>", kMaxXmlDepth - 2) + Repeat("</a>", kMaxXmlDepth - 2), false},
      {"one level more", Repeat("<a>", kMaxXmlDepth - 1) + Repeat("</a>", kMaxXmlDepth - 1), true},
      {"50,000 levels", nested, true},
      {"self-closing siblings", Repeat("<a />", looksDeep), false},
      {"in a comment", "<!--" + Repeat("<a>", looksDeep) + "-->", false},
      {"in a CDATA section", "<x><![CDATA[" + Repeat("<a>", looksDeep) + "]]></x>", false},
      {"in a quoted value", "<x v='" + Repeat("<a>", looksDeep) + "' />", false},
      {"after the first '>' of other markup", "<?pi " + nested + " ?>", true},
      {"past a quote a declaration does not read", "<?xml other=\"" + nested + "\" ?>", true},
      {"hidden by a declaration's quoted value", Repeat("<a><?xml version=\"></a></a>\" ?>", deep),
       true},
      {"end tags in a numeric entity of a value", Repeat("<a v=\"&#x\"></a></a>x1;\">", deep),
       true},
      {"end tags in a numeric entity of a text", Repeat("<a>&#</a></a>#1;", deep), true},
  };
  Install("kavsrv-in.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file_,
              "<?xml version=\"1.0\" ?>\n<serverparams>\n    <kavsrv port=\"7001\" />\n"
              "    <databases>" +
                  c.inDatabases + "</databases>\n</serverparams>\n");
    const std::string before = ReadFile(file_);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // Each case runs in a forked child so that a parser crash does not take the test process down.
    if (pid == 0) {
      char buf[kTqlSrvValueBufSize];
      const int32_t read = api_.ReadSrvParam("port", buf);
      // The child's exit code packs both results: a refused case gives 5 * 10 + 6 = 56, and an
      // accepted one gives 0 * 10 + 0 = 0.
      _exit(read * 10 + api_.WriteSrvParam("port", "7002"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal, for example a stack overflow, fails here and reports the signal
    // number.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.refused ? 56 : 0);
    // Only refused cases keep their bytes; accepted cases rewrite the port.
    if (c.refused) {
      EXPECT_EQ(ReadFile(file_), before);
    }
  }
}

// The write goes through the link: the link stays in place and the file it points to receives the
// golden output.
TEST_F(XmlParamTest, FileThatIsALinkIsWrittenThroughTheLink) {
  Install("kavsrv-in.xml");
  const std::string target = dir_ + "/kept-elsewhere.xml";
  fs::rename(file_, target);
  fs::create_symlink(target, file_);
  EXPECT_EQ(api_.WriteServiceParam("sysdb", "port", "7010"), 0);
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(ReadFile(target), Golden("new-database.xml"));
  ExpectNoStrayFiles();
}

TEST_F(XmlParamTest, ValueLongerThanTheCallersBufferIsNotReturned) {
  Install("kavsrv-in.xml");
  const std::string fits(9999, 'v');
  const std::string tooLong(10000, 'w');
  ASSERT_EQ(api_.WriteSrvParam("fits", fits.c_str()), 0);
  ASSERT_EQ(api_.WriteSrvParam("toolong", tooLong.c_str()), 0);
  std::string out = ReadSrv("fits", 0);
  EXPECT_EQ(out, fits);
  char buf[kTqlSrvValueBufSize + 1];
  buf[kTqlSrvValueBufSize] = '#';
  // A stored value too long for the buffer gives 5 and empty text, and the byte past
  // kTqlSrvValueBufSize is left untouched.
  EXPECT_EQ(api_.ReadSrvParam("toolong", buf), 5);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(buf[kTqlSrvValueBufSize], '#');
}

TEST_F(XmlParamTest, WithoutServerDirectoryXmlModeAnswersPathNotFound) {
  // With no service installed, the scan finds nothing and the mode is XML, so every call answers
  // 2.
  Load();  // nothing installed: XML mode, no directory
  ASSERT_EQ(api_.IsXMLConfig(), 1);
  EXPECT_EQ(ReadSrv("port", 2), "");
  EXPECT_EQ(ReadService("zkknaplo", "path", 2), "");
  EXPECT_EQ(api_.WriteSrvParam("port", "1"), 2);
  EXPECT_EQ(api_.WriteServiceParam("zkknaplo", "port", "1"), 2);
}

TEST_F(XmlParamTest, SetServerPathPointsTheStoreElsewhere) {
  Install("kavsrv-in.xml");
  const std::string other = dir_ + "/other";
  fs::create_directories(other);
  WriteFile(other + "/kavsrv.xml",
            "<serverparams><kavsrv port=\"9\" /><databases /></serverparams>");
  // A directory with or without a trailing slash leads to the same kavsrv.xml.
  EXPECT_EQ(api_.SetServerPath((other + "/").c_str()), 0);
  EXPECT_EQ(ReadSrv("port", 0), "9");
  EXPECT_EQ(api_.SetServerPath(other.c_str()), 0);
  EXPECT_EQ(ReadSrv("port", 0), "9");
}

TEST_F(XmlParamTest, ServerDirectoryIsCodePage1250ForCallersAndUtf8OnDisk) {
  // The directory on disk is named in UTF-8, while the registry path holds the same name in code
  // page 1250 (\xE9).
  const std::string onDisk = dir_ + "/szerver-\xC3\xA9";  // "szerver-é" in UTF-8
  fs::create_directories(onDisk);
  WriteFile(onDisk + "/kavsrv.xml", Golden("kavsrv-in.xml"));
  serverDir_ = onDisk;
  const std::string cp1250 = dir_ + "/szerver-\xE9";
  SetText(kKadbsrvKey, "ImagePath", cp1250 + "/kadbsrv");
  Load();
  // Callers get the code page 1250 path back unchanged, and the file is still found and written
  // under its UTF-8 name.
  EXPECT_EQ(ServerPath(), cp1250);
  EXPECT_EQ(ReadSrv("port", 0), "7001");
  EXPECT_EQ(api_.WriteServiceParam("sysdb", "port", "7010"), 0);
  EXPECT_EQ(ReadFile(onDisk + "/kavsrv.xml"), Golden("new-database.xml"));
  ExpectNoStrayFiles();
}

TEST_F(XmlParamTest, NullArgumentsAreFailuresNotCrashes) {
  Install("kavsrv-in.xml");
  char buf[kTqlSrvValueBufSize];
  // A null name gives 5 on reading and 6 on writing. A null output buffer gives 0 for ReadSrvParam
  // and GetErrorMsg.
  EXPECT_EQ(api_.ReadSrvParam(nullptr, buf), 5);
  EXPECT_EQ(api_.ReadSrvParam("port", nullptr), 0);
  EXPECT_EQ(api_.ReadServiceParam(nullptr, "path", buf), 5);
  EXPECT_EQ(api_.WriteSrvParam("port", nullptr), 6);
  EXPECT_EQ(api_.WriteServiceParam("zkknaplo", nullptr, "1"), 6);
  EXPECT_EQ(api_.GetErrorMsg(3, nullptr), 0);
}

}  // namespace
