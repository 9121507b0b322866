// The registry connection a program logs in through: the key
// HKEY_LOCAL_MACHINE\software\kadbclients\<NAME> with the service, its data directory and the
// client settings. The registry file is the one the programs read ($KAV_REGISTRY, else
// ~/.config/kav/registry.reg). Text here is UTF-8.
#pragma once
#include <cstddef>
#include <string>

namespace kav {

// The longest data directory a connection carries, in code page 1250 bytes: the client's
// connection block holds 31 and the terminating zero.
constexpr size_t kMaxConnectionServer = 31;

// The "Server" text of a connection to dataDir: dataDir itself when it fits; empty, which names the
// programs' default directory, when dataDir is that directory (defaultDir, as this process sees
// it). Both are normalised paths. Raises DbToolError (KAVDB_NAME_TOO_LONG) for a longer directory
// that is not the default: the programs would open a service of the same name elsewhere.
std::string ConnectionServer(const std::string& dataDir, const std::string& defaultDir);

// Writes (or overwrites) the connection `name` (upper-cased) to the service in dataDir, with
// `defaultUser` as its default user and ConnectionServer as its "Server" (whose error comes first,
// nothing written). Raises DbToolError (KAVDB_WRITE_ERROR) naming the registry file when it cannot
// take the values.
void WriteConnectionKey(const std::string& name, const std::string& dataDir,
                        const std::string& defaultDir, const std::string& service,
                        const std::string& defaultUser);

}  // namespace kav
