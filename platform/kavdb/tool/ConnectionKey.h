// The registry connection a program logs in through: the key
// HKEY_LOCAL_MACHINE\software\kadbclients\<NAME> with the service, its data directory and the
// client settings. The registry file is the one the programs read ($KAV_REGISTRY, else
// ~/.config/kav/registry.reg). Text here is UTF-8.
#pragma once
#include <string>

namespace kav {

// Writes (or overwrites) the connection `name` (upper-cased) to the service in dataDir, with
// `defaultUser` as its default user. Raises DbToolError (KAVDB_WRITE_ERROR) naming the registry
// file when it cannot take the values.
void WriteConnectionKey(const std::string& name, const std::string& dataDir,
                        const std::string& service, const std::string& defaultUser);

}  // namespace kav
