// The command tree of the rights database "appright" as dotted paths of short names below a root
// command ("VIMORKAALKALMAZ" for this program), each with its command id. Every method reads
// through its own copy of the "appright" description. Owned by the main window; GUI thread.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "KaMap.h"

class DbDescMap;

class RightMap {
 public:
  RightMap() = default;
  RightMap(const RightMap&) = delete;
  RightMap& operator=(const RightMap&) = delete;
  virtual ~RightMap() = default;

  // Rebuilds the map below the root path (upper-cased): paths relative to the root, children
  // under their own short names. An empty root adds the whole tree from the top-level commands
  // without emptying the map first. False, with an empty map, when the root does not resolve.
  // Library errors (no "appright" 2000, a table, index or field missing, a client error) pass
  // through as KavExceptBase.
  bool Build(DbDescMap* registry, const std::string& rootPath);
  // The command id of a dotted path from the top (empty segments skipped); -1 when a segment is
  // not found, 0 for a path without segments. Short names are matched as stored.
  int32_t FindPath(const std::string& path);
  // Inserts the subtree below a command depth first; a path already present keeps its first id.
  // A command met again on its own path (a cycle of parents) is not descended into.
  void AddChildren(int32_t parentId, const std::string& prefix);

  const KaMap<std::string, int32_t>& GetPaths() const { return paths_; }
  bool IsBuilt() const { return built_; }

 private:
  DbDescMap* registry_ = nullptr;
  KaMap<std::string, int32_t> paths_;
  bool built_ = false;
  std::set<int32_t> walking_;  // commands on the current descent
};
