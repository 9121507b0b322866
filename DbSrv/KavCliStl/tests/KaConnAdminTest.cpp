// Connection settings written to and deleted from the registry, login copies, and the
// administration requests against the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "EngineFixture.h"
#include "KaConn.h"
#include "KaPassword.h"
#include "Registry.h"
#include "TestService.h"

namespace {

using enginetest::SlotSwap;
using testsvc::ErrorOf;

// The registry key that holds the connection settings; the tests read values under it directly to
// check what was written.
constexpr char kConnections[] = "HKEY_LOCAL_MACHINE\\software\\kadbclients";

// A second tablespace, made only by the tests that create one.
constexpr char kExtraSchema[] = R"(tablespace RAKTAR 30
table cikk
  field kod  l unique
  field ar   l
  field nev  c 20 key
)";

// Each test gets its own testsvc::Service with one user of id 11 whose stored password is a salted
// hash, so LogIn checks the hash form.
class KaConnAdminTest : public ::testing::Test {
 protected:
  void SetUp() override { svc_.AddUser("ANNA", 11, 1, KaPassword::Hash("TITOK")); }

  // ASSERT_TRUE in a void helper only returns from the helper, so a failed login does not stop the
  // calling test.
  void LogIn(TKaLogin& login) {
    ASSERT_TRUE(login.Login(testsvc::kConnection, "ANNA", "TITOK", false, ""));
  }
  // The record buffer is cleared first so that no field from an earlier append carries over into
  // this record.
  static void AddCustomer(DbDescription& partner, long id, const char* name) {
    TqlTable t(&partner, "ugyfel");
    t.ClearRecBuffer();
    t["azon"] = id;
    t["nev"] = name;
    t.Append();
  }
  // An empty list is returned when Select fails; otherwise every fetched record adds its id.
  static std::vector<long> Customers(DbDescription& partner) {
    TqlTable t(&partner, "ugyfel");
    std::vector<long> ids;
    if (!t.Select("", 5)) return ids;
    while (t.Fetch()) ids.push_back(static_cast<long>(t["azon"]));
    return ids;
  }
  // Puts the compiled dictionary in the service's data directory; CreateTablespace fails for this
  // tablespace until the file exists.
  void WriteExtraDbd() {
    std::ofstream out(svc_.Dir() / "data" / "RAKTAR.dbd", std::ios::binary);
    out << kav::CompileDictionary(kav::ParseSchema(kExtraSchema, "raktar.tsd"));
  }

  testsvc::Service svc_;
};

// The block is zero-filled and the text is copied without its terminator, so the zero after each
// text comes from that fill. The timeout is stored low byte first: 0x01020304 becomes 04 03 02 01.
ConnectionBlock MakeBlock(const char* service, const char* server, const char* user,
                          const char* mode, uint8_t blob, uint32_t timeout, uint8_t events,
                          uint8_t lock) {
  using namespace kaconn;
  ConnectionBlock b{};
  std::memcpy(&b[kOffService], service, std::strlen(service));
  std::memcpy(&b[kOffServer], server, std::strlen(server));
  std::memcpy(&b[kOffUser], user, std::strlen(user));
  std::memcpy(&b[kOffOpenmode], mode, std::strlen(mode));
  b[kOffUseBlob] = blob;
  b[kOffEnableEvents] = events;
  b[kOffUseLock] = lock;
  for (int i = 0; i < 4; ++i) b[kOffTimeout + i] = uint8_t(timeout >> (8 * i));
  return b;
}

