// The admin tool's way into libkavdbcli.so: the library loaded as the programs load it
// ($KAV_DBCLI, else beside the program, else the loader path), the calls the tool needs, and a
// session bound to one service. Every failure throws DbToolError naming the step and the code.
// One thread.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "DynLoad.h"
#include "kavdbcli.h"

namespace kav {

// What a status of the client library means, in words ("status 10065: the file is ...").
std::string StatusText(int32_t status);

class DbToolError : public std::runtime_error {
 public:
  DbToolError(const std::string& what, int32_t code) : std::runtime_error(what), code_(code) {}
  int32_t Code() const { return code_; }

 private:
  int32_t code_;
};

// The bound functions of the client library.
struct DbApi {
  decltype(&::FreePtr) FreePtr = nullptr;
  decltype(&::CreateDbHandler) CreateDbHandler = nullptr;
  decltype(&::InitUserEx) InitUserEx = nullptr;
  decltype(&::FreeDbHandler) FreeDbHandler = nullptr;
  decltype(&::Connect) Connect = nullptr;
  decltype(&::CreateDatabase) CreateDatabase = nullptr;
  decltype(&::CreateTablespace) CreateTablespace = nullptr;
  decltype(&::OpenDbExA) OpenDbExA = nullptr;
  decltype(&::GetDbDescription) GetDbDescription = nullptr;
  decltype(&::GetAllRec) GetAllRec = nullptr;
  decltype(&::DefineKey) DefineKey = nullptr;
  decltype(&::FirstRec) FirstRec = nullptr;
  decltype(&::NextRec) NextRec = nullptr;
  decltype(&::NewRec) NewRec = nullptr;
  decltype(&::GetCount) GetCount = nullptr;
  decltype(&::GetNextId) GetNextId = nullptr;
  decltype(&::NewBlob) NewBlob = nullptr;
  decltype(&::BeginTransaction) BeginTransaction = nullptr;
  decltype(&::EndTransaction) EndTransaction = nullptr;
  decltype(&::RestoreTimestamps) RestoreTimestamps = nullptr;

  // Loads the library once per process and binds the functions above. Throws DbToolError.
  static const DbApi& Get();
};

// The 211-byte connection block of a service. A data directory of 32 bytes or more cannot ride
// in the block: it is left empty there and put into $KAV_DATA_DIR of this process instead.
std::string ConnectionBlock(const std::string& dataDir, const std::string& service,
                            const std::string& user);

// One client handle bound to one service. Not copyable; the handle is released (and an open
// transaction rolled back) when the session ends.
class DbSession {
 public:
  // Binds to an existing service: <dataDir>/<service>.kdb.
  DbSession(const std::string& dataDir, const std::string& service);
  DbSession(const DbSession&) = delete;
  DbSession& operator=(const DbSession&) = delete;
  ~DbSession();

  // Creates the empty service file; 10005 when it exists.
  static void CreateService(const std::string& dataDir, const std::string& service);
  // The engine's quick integrity check of one table of an existing service and its indexes.
  // Throws DbToolError (10065 when damaged) saying that nothing was done. Writes need no check of
  // their own: the engine checks each table before its first write.
  static void CheckService(const std::string& dataDir, const std::string& service,
                           const std::string& space, const std::string& table);

  // Creates a tablespace from a description file (a path ending in ".dbd").
  void CreateTablespace(const std::string& dbdPath);
  // Opens a tablespace under its id (open already counts as success).
  void Open(int32_t dbId, const std::string& name);
  // The dictionary block of an open tablespace.
  std::string Dictionary(int32_t dbId);
  // Appends one record image; returns the library's status (0 or 10005 for a duplicate key), any
  // other status throws.
  int32_t Append(int32_t dbId, int32_t recordType, const std::string& image);
  // Every record image of a table, laid end to end.
  std::string AllRows(int32_t dbId, int32_t recordType);
  // Calls `row` with each record image in insertion order, one at a time (for tables too large
  // to hold at once).
  void EachRow(int32_t dbId, int32_t recordType, int32_t rowLength,
               const std::function<void(std::string_view)>& row);
  int32_t Count(int32_t dbId, int32_t recordType);
  int32_t NextId(const std::string& sequence);
  // Stores bytes as a blob; returns its id.
  int32_t NewBlob(const std::string& bytes);
  void Begin();
  void End(bool commit);

 private:
  void Check(int32_t status, const std::string& step) const;

  const DbApi& api_;
  int32_t handle_ = KAVDB_NO_USER;
  std::string service_;
};

}  // namespace kav
