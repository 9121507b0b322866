/*
 * Tests FncLoader, the table of function slots bound from the client library that $KAV_DBCLI
 * names. It is tried with loading switched off, against a missing path, against a stub that
 * exports only some functions, and as the process-wide fncLoader bound to the built engine.
 * BoundCount walks the KAV_DBCLI_FUNCTIONS list and counts the non-null slots, so every expected
 * count follows that list. DbBound returns a filled slot; for an empty one it throws DbDescError
 * with code 10038, the slot's name as its argument and the position it was given. Slots can also
 * be filled by hand to fake a result, and Clear or Unload empties them again.
 */
#include "FunctionLoader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "Cp1250.h"

namespace {

// Points KAV_DBCLI at a library for the lifetime of the object.
class DbCliPath {
 public:
  // Remembers whether the variable existed and what it held, so the destructor either restores
  // that value or removes the variable.
  explicit DbCliPath(const char* path) {
    const char* old = std::getenv("KAV_DBCLI");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("KAV_DBCLI", path, 1);
  }
  ~DbCliPath() {
    if (had_)
      setenv("KAV_DBCLI", old_.c_str(), 1);
    else
      unsetenv("KAV_DBCLI");
  }

 private:
  bool had_ = false;
  std::string old_;
};

int BoundCount(const FncLoader& l) {
  int n = 0;
// Each expansion adds one when that slot is bound; the decorated name and the parameters are not
// used here.
#define KAV_COUNT(name, decorated, params) n += l.pf##name != nullptr;
  KAV_DBCLI_FUNCTIONS(KAV_COUNT)
#undef KAV_COUNT
  return n;
}

TEST(FncLoader, WithoutLibraryEverySlotIsEmptyAndNamesItself) {
  FncLoader loader(false);
  EXPECT_FALSE(loader.IsLoaded());
  EXPECT_EQ(BoundCount(loader), 0);
  const KavErrPos pos("DbDescMap", "DbDescMap::_OpenTablespace", 3);
  try {
    DbBound(loader.pfOpenDbExA, "pfOpenDbExA", pos);
    FAIL() << "no exception";
  } catch (const DbDescError& e) {
    EXPECT_EQ(e.GetCode(), 10038);
    EXPECT_EQ(kav::Cp1250ToUtf8(e.what()), "A függvény nem használható!\n (pfOpenDbExA)");
    EXPECT_EQ(e.PosAsString("%s %s %d"), "DbDescMap DbDescMap::_OpenTablespace 3");
  }
}

TEST(FncLoader, MissingLibraryLeavesSlotsEmpty) {
  DbCliPath path("/nonexistent/libkavdbcli.so");
  FncLoader loader(true);
  EXPECT_EQ(BoundCount(loader), 0);
  EXPECT_TRUE(loader.IsLoaded());  // the flag only remembers the request
}

TEST(FncLoader, OneFunctionMissingLeavesOnlyItsSlotEmpty) {
  DbCliPath path(KAV_STUB_DBCLI);
  FncLoader loader(true);
  // The stub exports three of the functions; its pfCreateDbHandler returns 0 and writes 77 into
  // the handle.
  EXPECT_EQ(BoundCount(loader), 3);
  ASSERT_NE(loader.pfCreateDbHandler, nullptr);
  int32_t handle = 0;
  EXPECT_EQ(DbBound(loader.pfCreateDbHandler, "pfCreateDbHandler", KavErrPos())(&handle), 0);
  EXPECT_EQ(handle, 77);
  EXPECT_NE(loader.pfFreePtr, nullptr);
  EXPECT_NE(loader.pfFreeDbHandler, nullptr);
  try {
    DbBound(loader.pfGetDbDescription, "pfGetDbDescription", KavErrPos("DbDescMap", "x", 1));
    FAIL() << "no exception";
  } catch (const DbDescError& e) {
    EXPECT_EQ(e.GetCode(), 10038);
    EXPECT_EQ(e.GetArgs(), StringVector("pfGetDbDescription"));
  }
  loader.Unload();
  EXPECT_EQ(BoundCount(loader), 0);
}

TEST(FncLoader, GlobalBindingHasEveryFunctionOfTheBuiltLibrary) {
  // KAV_DBCLI points the test program at the built engine before main runs.
  EXPECT_EQ(BoundCount(fncLoader), 79);
  EXPECT_TRUE(fncLoader.IsLoaded());
  // The decorated name of a slot that is named apart from its function still finds it.
  kav::DynLib lib;
  ASSERT_TRUE(lib.Open(std::getenv("KAV_DBCLI")));
  EXPECT_EQ(reinterpret_cast<void*>(fncLoader.pfGetLockList), lib.Symbol("GetRecLocks"));
}

TEST(FncLoader, FilledSlotInjectsAFault) {
  FncLoader loader(false);
  // A captureless lambda converts to the slot's function pointer type, so any result can be forced
  // without a library.
  loader.pfGetNextId = [](int32_t, const char*, int32_t*) -> int32_t { return 10061; };
  int32_t value = 0;
  EXPECT_EQ(DbBound(loader.pfGetNextId, "pfGetNextId", KavErrPos())(0, "S", &value), 10061);
  loader.Clear();
  EXPECT_EQ(loader.pfGetNextId, nullptr);
}

TEST(FncLoader, SetOrderLanguage) {
  FncLoader loader(false);
  EXPECT_STREQ(loader.SetOrderLanguage("C"), "C");
  try {
    loader.SetOrderLanguage("xx_NOWHERE.nothing");
    FAIL() << "no exception";
  } catch (const DbDescError& e) {
    EXPECT_EQ(e.GetCode(), 0);
    EXPECT_EQ(e.GetPos().procedure, "FncLoader::SetOrderLanguage");
    EXPECT_TRUE(e.GetArgs().empty());
  }
  // setlocale changes the whole process, so collation is set back to "C" for the tests that
  // follow.
  std::setlocale(LC_COLLATE, "C");
}

}  // namespace