TEST_F(KaConnAdminTest, EveryConnectionValueRoundTripsThroughTheRegistryFile) {
  using namespace kaconn;
  const std::string longest(31, 'x');  // the most a 32-byte field holds
  // Cases: ordinary values, all empty, every field at its maximum, and text bytes outside ASCII.
  const ConnectionBlock cases[] = {
      MakeBlock("kavtest", "/srv/adat", "VENDEG", "s", 1, 30, 1, 1),
      MakeBlock("", "", "", "", 0, 0, 0, 0),
      MakeBlock(longest.c_str(), longest.c_str(), longest.c_str(), longest.c_str(), 255,
                0xFFFFFFFFu, 0x80, 7),
      MakeBlock("szolg\xE1lat", "g\xE9p", "\xC1RV\xCDZ", "rw", 2, 0x01020304, 0, 255),
  };
  // Each case is written by one TKaLogin and read back by another, so nothing cached in the writer
  // can mask a lost value.
  for (const ConnectionBlock& written : cases) {
    TKaLogin writer;
    ASSERT_TRUE(writer.WriteConnectionInfo("UJ", reinterpret_cast<const char*>(written.data())));
    // A reader of its own reads the file afresh.
    TKaLogin reader;
    ConnectionBlock read;
    ASSERT_TRUE(reader.ReadConnectionInfo("UJ", read));
    // Whole kTextField-sized fields are compared, zero padding included.
    for (size_t offset : {kOffService, kOffServer, kOffUser, kOffOpenmode}) {
      EXPECT_EQ(0, std::memcmp(&read[offset], &written[offset], kTextField)) << offset;
    }
    for (size_t offset : {kOffUseBlob, kOffEnableEvents, kOffUseLock}) {
      EXPECT_EQ(read[offset], written[offset]) << offset;
    }
    EXPECT_EQ(0, std::memcmp(&read[kOffTimeout], &written[kOffTimeout], 4));
  }
  // The numbers are numbers in the file, as a Windows export has them.
  kav::Registry reg;
  kav::RegValue value;
  ASSERT_EQ(reg.QueryValue(std::string(kConnections) + "\\UJ", "UseLock", value), kav::kRegOk);
  EXPECT_EQ(value.type, kav::kRegTypeDword);
  // The third case wrote 255, which the DWORD stores low byte first as FF 00 00 00.
  EXPECT_EQ(value.data, std::string("\xFF\0\0\0", 4));
}

TEST_F(KaConnAdminTest, BlockTextThatFillsItsFieldIsNotWritten) {
  // 32 bytes without their zero would read back as an empty field: an empty "Server" names the
  // default directory, where a service of the same name is another database.
  using namespace kaconn;
  kav::Registry reg;
  for (size_t offset : {kOffService, kOffServer, kOffUser, kOffOpenmode}) {
    SCOPED_TRACE(offset);
    ConnectionBlock block = MakeBlock("kavtest", "/srv", "VENDEG", "s", 1, 5, 0, 0);
    // The field is filled to its full size, leaving no terminating zero.
    std::memset(&block[offset], 'm', kTextField);
    TKaLogin writer;
    EXPECT_FALSE(writer.WriteConnectionInfo("TELE", reinterpret_cast<const char*>(block.data())));
    // No key exists afterwards, so the refusal comes before any value is written.
    EXPECT_FALSE(reg.KeyExists(std::string(kConnections) + "\\TELE"));
  }
}

// The stored Server is 41 characters, a slash followed by 40 letters, which is more than the
// block's field holds. Both requests raise kDbLibNameTooLong, and out stays empty.
TEST_F(KaConnAdminTest, RequestsThroughAConnectionRefuseAServerTheBlockCannotCarry) {
  kav::Registry reg;
  const std::string key = std::string(kConnections) + "\\HOSSZU";
  reg.SetValue(key, "Service", kav::RegValue::Text(testsvc::kService));
  reg.SetValue(key, "Server", kav::RegValue::Text("/" + std::string(40, 'm')));
  TKaLogin idle;
  std::vector<V3_FILE_INFO_S> out;
  StringVector args;
  EXPECT_EQ(ErrorOf([&] { idle.RegisterDatabase("HOSSZU", "", ""); }, &args), kDbLibNameTooLong);
  EXPECT_EQ(args, StringVector() << "HOSSZU"
                                 << "Server");
  EXPECT_EQ(ErrorOf([&] { idle.GetV3FileInfo("HOSSZU", out); }), kDbLibNameTooLong);
  EXPECT_TRUE(out.empty());
}

