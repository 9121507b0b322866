// Facts about the machine that the original asked Windows for.
#pragma once
#include <cstdint>
#include <string>

namespace kav {

// The host name, cut to 15 characters (a Windows computer name's limit).
std::string ComputerName();

int32_t ProcessId();

// Whether this counts as the Windows NT family (always, unless KAV_WINDOWS_FAMILY=9x says
// otherwise, for tests of the older family's code paths).
bool IsNtFamily();

// The "system directory" of the older family: $KAV_SYSTEM_DIR, else the registry's machine fact
// HKEY_LOCAL_MACHINE\SOFTWARE\KavPlatform "SystemDirectory", else "/usr/lib/kav/system".
// A file-system path: the registry's code page 1250 text comes back converted to UTF-8.
std::string SystemDirectory();

}  // namespace kav
