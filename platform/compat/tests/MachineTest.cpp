/*
 * Tests the machine facts: the computer name is the host name cut to 15 characters, only the exact
 * value 9x of KAV_WINDOWS_FAMILY, in either case, marks the older family, and SystemDirectory
 * takes the variable first, then the registry, then a default.
 */
#include "Machine.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "Registry.h"

namespace kav {
namespace {

TEST(Machine, ComputerNameIsTheHostNameCutTo15) {
  char host[256] = {};
  // One byte is held back so the buffer stays zero-terminated even when the name fills it.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string name = ComputerName();
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name, std::string(host).substr(0, 15));
  EXPECT_EQ(ProcessId(), static_cast<int32_t>(::getpid()));
}

TEST(Machine, OnlyTheVariableMakesTheOlderFamily) {
  struct Case {
    const char* value;  // null: unset
    bool nt;
  } cases[] = {{nullptr, true}, {"9x", false}, {"9X", false},
               {"nt", true},    {"", true},    {"9x ", true}};
  // An empty value, or 9x with a trailing space, still means the NT family.
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      ::unsetenv("KAV_WINDOWS_FAMILY");
    } else {
      ::setenv("KAV_WINDOWS_FAMILY", c.value, 1);
    }
    EXPECT_EQ(IsNtFamily(), c.nt) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("KAV_WINDOWS_FAMILY");
}

TEST(Machine, SystemDirectoryFromVariableThenRegistryThenDefault) {
  const char* base = std::getenv("KAV_TEST_TMP");
  std::filesystem::path dir =
      std::filesystem::path(base != nullptr ? base : "/tmp") / "machine.SystemDirectory";
  std::filesystem::remove_all(dir);
  ::setenv("KAV_REGISTRY", (dir / "registry.reg").c_str(), 1);
  ::unsetenv("KAV_SYSTEM_DIR");
  // The registry is pointed at a fresh file, so no earlier value can hide the default.
  EXPECT_EQ(SystemDirectory(), "/usr/lib/kav/system");

  Registry reg;
  ASSERT_EQ(reg.SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\KavPlatform", "SystemDirectory",
                         RegValue::Text("/opt/r\xE9gi")),
            kRegOk);
  // The value is stored in code page 1250 and comes back as UTF-8.
  EXPECT_EQ(SystemDirectory(), "/opt/régi");

  ::setenv("KAV_SYSTEM_DIR", "/from/env", 1);
  EXPECT_EQ(SystemDirectory(), "/from/env");
  ::unsetenv("KAV_SYSTEM_DIR");
}

}  // namespace
}  // namespace kav