// The unrelated Scrambler value under the parent key must survive every refused name. Empty names
// and names with a backslash are refused both for delete and for write, and no key is made for
// "X".
TEST_F(KaConnAdminTest, DeletingRefusesNamesThatReachOtherKeys) {
  TKaLogin login;
  const ConnectionBlock block = MakeBlock("kavtest", "", "", "", 0, 5, 0, 0);
  const char* raw = reinterpret_cast<const char*>(block.data());
  kav::Registry reg;
  reg.SetValue(std::string(kConnections), "Scrambler", kav::RegValue::Text("x"));
  ASSERT_TRUE(login.WriteConnectionInfo("MASIK", raw));

  for (const char* bad : {"", "MASIK\\..", "\\KAVTEST", "X\\Y"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(login.DeleteConnection(bad));
    EXPECT_FALSE(login.WriteConnectionInfo(bad, raw));
  }
  EXPECT_FALSE(reg.KeyExists(std::string(kConnections) + "\\X"));
  EXPECT_FALSE(login.DeleteConnection("NINCSILYEN"));
  std::vector<std::string> names;
  login.GetConnectionList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"KAVTEST", "MASIK"}));
  kav::RegValue kept;
  EXPECT_EQ(reg.QueryValue(std::string(kConnections), "Scrambler", kept), kav::kRegOk);

  // The name matches without regard to case, and only MASIK is removed.
  EXPECT_TRUE(login.DeleteConnection("masik"));
  ConnectionBlock read;
  EXPECT_FALSE(login.ReadConnectionInfo("MASIK", read));
  EXPECT_TRUE(login.ReadConnectionInfo("KAVTEST", read));
}

// The second user is added in lower case and comes back in upper case.
TEST_F(KaConnAdminTest, UserNamesAreFoundById) {
  svc_.AddUser("bela", 12, 1, KaPassword::Hash("X"));
  TKaLogin login;
  LogIn(login);
  EXPECT_STREQ(login.GetUserNameById(12), "BELA");
  const char* found = login.GetUserNameById(11);
  EXPECT_STREQ(found, "ANNA");
  EXPECT_STREQ(login.GetUserNameById(99), "");
  EXPECT_STREQ(found, "ANNA");  // the buffer keeps the last name found
}

TEST_F(KaConnAdminTest, ACopyLogsInOnItsOwnHandleAndOutlivesItsSource) {
  auto source = std::make_unique<TKaLogin>();
  LogIn(*source);
  ASSERT_TRUE(source->GetDescMap().OpenTablespace("PARTNER", 20, 0, false));
  AddCustomer(source->GetDescMap()["PARTNER"], 1, "Elso");

  // The copy logs in on a new handle and rebinds every registered description to it, so destroying
  // the source leaves it working.
  TKaLogin copy(*source);
  ASSERT_TRUE(copy.IsConnected());
  EXPECT_NE(copy.GetHandle(), source->GetHandle());
  EXPECT_EQ(copy.GetUserId(), 11);
  EXPECT_EQ(copy.GetService(), "kavtest");
  for (const char* name : {"SYSDB", "PARTNER"}) {
    ASSERT_TRUE(copy.GetDescMap().IsRegistered(name)) << name;
    EXPECT_EQ(copy.GetDescMap()[name].GetDbHandler(), copy.GetHandle()) << name;
  }

  source.reset();
  AddCustomer(copy.GetDescMap()["PARTNER"], 2, "Masodik");
  EXPECT_EQ(Customers(copy.GetDescMap()["PARTNER"]), (std::vector<long>{1, 2}));
  EXPECT_STREQ(copy.GetUserNameById(11), "ANNA");

  // Assigning over a connected login releases its handle first; a copy of a login that is not
  // connected holds none.
  TKaLogin other;
  LogIn(other);
  const int32_t otherHandle = other.GetHandle();
  TKaLogin idle;
  // Assigning a login that is not connected frees the old handle, so freeing that handle again
  // returns an error; self-assignment leaves the state unchanged.
  other = idle;
  EXPECT_FALSE(other.IsConnected());
  EXPECT_EQ(other.GetHandle(), kNoDbHandle);
  EXPECT_NE(fncLoader.pfFreeDbHandler(otherHandle), 0);  // released already
  other = other;
  EXPECT_FALSE(other.IsConnected());
}

