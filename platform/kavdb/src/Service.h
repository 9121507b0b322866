// Service: the database file of one service and its catalogue. A service file holds the engine's
// catalogue tables (kav_meta, kav_tablespace, kav_blob, kav_data) and one stored table per table of
// each tablespace (TableStore). Functions here are stateless over a Connection.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dictionary.h"

namespace kavdb {

constexpr int32_t kSysDbId = 19;
constexpr const char* kSysDbName = "SYSDB";
constexpr const char* kServiceExtension = ".kdb";

struct StoredTablespace {
  int32_t id = -1;
  std::string name;
  std::shared_ptr<const Dictionary> dict;
};

// Data directory of a "Server" text: the text itself, else $KAV_DATA_DIR, else ~/.local/share/kav.
std::string DataDirectory(const std::string& server);
// True for a service name that is a plain file name (letters, digits, '_', '-', '.'; not starting
// '.').
bool IsServiceName(const std::string& name);
std::string ServicePath(const std::string& dir, const std::string& service);

// Writes the catalogue into a new, empty file (WAL journal).
void CreateCatalogue(Connection& c);
// 10065 when SQLite finds the file corrupt or no database, or it holds no catalogue of this
// engine; a file that cannot be read says why (10054 busy, 10006 no room or I/O error, 10011 read
// error, 10058 a -wal or -shm that cannot be made or opened beside it).
void CheckCatalogue(Connection& c);
void ConfigureConnection(Connection& c);

std::optional<StoredTablespace> FindTablespace(Connection& c, const std::string& upperName);
std::optional<StoredTablespace> FindTablespace(Connection& c, int32_t id);
std::vector<StoredTablespace> AllTablespaces(Connection& c);
// Registers a tablespace and creates its tables.
void AddTablespace(Connection& c, int32_t id, const std::string& upperName, const Dictionary& dict);
void RemoveTablespace(Connection& c, const StoredTablespace& ts);
// Checks every stored table against the dictionary (10031).
void CheckTablespace(Connection& c, const StoredTablespace& ts);

}  // namespace kavdb
