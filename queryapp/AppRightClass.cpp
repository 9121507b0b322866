#include "AppRightClass.h"

#include <string>

#include "DbDescMap.h"
#include "KavExcept.h"
#include "TqlTable.h"

namespace {

// Grants the "rights" rows selected in `rights` that name an enabled command of `commands`
// (index "cmd_id") with the given value; an existing entry stays.
void InsertGranted(TqlTable& rights, TqlTable& commands, bool viaRole, KaMap<int32_t, bool>& out) {
  while (rights.Fetch()) {
    commands["cmd_id"] = static_cast<std::string>(rights["cmd_id"]);
    if (!commands.Find(DbDescription::kStepBeforeFirst))
      continue;  // a right for a command that is gone
    const short enabled = commands["cmd_enabled"];
    if ((enabled & 1) == 0) continue;
    out.Insert(static_cast<int32_t>(static_cast<long>(rights["cmd_id"])), viaRole);
  }
}

}  // namespace

bool AppRightClass::Load(DbDescMap* registry, int32_t userId) {
  try {
    registry_ = registry;
    DbDescription appright = registry_->GetDescriptor("appright");
    TqlTable rights(&appright, "rights");
    TqlTable commands(&appright, "commands");
    commands.SetIndex("cmd_id");
    rights_.clear();

    rights["apu_id"] = static_cast<long>(userId);
    if (rights.Select("apu_id", DbDescription::kStepBeforeFirst))
      InsertGranted(rights, commands, false, rights_);

    resolving_.clear();
    const bool loaded = LoadRoleRights(userId);
    loaded_ = loaded;
    if (loaded) userId_ = userId;
    return loaded;
  } catch (const KavExceptBase&) {
    return false;
  }
}

bool AppRightClass::LoadRoleRights(int32_t id) {
  if (!resolving_.insert(id).second) return true;  // a cycle: this id is being resolved already
  bool result = true;
  try {
    DbDescription appright = registry_->GetDescriptor("appright");
    TqlTable userlink(&appright, "userlink");
    TqlTable rights(&appright, "rights");
    TqlTable commands(&appright, "commands");
    // The lookups below go by id; set the index here rather than rely on another copy's.
    commands.SetIndex("cmd_id");

    userlink["apu_id"] = static_cast<long>(id);
    if (userlink.Select("apu_id", DbDescription::kStepBeforeFirst)) {
      while (userlink.Fetch()) {
        const int32_t role = static_cast<int32_t>(static_cast<long>(userlink["role_id"]));
        LoadRoleRights(role);  // a failed branch is skipped; the walk goes on
        rights["apu_id"] = static_cast<std::string>(userlink["role_id"]);
        if (rights.Select("apu_id", DbDescription::kStepBeforeFirst))
          InsertGranted(rights, commands, true, rights_);
      }
    }
  } catch (const KavExceptBase&) {
    result = false;
  }
  resolving_.erase(id);
  return result;
}