// Without a login, each request raises kDbLibNoUser with no arguments; once logged in, an empty
// pfArchiveDb slot raises kDbLibFunctionUnavailable naming the slot.
TEST_F(KaConnAdminTest, RequestsOnTheLoginsHandleNeedAConnection) {
  TKaLogin login;
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"CreateArchive", [&] { login.CreateArchive(); }},
      {"RestoreArchive", [&] { login.RestoreArchive(1); }},
      {"DropDatabase", [&] { login.DropDatabase("PARTNER"); }},
      {"CreateTablespace", [&] { login.CreateTablespace("PARTNER"); }},
      {"Reindex", [&] { login.Reindex(); }},
  };
  for (const auto& [name, call] : calls) {
    StringVector args;
    EXPECT_EQ(ErrorOf(call, &args), kDbLibNoUser) << name;
    EXPECT_EQ(args.size(), 0u) << name;
  }
  LogIn(login);
  // SlotSwap puts the real pointer back when it goes out of scope, so later tests see the bound
  // library again.
  SlotSwap unbound(fncLoader.pfArchiveDb, static_cast<FncLoader::TArchiveDb>(nullptr));
  StringVector args;
  EXPECT_EQ(ErrorOf([&] { login.CreateArchive(); }, &args), kDbLibFunctionUnavailable);
  EXPECT_EQ(args, StringVector("pfArchiveDb"));
}

TEST_F(KaConnAdminTest, ArchiveRestoreAndReindexRunOnTheEngine) {
  TKaLogin login;
  LogIn(login);
  ASSERT_TRUE(login.GetDescMap().OpenTablespace("PARTNER", 20, 0, false));
  DbDescription& partner = login.GetDescMap()["PARTNER"];
  AddCustomer(partner, 1, "Elso");
  EXPECT_TRUE(login.CreateArchive());
  AddCustomer(partner, 2, "Masodik");
  EXPECT_TRUE(login.CreateArchive());
  AddCustomer(partner, 3, "Harmadik");

  // Archive 1 holds the state after the first CreateArchive, with only customer 1, and 0 picks the
  // newest archive.
  EXPECT_TRUE(login.RestoreArchive(1));
  EXPECT_EQ(Customers(partner), (std::vector<long>{1}));
  EXPECT_TRUE(login.RestoreArchive(0));  // the newest
  EXPECT_EQ(Customers(partner), (std::vector<long>{1, 2}));
  EXPECT_EQ(ErrorOf([&] { login.RestoreArchive(9); }), kDbLibNotFound);

  // After reindexing, a lookup by the key field nev still finds customer 2.
  login.Reindex();
  TqlTable t(&partner, "ugyfel");
  t["nev"] = "Masodik";
  EXPECT_TRUE(t.Find("nev", 5));
  EXPECT_EQ(static_cast<long>(t["azon"]), 2);
}

// The first CreateTablespace fails because no dictionary file exists. Once the file is written,
// the tablespace opens as id 30 with table cikk, and creating it again raises kDbLibUniqueExists.
TEST_F(KaConnAdminTest, TablespacesAreCreatedAndDropped) {
  TKaLogin login;
  LogIn(login);
  EXPECT_NE(ErrorOf([&] { login.CreateTablespace("RAKTAR"); }), 0);  // no description file yet
  WriteExtraDbd();
  login.CreateTablespace("RAKTAR");
  DbDescMap& map = login.GetDescMap();
  ASSERT_TRUE(map.OpenTablespace("RAKTAR", 30, 0, false));
  EXPECT_NE(map["RAKTAR"].GetRecType("cikk"), -1);
  EXPECT_EQ(ErrorOf([&] { login.CreateTablespace("RAKTAR"); }), kDbLibUniqueExists);

  login.DropDatabase("RAKTAR");
  // A new map on the same handle is used so the earlier open in map cannot satisfy the check after
  // the drop.
  DbDescMap fresh;
  fresh.SetDbHandler(login.GetHandle());
  EXPECT_FALSE(fresh.OpenTablespace("RAKTAR", 30, 0, true));
  EXPECT_NE(ErrorOf([&] { login.DropDatabase("RAKTAR"); }), 0);
}

