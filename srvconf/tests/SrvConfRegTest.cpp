// Parameters in the registry: a server of type 1, or the registry forced.
#include <cstring>

#include "SrvConfFixture.h"

namespace {

// Server parameters are values of this key, with lower-cased names.
constexpr char kSrvKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\KAVSRV";
// Database parameters live in a subkey per database, named by the lower-cased database name
// ("NewDB" becomes "newdb").
constexpr char kServicesKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\KADBSERVICES";

class RegParamTest : public SrvConfTest {
 protected:
  // A kavsrv ImagePath alone gives a type 1 server, which puts the library in registry mode; this
  // is asserted before each test.
  void SetUp() override {
    SrvConfTest::SetUp();
    SetText(kKavsrvKey, "ImagePath", "/opt/kav/bin/kavsrv");
    Load();
    ASSERT_EQ(api_.IsXMLConfig(), 0);
  }

  // The buffer is one byte longer than kTqlSrvValueBufSize and filled with '#'. If its last byte
  // is still '#', the call stayed inside the documented size. A null db selects ReadSrvParam.
  std::string Read(const char* db, const char* name, int32_t expectRc) {
    char buf[kTqlSrvValueBufSize + 1];
    std::memset(buf, '#', sizeof buf);
    int32_t rc =
        db != nullptr ? api_.ReadServiceParam(db, name, buf) : api_.ReadSrvParam(name, buf);
    EXPECT_EQ(rc, expectRc) << (db != nullptr ? db : "") << "/" << name;
    EXPECT_EQ(buf[kTqlSrvValueBufSize], '#') << "wrote past the documented buffer";
    return buf;
  }

  // Reads straight from the registry file, showing the stored name was lower-cased and the value
  // is plain text.
  std::string Stored(const std::string& key, const std::string& name) {
    kav::RegValue v;
    EXPECT_EQ(registry_.QueryValue(key, name, v), kav::kRegOk) << key << " " << name;
    EXPECT_EQ(v.type, kav::kRegTypeSz);
    return v.AsText();
  }
};

// Lookups lower-case the name ("PORT" finds "port"), while values keep their case. A missing value
// gives 5 and empty text.
TEST_F(RegParamTest, ServerParametersAreValuesOfTheKavsrvKey) {
  SetText(kSrvKey, "port", "7001");
  EXPECT_EQ(Read(nullptr, "PORT", 0), "7001");
  EXPECT_EQ(api_.WriteSrvParam("LogDir", "/var/Log/Kav"), 0);
  EXPECT_EQ(Stored(kSrvKey, "logdir"), "/var/Log/Kav");
  EXPECT_EQ(Read(nullptr, "logdir", 0), "/var/Log/Kav");
  EXPECT_EQ(Read(nullptr, "missing", 5), "");
}

TEST_F(RegParamTest, WriteCreatesTheDatabaseKey) {
  const std::string key = std::string(kServicesKey) + "\\newdb";
  ASSERT_FALSE(registry_.KeyExists(key));
  EXPECT_EQ(api_.WriteServiceParam("NewDB", "Port", "7002"), 0);
  EXPECT_TRUE(registry_.KeyExists(key));
  EXPECT_EQ(Stored(key, "port"), "7002");
  EXPECT_EQ(Read("newdb", "port", 0), "7002");
  EXPECT_EQ(Read("otherdb", "port", 5), "");
}

// In registry mode an empty stored value reads as failure 5, unlike XML mode, where it reads as 0.
TEST_F(RegParamTest, EmptyValueReadsAsFailure) {
  EXPECT_EQ(api_.WriteServiceParam("db", "empty", ""), 0);
  EXPECT_EQ(Read("db", "empty", 5), "");
}

// Both values are written successfully; only the one character longer than fits is refused on
// reading, with 5 and empty text.
TEST_F(RegParamTest, ValueLengthIsBoundByTheBuffer) {
  const std::string fits(9999, 'v');
  const std::string tooLong(10000, 'w');
  EXPECT_EQ(api_.WriteSrvParam("fits", fits.c_str()), 0);
  EXPECT_EQ(api_.WriteSrvParam("toolong", tooLong.c_str()), 0);
  EXPECT_EQ(Read(nullptr, "fits", 0), fits);
  EXPECT_EQ(Read(nullptr, "toolong", 5), "");
}

// Empty names and names containing a backslash are refused with 6 on write and 5 on read. No key
// at all appears under the services key.
TEST_F(RegParamTest, DatabaseNameNeverMakesANestedKey) {
  for (const char* bad : {"a\\b", "", "\\"}) {
    EXPECT_EQ(api_.WriteServiceParam(bad, "port", "1"), 6) << bad;
    EXPECT_EQ(Read(bad, "port", 5), "");
  }
  std::vector<std::string> keys;
  registry_.EnumSubKeys(kServicesKey, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(registry_.KeyExists(std::string(kServicesKey) + "\\a\\b"));
}

// After ForceXML, reads go to kavsrv.xml in /opt/kav/bin instead. ForceReg switches back, and the
// registry value is still there.
TEST_F(RegParamTest, ForcedXmlModeThenUsesTheServerDirectory) {
  EXPECT_EQ(api_.WriteSrvParam("port", "1"), 0);
  EXPECT_EQ(api_.ForceXML(), 0);
  // /opt/kav/bin holds no kavsrv.xml: now the file is what is missing.
  EXPECT_EQ(Read(nullptr, "port", 5), "");
  EXPECT_EQ(api_.ForceReg(), 0);
  EXPECT_EQ(Read(nullptr, "port", 0), "1");
}

}  // namespace
