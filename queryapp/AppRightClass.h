// The command rights of the logged-in user: the ids of the commands in the rights database
// "appright" that are granted to the user directly or through roles (held in "userlink", resolved
// recursively) and enabled (bit 0 of cmd_enabled). Every load reads through its own copy of the
// "appright" description and its own table objects. Owned by the main window; GUI thread.
#pragma once
#include <cstdint>
#include <set>

#include "KaMap.h"

class DbDescMap;

class AppRightClass {
 public:
  AppRightClass() = default;
  AppRightClass(const AppRightClass&) = delete;
  AppRightClass& operator=(const AppRightClass&) = delete;
  virtual ~AppRightClass() = default;

  // Empties the rights, then loads the direct grants of the user (value false) and, after them,
  // the grants through its roles (value true); a command granted both ways keeps false. True when
  // everything was read: the loaded flag is set and the user id kept. Any library error (no
  // "appright", a table, index or field missing, a client error) gives false; what was inserted
  // before it stays and the loaded flag and user id keep their former values.
  bool Load(DbDescMap* registry, int32_t userId);
  // Adds the grants an id holds through its roles: for each role, in "userlink" order, first the
  // roles the role holds (recursively), then the role's own rights. False on a library error (what
  // was inserted stays). A role that is already being resolved is not entered again, so a cycle
  // of roles ends.
  bool LoadRoleRights(int32_t id);

  // Command id -> granted through a role.
  const KaMap<int32_t, bool>& GetRights() const { return rights_; }
  bool IsLoaded() const { return loaded_; }
  // The user whose rights were last loaded completely; -1 before.
  int32_t GetUserId() const { return userId_; }

 private:
  DbDescMap* registry_ = nullptr;
  KaMap<int32_t, bool> rights_;
  bool loaded_ = false;
  int32_t userId_ = -1;
  std::set<int32_t> resolving_;  // roles on the current recursion path
};