TEST_F(KaConnAdminTest, ServicesAreListedAndCreated) {
  TKaLogin login;
  LogIn(login);
  std::vector<std::string> names = {"marvolt"};
  // The list is appended to, so an entry already in the vector stays in front.
  EXPECT_EQ(login.GetSrvServiceList(names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"marvolt", "kavtest"}));

  // A temporary handle: the login need not be connected.
  TKaLogin idle;
  // CreateDatabase works on a temporary handle, so this login need not be connected.
  idle.CreateDatabase("", "masik", "", "");
  EXPECT_EQ(ErrorOf([&] { idle.CreateDatabase("", "masik", "", ""); }), kDbLibUniqueExists);
  names.clear();
  login.GetSrvServiceList(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kavtest", "masik"}));

  EXPECT_TRUE(idle.RegisterDatabase(testsvc::kConnection, "", ""));
  EXPECT_EQ(ErrorOf([&] { idle.RegisterDatabase("NINCS", "", ""); }), kDbLibNoService);
  // RegisterDatabase does not keep the connection's service in the login.
  EXPECT_EQ(idle.GetService(), "");  // the request's settings are its own
}

TEST_F(KaConnAdminTest, FileInformationCoversTheDataFilesOfEveryTablespace) {
  TKaLogin idle;
  // Results are appended after whatever the vector already holds, here one entry marked -7.
  std::vector<V3_FILE_INFO_S> out(1);
  out[0].first = -7;
  idle.GetV3FileInfo(testsvc::kConnection, out);
  ASSERT_EQ(out.size(), 3u);  // what was there, then SYSDB's and PARTNER's data files
  EXPECT_EQ(out[0].first, -7);
  std::vector<std::string> files;
  for (size_t i = 1; i < out.size(); ++i) {
    files.emplace_back(reinterpret_cast<const char*>(out[i].entry.bytes));
    EXPECT_EQ(out[i].entry.bytes[51], 'd');
    EXPECT_EQ(out[i].first, 0);
    EXPECT_GT(out[i].third, 0);  // the page size
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"PARTNER", "SYSDB"}));
  EXPECT_EQ(ErrorOf([&] { idle.GetV3FileInfo("NINCS", out); }), kDbLibNoService);

  // A file the library cannot tell about keeps its place, marked 10011.
  static auto failing = +[](int32_t, const char*, const void*, int32_t*, int32_t*, int32_t*) {
    return int32_t(kDbLibFileRead + 1);
  };
  SlotSwap refuse(fncLoader.pfGetV3FileInfo, static_cast<FncLoader::TGetV3FileInfo>(failing));
  out.clear();
  idle.GetV3FileInfo(testsvc::kConnection, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, kDbLibFileRead);
}

// Library blocks that say more than they hold.
int gHandlesOpen = 0;
int gBlocksHeld = 0;
std::string gFakeBlock;
int32_t gFakeBytes = 0;
FncLoader::TCreateDbHandler gRealCreate = nullptr;
FncLoader::TFreeDbHandler gRealFree = nullptr;

// Only a successful create is counted, since a failed one gives no handle to free.
int32_t CountingCreate(int32_t* h) {
  const int32_t code = gRealCreate(h);
  if (code == 0) ++gHandlesOpen;
  return code;
}
// Every free is counted, whatever the real call returns.
int32_t CountingFree(int32_t h) {
  --gHandlesOpen;
  return gRealFree(h);
}
// Each block is fresh heap memory holding gFakeBlock, counted here and uncounted by FakeFree.
void* HandOut() {
  ++gBlocksHeld;
  void* block = std::malloc(gFakeBlock.size() + 1);
  std::memcpy(block, gFakeBlock.data(), gFakeBlock.size());
  return block;
}
int32_t FakeFree(void* block) {
  --gBlocksHeld;
  std::free(block);
  return 0;
}
// Always claims three names, whatever the block holds, so the cases can disagree with that count.
int32_t FakeNames(int32_t, void** block, int32_t* bytes, int32_t* count) {
  *block = HandOut();
  *bytes = gFakeBytes;
  *count = 3;
  return 0;
}
int32_t FakeDescriptors(int32_t, const char*, void** block, int32_t* bytes) {
  *block = HandOut();
  *bytes = gFakeBytes;
  return 0;
}

