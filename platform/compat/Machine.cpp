/*
 * Answers questions about the machine from the host, the environment and the registry file, each
 * with a fallback when its source gives nothing.
 */
#include "Machine.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Cp1250.h"
#include "Registry.h"

namespace kav {
namespace {

// A longer host name is cut, so "build-server-0042" becomes "build-server-00".
constexpr size_t kComputerNameMax = 15;
constexpr char kFactsKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\KavPlatform";
constexpr char kSystemDirectoryValue[] = "SystemDirectory";
constexpr char kDefaultSystemDirectory[] = "/usr/lib/kav/system";

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? *a + ('a' - 'A') : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? *b + ('a' - 'A') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

std::string ComputerName() {
  char buf[256] = {};
  // Passing one byte less than the size of the zeroed buffer keeps a terminating zero even when
  // the name fills it.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf, ::strnlen(buf, sizeof buf));
  if (name.size() > kComputerNameMax) name.resize(kComputerNameMax);
  return name;
}

int32_t ProcessId() { return static_cast<int32_t>(::getpid()); }

bool IsNtFamily() {
  const char* family = std::getenv("KAV_WINDOWS_FAMILY");
  // When the variable is unset, or holds anything other than "9x" in any case, this counts as the
  // NT family.
  return family == nullptr || !EqualsNoCase(family, "9x");
}

std::string SystemDirectory() {
  const char* env = std::getenv("KAV_SYSTEM_DIR");
  if (env != nullptr && *env != '\0') return env;
  Registry reg;
  RegValue v;
  // A registry failure, another value type or empty text falls through to the built-in default.
  if (reg.QueryValue(kFactsKey, kSystemDirectoryValue, v) == kRegOk &&
      (v.type == kRegTypeSz || v.type == kRegTypeExpandSz) && !v.AsText().empty()) {
    return Cp1250ToUtf8(v.AsText());
  }
  return kDefaultSystemDirectory;
}

}  // namespace kav
