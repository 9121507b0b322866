// Creating a service from tablespace definitions, and adding users. A service is built under a
// temporary name and renamed into place only when it is complete, so a failure leaves nothing
// half-written behind. One thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SchemaCompiler.h"
#include "ServiceTables.h"

namespace kav {

// <dataDir>/<service>.kdb, the file the engine keeps a service in.
std::string ServiceFile(const std::string& dataDir, const std::string& service);

// The longest service name the engine takes.
constexpr size_t kMaxServiceName = 31;

// Service names the engine accepts: letters, digits, '_', '-', '.', at most kMaxServiceName
// bytes, not starting with a dot (so neither "." nor ".." nor a hidden file).
bool IsValidServiceName(const std::string& service);
// The message for a name IsValidServiceName refuses.
std::string BadServiceName(const std::string& service);

// Creates <dataDir>/<service>.kdb with every tablespace of `schemas` (SYSDB first), SYSDB's
// "tablespace" rows with their ids and versions, the user id sequence and the system privileges;
// then `fill` (may be empty) adds content on the open service, inside one transaction. The
// service is built under a temporary name and renamed into place: with `replace` an existing
// service is replaced, otherwise an existing one throws DbToolError 10005 and stays as it was.
// Creates the data directory when missing. Throws DbToolError (or what `fill` throws), leaving no
// file behind.
void BuildService(const std::string& dataDir, const std::string& service,
                  const std::vector<TablespaceSchema>& schemas, bool replace,
                  const std::function<void(ServiceTables&)>& fill);

struct NewUser {
  std::string
      name;  // code page 1250; stored upper case (a-z only); at most 15 bytes (31 for a role)
  std::string password;  // code page 1250, at most 15 bytes; hashed upper case, as the login
                         // compares it; empty for a role
  bool role = false;
  bool enabled = true;
};

// Throws DbToolError for a name or password AddUser refuses: empty, too long, blanks or control
// characters in a name, a user without a password.
void CheckNewUser(const NewUser& user);

// Appends a user or role to SYSDB's "dbuser" with an id from the sequence "SYSDB_DBUSER"; the
// name is scrambled with SecurityCode, the password stored as its hash. Returns the user id.
// Throws DbToolError for a bad or existing name, or a user without a password.
int32_t AddUser(ServiceTables& tables, const NewUser& user);

// The names of "dbuser", unscrambled, with their ids.
std::vector<std::pair<std::string, int32_t>> ListUsers(ServiceTables& tables);

}  // namespace kav