// Four bytes, low byte first: U32(2) is 02 00 00 00.
std::string U32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

TEST_F(KaConnAdminTest, DamagedLibraryBlocksRaise10031AndLeakNothing) {
  TKaLogin login;
  LogIn(login);
  // The real pointers are saved before the swaps; saved afterwards, the counting wrappers would
  // call themselves.
  gRealCreate = fncLoader.pfCreateDbHandler;
  gRealFree = fncLoader.pfFreeDbHandler;
  SlotSwap create(fncLoader.pfCreateDbHandler, &CountingCreate);
  SlotSwap release(fncLoader.pfFreeDbHandler, &CountingFree);
  SlotSwap freePtr(fncLoader.pfFreePtr, &FakeFree);
  SlotSwap names(fncLoader.pfGetServiceNames, &FakeNames);
  SlotSwap descriptors(fncLoader.pfGetAllBinaryDescriptor, &FakeDescriptors);

  // name has no zero in its 260 bytes; shortName is SYSDB padded with zeros to the same 260 bytes.
  const std::string name(260, 'N');
  const std::string shortName = "SYSDB" + std::string(255, '\0');
  struct Case {
    const char* what;
    std::string block;
    int32_t bytes;  // -1: the block's size
  };
  // Each case makes the claimed count or length disagree with the bytes actually there.
  const Case serviceCases[] = {
      {"three names, two there", std::string("a\0b\0", 4), -1},
      {"last name without its zero", std::string("a\0b\0c", 5), -1},
      {"negative length", std::string("a\0b\0c\0", 6), -5},
      {"length cuts a name", std::string("a\0b\0c\0", 6), 5},
  };
  for (const Case& c : serviceCases) {
    SCOPED_TRACE(c.what);
    gFakeBlock = c.block;
    // -1 stands for the block's own size; any other value is claimed as the length as given.
    gFakeBytes = c.bytes == -1 ? int32_t(c.block.size()) : c.bytes;
    std::vector<std::string> out = {"marad"};
    // The list must stay as it was, so nothing is appended before the whole block has been
    // checked.
    EXPECT_EQ(ErrorOf([&] { login.GetSrvServiceList(out); }), 10031);
    EXPECT_EQ(out, std::vector<std::string>{"marad"});
    EXPECT_EQ(gBlocksHeld, 0);
  }
  // The cases imply the layout: a four-byte count, then for each tablespace a 260-byte name, a
  // four-byte length and that many dictionary bytes.
  const Case descriptorCases[] = {
      {"count without databases", U32(2), -1},
      {"name without zero", U32(1) + name + U32(0), -1},
      {"dictionary past the end", U32(1) + shortName + U32(1000) + "abc", -1},
      {"length over 2 GiB", U32(1) + shortName + U32(0x80000000u), -1},
      {"count cut short", U32(1).substr(0, 3), -1},
  };
  for (const Case& c : descriptorCases) {
    SCOPED_TRACE(c.what);
    gFakeBlock = c.block;
    gFakeBytes = c.bytes == -1 ? int32_t(c.block.size()) : c.bytes;
    std::vector<V3_FILE_INFO_S> out;
    EXPECT_EQ(ErrorOf([&] { login.GetV3FileInfo(testsvc::kConnection, out); }), 10031);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(gBlocksHeld, 0);
    // The temporary handle GetV3FileInfo opens is freed even when the block is refused.
    EXPECT_EQ(gHandlesOpen, 0);
  }
}

}  // namespace
