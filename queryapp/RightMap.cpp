/*
 * Maps the command tree of "appright" to dotted paths. Build resolves the root through FindPath,
 * which walks the short names one level at a time starting from parent 0. AddChildren then
 * descends recursively from the root's id and inserts each child's path into paths_. walking_
 * holds the ids on the current descent and is emptied at the start of each build.
 */
#include "RightMap.h"

#include "DbDescMap.h"
#include "KavUtils.h"
#include "TqlTable.h"

bool RightMap::Build(DbDescMap* registry, const std::string& rootPath) {
  registry_ = registry;
  const std::string root = rootPath;
  walking_.clear();
  if (root.empty()) {
    AddChildren(0, "");
    built_ = true;
    return true;
  }
  const std::string upper = UpperCase(root);
  paths_.clear();
  const int32_t rootId = FindPath(upper);
  // -1 means a segment was not found and 0 means a root made of dots only; paths_ was emptied
  // above, so either case leaves the map empty.
  if (rootId == -1 || rootId == 0) return false;
  AddChildren(rootId, "");
  built_ = true;
  return true;
}

int32_t RightMap::FindPath(const std::string& path) {
  DbDescription appright = registry_->GetDescriptor("appright");
  TqlTable commands(&appright, "commands");
  commands.SetIndex("cmdunique");
  int32_t parent = 0;
  bool failed = false;
  size_t start = 0;
  while (!failed && start <= path.size()) {
    size_t dot = path.find('.', start);
    if (dot == std::string::npos) dot = path.size();
    const std::string segment = path.substr(start, dot - start);
    start = dot + 1;
    // For "A..B." the empty pieces between and after the dots are skipped: "A" is looked up under
    // parent 0, then "B" under A's id.
    if (segment.empty()) continue;
    commands["cmd_shortname"] = segment;
    commands["cmd_cmd_id"] = static_cast<long>(parent);
    if (commands.Find(DbDescription::kStepBeforeFirst)) {
      parent = static_cast<int32_t>(static_cast<long>(commands["cmd_id"]));
    } else {
      failed = true;
    }
  }
  commands.SetIndex("cmd_id");
  return failed ? -1 : parent;
}

void RightMap::AddChildren(int32_t parentId, const std::string& prefix) {
  if (!walking_.insert(parentId).second) return;  // a cycle of parent ids
  DbDescription appright = registry_->GetDescriptor("appright");
  TqlTable commands(&appright, "commands");
  commands["cmd_cmd_id"] = static_cast<long>(parentId);
  if (commands.Select("cmd_cmd_id", DbDescription::kStepBeforeFirst)) {
    while (commands.Fetch()) {
      const std::string name = commands["cmd_shortname"];
      const int32_t id = static_cast<int32_t>(static_cast<long>(commands["cmd_id"]));
      const std::string path = prefix.empty() ? name : prefix + "." + name;
      paths_.Insert(path, id);
      AddChildren(id, path);
    }
  }
  walking_.erase(parentId);
}
