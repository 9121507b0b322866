/*
 * Tests the registry that keeps one DbDescription per tablespace, run against a test service. It
 * covers opening one or all tablespaces with SYSDB registered alongside, case-insensitive lookup
 * by name, and lookup by index in ascending name order. It checks the codes and positions of
 * refusals and that copies of the registry or of a description stay usable. Copies of the registry
 * share the handle, so a transaction begun through one blocks the other, and reopening reloads the
 * shared dictionaries in place. Errors passed to the reporter hook are collected in gReported.
 */
#include "DbDescMap.h"

#include <gtest/gtest.h>

#include "DbErrorReport.h"
#include "TestService.h"

namespace {

using testsvc::ErrorOf;

constexpr int32_t kPartnerId = 20;  // the first id after SYSDB's

std::vector<std::string> Names(const DbDescMap& map) {
  std::vector<std::string> names;
  for (const auto& entry : map.Descriptions()) names.push_back(entry.first);
  return names;
}

// Reporter hook for SetDbErrorReporter that keeps only codes. SetUp empties the list, and TearDown
// unhooks the reporter.
std::vector<int> gReported;
void CaptureError(const KavExceptBase& e) { gReported.push_back(e.GetCode()); }

class DbDescMapTest : public ::testing::Test {
 protected:
  void SetUp() override { gReported.clear(); }
  void TearDown() override { SetDbErrorReporter(nullptr); }
  testsvc::Service svc_;
};

// NOSUCH is listed but cannot be opened, and PARTNER is already open on the handle.
// OpenAllTablespaces still returns true, registers PARTNER and SYSDB, and records no failure.
TEST_F(DbDescMapTest, OpenAllSkipsARefusedTablespaceAndTakesOneOpenAlready) {
  svc_.ListTablespace("NOSUCH", 40);
  const int32_t h = svc_.OpenHandle();
  ASSERT_EQ(fncLoader.pfOpenDbExA(h, kPartnerId, "PARTNER", 0), 0);

  DbDescMap map;
  map.SetDbHandler(h);
  EXPECT_TRUE(map.OpenAllTablespaces());
  EXPECT_EQ(Names(map), (std::vector<std::string>{"PARTNER", "SYSDB"}));
  EXPECT_EQ(map.Failure(), nullptr);  // a tablespace the service lacks is no fault of it
  EXPECT_EQ(map.GetDescriptor("partner").GetDbId(), kPartnerId);
  EXPECT_EQ(map["sysdb"].GetDbId(), kSysDbId);
  EXPECT_EQ(map["Partner"].GetDbHandler(), h);

  StringVector args;
  KavErrPos pos;
  // A name that is not registered throws kDbErrTablespace with the upper-cased name. The const
  // operator[] throws the same code under its own procedure name.
  EXPECT_EQ(ErrorOf([&] { map.GetDescriptor("nosuch"); }, &args, &pos), kDbErrTablespace);
  EXPECT_EQ(args, StringVector("NOSUCH"));
  EXPECT_EQ(pos.procedure, "DbDescMap::GetDescriptor");
  const DbDescMap& constMap = map;
  EXPECT_EQ(ErrorOf([&] { constMap["x"]; }, &args, &pos), kDbErrTablespace);
  EXPECT_EQ(pos.procedure, "DbDescMap::operator []");

  // Opening all again reuses the registered SYSDB and re-registers the rest in place.
  DbDescription copy = map["PARTNER"];
  EXPECT_TRUE(map.OpenAllTablespaces());
  // The copy taken before the reopen still resolves record types, and nothing reached the
  // reporter.
  EXPECT_EQ(copy.GetRecType("ugyfel"), 10000);
  EXPECT_TRUE(gReported.empty());
  fncLoader.pfFreeDbHandler(h);
}

TEST_F(DbDescMapTest, ADescriptionCopiedFromTheRegistryOutlivesIt) {
  DbDescription copy;
  {
    DbDescMap map;
    map.SetDbHandler(svc_.Handle());
    ASSERT_TRUE(map.OpenTablespace("partner", 0, 0, false));
    copy = map["PARTNER"];
  }
  EXPECT_EQ(copy.GetRecType("ugyfel"), 10000);
  EXPECT_STREQ(copy.GetName(), "PARTNER");
}

TEST_F(DbDescMapTest, OpenTablespaceTakesTheIdFromSysdbWhateverTheCase) {
  DbDescMap map;
  map.SetDbHandler(svc_.Handle());
  // Id 0 makes the registry take PARTNER's id from SYSDB, which gets registered as well. Removing
  // a name that is already gone returns false.
  EXPECT_TRUE(map.OpenTablespace("Partner", 0, 0, false));
  EXPECT_EQ(Names(map), (std::vector<std::string>{"PARTNER", "SYSDB"}));
  EXPECT_EQ(map["PARTNER"].GetDbId(), kPartnerId);
  EXPECT_TRUE(map.RemoveDescriptor("partner"));
  EXPECT_FALSE(map.RemoveDescriptor("partner"));
}

TEST_F(DbDescMapTest, ARefusalIsFalseWhenQuietAndTheServersCodeOtherwise) {
  svc_.ListTablespace("NOSUCH", 40);
  DbDescMap map;
  map.SetDbHandler(svc_.Handle());
  // When quiet, a refusal is just false. Otherwise the service's own code, 10003, is thrown with
  // the name exactly as given, not upper-cased.
  EXPECT_FALSE(map.OpenTablespace("nosuch", 0, 0, true));
  StringVector args;
  KavErrPos pos;
  const int code = ErrorOf([&] { map.OpenTablespace("nosuch", 0, 0, false); }, &args, &pos);
  EXPECT_EQ(code, 10003);
  EXPECT_EQ(args, StringVector("nosuch"));
  EXPECT_EQ(pos.file, "DbDescMap");
  EXPECT_EQ(pos.procedure, "DbDescMap::_OpenTablespace");
}

TEST_F(DbDescMapTest, WithoutAHandleNothingOpensAndNothingIsShown) {
  DbDescMap map;  // handle 10014
  // Without SetDbHandler every open fails, quietly or not, and nothing gets registered.
  EXPECT_FALSE(map.OpenAllTablespaces());
  EXPECT_FALSE(map.OpenTablespace("PARTNER", kPartnerId, 0, true));
  EXPECT_TRUE(map.Descriptions().empty());
}

TEST(DbDescMapEmptyTest, ASysdbThatListsNothingIsAFailedStart) {
  testsvc::Service svc(std::vector<std::string>{});  // SYSDB alone: its "tablespace" table is empty
  DbDescMap map;
  map.SetDbHandler(svc.Handle());
  // SYSDB stays registered even though the start counts as failed.
  EXPECT_FALSE(map.OpenAllTablespaces());
  EXPECT_EQ(Names(map), std::vector<std::string>{"SYSDB"});
}

TEST_F(DbDescMapTest, AnUnreadableVersionRowIsReportedAndTheTablespaceStillRegistered) {
  SetDbErrorReporter(&CaptureError);
  const int32_t h = svc_.OpenHandle();
  ASSERT_EQ(fncLoader.pfOpenDbExA(h, kPartnerId, "PARTNER", 0), 0);
  DbDescMap map;  // SYSDB not registered: the version row has nowhere to come from
  map.SetDbHandler(h);
  // AddDescriptor still returns true and registers PARTNER. The unreadable version row goes to the
  // reporter as kDbErrTablespace rather than being thrown.
  EXPECT_TRUE(map.AddDescriptor(kPartnerId, "partner"));
  EXPECT_EQ(gReported, std::vector<int>{kDbErrTablespace});
  EXPECT_EQ(Names(map), std::vector<std::string>{"PARTNER"});
  fncLoader.pfFreeDbHandler(h);
}

TEST_F(DbDescMapTest, ACopySharesTheHandleItsTransactionsAndReloadsInPlace) {
  DbDescMap map;
  map.SetDbHandler(svc_.Handle());
  ASSERT_TRUE(map.OpenAllTablespaces());
  DbDescMap copy(map);
  EXPECT_EQ(copy.GetDbHandler(), map.GetDbHandler());
  // Positions follow ascending names. -1 and 2 lie outside the two entries and throw without
  // arguments.
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_STREQ(copy[0].GetName(), "PARTNER");  // ascending names
  EXPECT_STREQ(copy[1].GetName(), "SYSDB");
  for (int index : {-1, 2}) {
    StringVector args;
    EXPECT_EQ(ErrorOf([&] { copy[index]; }, &args), kDbErrTablespace) << index;
    EXPECT_TRUE(args.empty());
  }

  // One transaction per handle, whichever registry begins or ends it.
  map.BeginTrans("a");
  // While map's transaction is open, TransactionBegin on the copy returns kDbLibTransactionActive
  // and BeginTrans throws it. Ending through the copy frees the handle for map as well.
  EXPECT_EQ(copy.TransactionBegin("b"), kDbLibTransactionActive);
  StringVector args;
  EXPECT_EQ(ErrorOf([&] { copy.BeginTrans("c"); }, &args), kDbLibTransactionActive);
  EXPECT_TRUE(args.empty());
  copy.EndTrans(true);
  EXPECT_EQ(map.TransactionBegin("d"), 0);
  EXPECT_EQ(map.TransactionEnd(false), 0);

  // Opening again reloads the shared dictionaries in place: the copy sees the same one.
  ASSERT_TRUE(map.OpenAllTablespaces());
  EXPECT_EQ(&copy["PARTNER"].GetDbStruct(), &map["PARTNER"].GetDbStruct());
  EXPECT_EQ(copy["PARTNER"].GetRecType("ugyfel"), 10000);

  // With the library slot cleared, the call throws kDbLibFunctionUnavailable naming the slot. The
  // slot is restored before any expectation, so a failing check cannot leave it null for later
  // tests.
  const auto kept = fncLoader.pfBeginTransaction;
  fncLoader.pfBeginTransaction = nullptr;
  const int code = ErrorOf([&] { copy.TransactionBegin("e"); }, &args);
  fncLoader.pfBeginTransaction = kept;
  EXPECT_EQ(code, kDbLibFunctionUnavailable);
  EXPECT_EQ(args, StringVector("pfBeginTransaction"));
}

}  // namespace
