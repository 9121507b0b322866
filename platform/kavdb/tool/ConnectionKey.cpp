/*
 * Builds and writes a registry connection. ConnectionServer picks the "Server" text by checking
 * the data directory's length once it is converted to code page 1250. WriteConnectionKey calls it
 * before touching the registry, then sets eight values under the upper-cased connection name,
 * stopping at the first value the registry refuses.
 */
#include "ConnectionKey.h"

#include "Cp1250.h"
#include "DbClient.h"
#include "Registry.h"
#include "SchemaCompiler.h"

namespace kav {

namespace {
constexpr const char* kConnectionsKey = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\";
}  // namespace

std::string ConnectionServer(const std::string& dataDir, const std::string& defaultDir) {
  const std::string server = Utf8ToCp1250(dataDir);
  // The length that counts is the converted one, not the UTF-8 one, but the UTF-8 dataDir is what
  // gets returned.
  if (server.size() <= kMaxConnectionServer) return dataDir;
  // Reached only when the directory is too long: the empty text still names the default directory,
  // whatever that directory's length.
  if (dataDir == defaultDir) return "";
  throw DbToolError("the data directory " + dataDir + " is " + std::to_string(server.size()) +
                        " bytes long; a connection carries at most " +
                        std::to_string(kMaxConnectionServer) +
                        ": give a shorter path (a symbolic link to it), or make it the programs' "
                        "default directory (KAV_DATA_DIR) and leave --data-dir out",
                    KAVDB_NAME_TOO_LONG);
}

void WriteConnectionKey(const std::string& name, const std::string& dataDir,
                        const std::string& defaultDir, const std::string& service,
                        const std::string& defaultUser) {
  // Comes first, so a directory that is too long raises before any registry value is written.
  const std::string server = ConnectionServer(dataDir, defaultDir);
  Registry reg;
  const std::string connection = UpperAscii(name);
  const std::string key = kConnectionsKey + connection;
  struct Value {
    const char* name;
    RegValue value;
  } values[] = {
      {"Service", RegValue::Text(Utf8ToCp1250(service))},
      {"Server", RegValue::Text(Utf8ToCp1250(server))},
      {"DefaultUser", RegValue::Text(Utf8ToCp1250(defaultUser))},
      {"Openmode", RegValue::Text("")},
      {"UseBlob", RegValue::Dword(1)},
      {"Timeout", RegValue::Dword(30)},
      {"EnableEvents", RegValue::Dword(0)},
      {"UseLock", RegValue::Dword(0)},
  };
  for (const Value& v : values) {
    // Values already set before a refused one stay written; the loop does not undo them.
    if (reg.SetValue(key, v.name, v.value) != kRegOk)
      throw DbToolError("cannot write the connection " + connection + " into the registry " +
                            reg.Path() + ": " + reg.LastError(),
                        KAVDB_WRITE_ERROR);
  }
}

}  // namespace kav
