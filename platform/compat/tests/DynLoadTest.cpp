/*
 * Tests the dynamic-library wrapper: UndecorateName strips only the underscore, name, at sign and
 * digits form, DynLib binds a symbol under its decorated or plain name, a failed open leaves a
 * message naming the path, and FindLibrary prefers an environment variable over the program
 * directory.
 */
#include "DynLoad.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace kav {
namespace {

// A name is cut only when it has a leading underscore, a nonempty name and a nonempty run of
// digits that ends the string; anything else, such as a leading at sign or a second at sign, comes
// back unchanged.
TEST(DynLoad, UndecorateCutsOnlyTheStdcallForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"_FreePtr@4", "FreePtr"},
      {"_GetDbDescription@16", "GetDbDescription"},
      {"_a@0", "a"},
      {"FreePtr", "FreePtr"},
      {"_FreePtr", "_FreePtr"},
      {"_x@", "_x@"},
      {"@4", "@4"},
      {"_@4", "_@4"},
      {"_", "_"},
      {"", ""},
      {"_x@4a", "_x@4a"},
      {"@Fast@8", "@Fast@8"},
      {"_a@b@4", "_a@b@4"},
      {"x@4", "x@4"},
  };
  for (const auto& c : cases) EXPECT_EQ(UndecorateName(c.in), c.out) << c.in;
}

TEST(DynLoad, SymbolsBindByDecoratedOrPlainName) {
  DynLib lib;
  ASSERT_TRUE(lib.Open(KAV_TESTLIB_PATH)) << lib.Error();
  ASSERT_TRUE(lib.IsOpen());
  auto freePtr = reinterpret_cast<int (*)(int)>(lib.Symbol("_FreePtr@4"));
  ASSERT_NE(freePtr, nullptr);
  EXPECT_EQ(freePtr(1), 2);
  EXPECT_EQ(lib.Symbol("FreePtr"), reinterpret_cast<void*>(freePtr));
  auto version = reinterpret_cast<int (*)()>(lib.Symbol("Version"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 42);
  EXPECT_EQ(lib.Symbol("_Missing@8"), nullptr);
  EXPECT_EQ(lib.Symbol("Missing"), nullptr);
  // An underscore alone is no decoration, so this name is not cut to FreePtr and the lookup fails.
  EXPECT_EQ(lib.Symbol("_FreePtr"), nullptr);
}

TEST(DynLoad, FailedLoadsSayWhy) {
  DynLib lib;
  EXPECT_FALSE(lib.Open("/nonexistent/libnothing.so"));
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_NE(lib.Error().find("/nonexistent/libnothing.so"), std::string::npos) << lib.Error();
  EXPECT_EQ(lib.Symbol("FreePtr"), nullptr);
  // An empty name would give the program itself, not a library.
  EXPECT_FALSE(lib.Open(""));
  EXPECT_FALSE(lib.Error().empty());
  EXPECT_EQ(lib.Symbol("main"), nullptr);
}

TEST(DynLoad, FindLibraryPrefersTheVariableThenTheProgramDirectory) {
  const char* var = "KAV_COMPAT_TEST_LIB";
  ::setenv(var, "/nowhere/libmissing.so", 1);
  // A set, nonempty variable is returned as it stands, without checking that the file exists.
  EXPECT_EQ(FindLibrary(var, KAV_TESTLIB_NAME), "/nowhere/libmissing.so")
      << "set means used, even missing";
  ::setenv(var, "", 1);
  // An empty variable counts as unset, so this lookup and the two below must all give the same
  // path beside the program.
  std::string beside = FindLibrary(var, KAV_TESTLIB_NAME);
  ::unsetenv(var);
  EXPECT_EQ(FindLibrary(var, KAV_TESTLIB_NAME), beside);
  EXPECT_EQ(FindLibrary(nullptr, KAV_TESTLIB_NAME), beside);
  // The test program and the library land in the same output directory.
  EXPECT_EQ(std::filesystem::path(beside),
            std::filesystem::path(ProgramPath()).parent_path() / KAV_TESTLIB_NAME);
  DynLib lib;
  EXPECT_TRUE(lib.Open(beside)) << lib.Error();
  // When no file of that name is beside the program, the bare name comes back unchanged.
  EXPECT_EQ(FindLibrary(var, "libkav_not_here.so"), "libkav_not_here.so");
}

TEST(DynLoad, ProgramPathIsThisProgram) {
  std::filesystem::path p = ProgramPath();
  EXPECT_TRUE(p.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(p));
  EXPECT_EQ(p.filename(), "compat_platform_tests");
}

}  // namespace
}  // namespace kav
