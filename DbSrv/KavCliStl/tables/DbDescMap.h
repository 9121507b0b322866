// DbDescMap: the tablespaces one login has open, by upper-case name: the record engine object of
// each and the dictionary it shares with every copy of the description. It opens the system
// tablespace "SYSDB" and, from SYSDB's table "tablespace", the others. It never closes a
// tablespace at the server. Entries are only added or replaced; re-registering a name reloads its
// dictionary in place, so descriptions handed out already see the new one. A dictionary lives
// while any registry or description shares it. One thread.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "DbDesc.h"
#include "DbStruct.h"

// The module text of the registry's error positions.
inline constexpr char kDbDescMapModule[] = "DbDescMap";

// The system tablespace and its database id.
inline constexpr char kSysDbName[] = "SYSDB";
constexpr int32_t kSysDbId = 19;

class DbDescMap {
 public:
  // Empty, handle 10014.
  DbDescMap();
  // An empty registry, then assignment.
  DbDescMap(const DbDescMap& other);
  // Replaces every entry by a copy of other's (sharing its dictionaries, with buffers of their
  // own) and takes other's client handle. Nothing is opened or closed on the server.
  DbDescMap& operator=(const DbDescMap& other);
  ~DbDescMap();

  // The client handle later openings use.
  void SetDbHandler(int32_t handle) { dbHandler_ = handle; }
  int32_t GetDbHandler() const { return dbHandler_; }

  // Opens SYSDB (unless registered) and every tablespace its "tablespace" table lists; a listed
  // tablespace that cannot be opened is skipped (see Failure). False when SYSDB cannot be opened or
  // lists none. Errors of the table layer while SYSDB is read (2002, 2003) and 10038 pass through.
  bool OpenAllTablespaces();
  // Opens one tablespace, taking its id from SYSDB's row of that name (any case) when there is one.
  // SYSDB is opened quietly first when it is not registered (false when that fails). quiet: a
  // refusal gives false instead of DbDescError (server's code, name).
  bool OpenTablespace(const char* name, int32_t id, uint8_t mode, bool quiet);
  // The worker: registers the id when it is open at the server already, else opens it there
  // (10020 counts as success) and registers it.
  bool _OpenTablespace(const char* name, int32_t id, uint8_t mode, bool quiet);
  // The first refusal that a quiet opening of the last OpenAllTablespaces or OpenTablespace
  // swallowed for a fault of the service rather than a tablespace it lacks or has not open (10003,
  // 10004): damaged (10065), unreadable, unwritable, busy. It is the error a loud opening raises
  // (the library's code, the name), for a caller that must not report such a fault as "closed".
  // Null when there was none.
  const DbDescError* Failure() const { return failure_ ? &*failure_ : nullptr; }
  // Fetches the dictionary of an open database id and registers the tablespace; false when the
  // server gives no dictionary.
  bool AddDescriptor(int32_t id, const char* name);
  // Builds and registers the description of a fetched dictionary and reads its version row
  // (a failure there is reported through DbReportError and the versions stay -1).
  bool BuildDescriptor(const char* block, int32_t length, const char* name, int32_t id);
  // Registers a copy under the description's name, replacing an entry of that name.
  bool SetDescriptor(const DbDescription& description);
  // Removes the entry of the upper-cased name; whether there was one.
  bool RemoveDescriptor(std::string name);
  // Whether the upper-cased name is registered.
  bool IsRegistered(std::string name) const;

  // The registered description of the upper-cased name; 2000 (upper-cased name) otherwise.
  DbDescription& GetDescriptor(std::string name);
  DbDescription& operator[](std::string name);
  // A copy of it.
  DbDescription operator[](std::string name) const;

  const std::map<std::string, DbDescription>& Descriptions() const { return descs_; }
  // The number of registered descriptions.
  int GetCount() const { return static_cast<int>(descs_.size()); }
  // The description at that position in ascending name order; 2000 without arguments outside.
  DbDescription& operator[](int index);

  // Transactions of the client handle: they cover every tablespace opened on it, through any
  // registry or description that carries the handle. Begin answers the library's code (0, or
  // 10023 when one is active); End commits or rolls back and answers its code. Only a function
  // that is not bound is raised (10038 with its slot name).
  int TransactionBegin(std::string name);
  int TransactionEnd(bool commit);
  // The same, raising every code but 0 without arguments (10023 included).
  void BeginTrans(std::string name);
  void EndTrans(bool commit);

 private:
  // Fetches the SYSDB rows of "tablespace" into the table and returns whether there are any.
  void _ReadVersionRow(DbDescription& desc, const std::string& name);

  // The dictionary of each name, kept so that re-registering reloads it in place.
  std::map<std::string, std::shared_ptr<DbStruct>> dicts_;
  std::map<std::string, DbDescription> descs_;
  int32_t dbHandler_ = kNoDbHandle;
  std::optional<DbDescError> failure_;
};
