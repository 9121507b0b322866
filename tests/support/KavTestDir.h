// A private, empty directory for the running test, shared by the tests of every component.
// The base is $KAV_TEST_TMP, which kav_add_test gives every test (the system's temporary
// directory when it is unset), so parallel test processes never meet.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kavtest {

// <base>/<prefix><suite>.<test>, removed with all it held and made afresh. Slashes of
// parameterised names become underscores, so each case gets one directory of its own.
inline std::filesystem::path FreshTestDir(const std::string& prefix) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : leaf) {
    if (c == '/') c = '_';
  }
  const char* base = std::getenv("KAV_TEST_TMP");
  const std::filesystem::path root = base != nullptr && *base != '\0'
                                         ? std::filesystem::path(base)
                                         : std::filesystem::temp_directory_path();
  const std::filesystem::path dir = root / (prefix + leaf);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace kavtest
