#include <gtest/gtest.h>

#include "AppRightClass.h"
#include "DbDescError.h"
#include "RightMap.h"
#include "TerravDb.h"

namespace {

using terravtest::TerravDb;

// Beside the demo's own tree: a tree below "TESZT" (A, A.B, C disabled) and users and roles
// with direct grants, role grants, a role held by a role, a right for a missing command and a
// cycle of roles.
class RightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Open();
    Command(100, "TESZT", 0, 1);
    Command(101, "A", 100, 1);
    Command(102, "B", 101, 1);
    Command(103, "C", 100, 0);
    Command(104, "D", 103, 3);
    // User 50: 101 directly and through role 60; role 60 holds role 61.
    Right(50, 101);
    Right(50, 999);  // no such command
    Link(50, 60);
    Right(60, 101);
    Right(60, 102);
    Right(60, 103);  // disabled
    Link(60, 61);
    Right(61, 100);
    Right(61, 104);
    // User 70 holds role 71, which holds 70 again.
    Link(70, 71);
    Link(71, 70);
    Right(71, 102);
  }

  void Command(long id, const char* name, long parent, int enabled) {
    db_.Add("APPRIGHT", "commands",
            {{"cmd_id", std::to_string(id)},
             {"cmd_shortname", name},
             {"cmd_cmd_id", std::to_string(parent)},
             {"cmd_enabled", std::to_string(enabled)}});
  }
  void Right(long user, long command) {
    db_.Add("APPRIGHT", "rights",
            {{"apu_id", std::to_string(user)}, {"cmd_id", std::to_string(command)}});
  }
  void Link(long user, long role) {
    db_.Add("APPRIGHT", "userlink",
            {{"apu_id", std::to_string(user)}, {"role_id", std::to_string(role)}});
  }

  TerravDb db_;
};

TEST_F(RightsTest, DirectGrantsComeFirstRolesAreResolvedDepthFirstAndDisabledCommandsNever) {
  AppRightClass rights;
  ASSERT_TRUE(rights.Load(&db_.Registry(), 50));
  const KaMap<int32_t, bool> expected{{101, false}, {100, true}, {104, true}, {102, true}};
  EXPECT_EQ(rights.GetRights(), expected);
  EXPECT_TRUE(rights.IsLoaded());
  EXPECT_EQ(rights.GetUserId(), 50);
}

TEST_F(RightsTest, UserWithoutRowsLoadsEmptyAndACycleOfRolesEnds) {
  AppRightClass rights;
  ASSERT_TRUE(rights.Load(&db_.Registry(), 80));
  EXPECT_TRUE(rights.GetRights().empty());
  ASSERT_TRUE(rights.Load(&db_.Registry(), 70));
  EXPECT_EQ(rights.GetRights(), (KaMap<int32_t, bool>{{102, true}}));
  EXPECT_EQ(rights.GetUserId(), 70);
}

// The demo user holds command 2 directly and the enabled commands 1 to 7 through its role
// "LEKERDEZO".
TEST_F(RightsTest, DemoUserHoldsTheProgramsCommandsDirectlyAndThroughItsRole) {
  AppRightClass rights;
  ASSERT_TRUE(rights.Load(&db_.Registry(), db_.Login().GetUserId()));
  const KaMap<int32_t, bool> expected{{1, true}, {2, false}, {3, true}, {4, true},
                                      {5, true}, {6, true},  {7, true}};
  EXPECT_EQ(rights.GetRights(), expected);
}

TEST_F(RightsTest, PathMapHoldsThePathsBelowTheRoot) {
  RightMap map;
  ASSERT_TRUE(map.Build(&db_.Registry(), "teszt"));
  const KaMap<std::string, int32_t> expected{{"A", 101}, {"A.B", 102}, {"C", 103}, {"C.D", 104}};
  EXPECT_EQ(map.GetPaths(), expected);
  EXPECT_TRUE(map.IsBuilt());

  EXPECT_EQ(map.FindPath("TESZT..A."), 101);
  EXPECT_EQ(map.FindPath("TESZT.A.B"), 102);
  EXPECT_EQ(map.FindPath("TESZT.X"), -1);
  EXPECT_EQ(map.FindPath("teszt"), -1);  // short names are matched as stored
  EXPECT_EQ(map.FindPath("."), 0);

  ASSERT_TRUE(map.Build(&db_.Registry(), "VIMORKAALKALMAZ"));
  EXPECT_EQ(map.GetPaths().count("EKH5_9"), 1u);
  EXPECT_EQ(map.GetPaths().count("ZKLEJAR.LISTA"), 1u);
}

TEST_F(RightsTest, RootThatDoesNotResolveGivesAnEmptyMapAndTheEmptyRootTheWholeTree) {
  RightMap map;
  ASSERT_TRUE(map.Build(&db_.Registry(), "TESZT"));
  EXPECT_FALSE(map.Build(&db_.Registry(), "NINCS"));
  EXPECT_TRUE(map.GetPaths().empty());
  EXPECT_FALSE(map.Build(&db_.Registry(), "."));

  RightMap whole;
  ASSERT_TRUE(whole.Build(&db_.Registry(), ""));
  EXPECT_EQ(whole.GetPaths().at("TESZT.A.B"), 102);
  EXPECT_EQ(whole.GetPaths().count("VIMORKAALKALMAZ.EKH5_9"), 1u);
}

TEST(RightsWithoutAppright, PathMapRaisesTheMissingTablespaceAndRightsDoNotLoad) {
  TerravDb db;
  db.Open();
  db.Unlist("APPRIGHT");
  DbDescMap registry;  // a fresh registry as the main window's: opens what SYSDB lists
  registry.SetDbHandler(db.Login().GetHandle());
  ASSERT_TRUE(registry.OpenAllTablespaces());
  RightMap map;
  try {
    map.Build(&registry, "VIMORKAALKALMAZ");
    ADD_FAILURE() << "no error";
  } catch (const DbDescError& e) {
    EXPECT_EQ(e.GetCode(), 2000);
  }
  AppRightClass rights;
  EXPECT_FALSE(rights.Load(&registry, db.Login().GetUserId()));
  EXPECT_FALSE(rights.IsLoaded());
  EXPECT_EQ(rights.GetUserId(), -1);
}

}  // namespace
