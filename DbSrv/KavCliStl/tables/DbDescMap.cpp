/*
 * Keeps one login's tablespace descriptions, keyed by upper-case name. Opening always makes sure
 * SYSDB is registered first and reads its TABLESPACE table for names and ids. _OpenTablespace then
 * either registers a database the server already has open or opens it through the bound library
 * function. AddDescriptor fetches the dictionary block, BuildDescriptor loads it into a per-name
 * DbStruct that is reused across reloads and reads the version row, and SetDescriptor files the
 * result. Transactions and openings all go through the client handle held in dbHandler_.
 */
#include "DbDescMap.h"

#include <iterator>

#include "DbErrorReport.h"
#include "DbText.h"
#include "FunctionLoader.h"
#include "TqlTable.h"

namespace {

constexpr char kTablespaceTable[] = "TABLESPACE";

KavErrPos Pos(const char* procedure, int line) {
  return KavErrPos(kDbDescMapModule, procedure, line);
}

}  // namespace

DbDescMap::DbDescMap() = default;

DbDescMap::DbDescMap(const DbDescMap& other) : DbDescMap() { *this = other; }

DbDescMap& DbDescMap::operator=(const DbDescMap& other) {
  if (this == &other) return *this;
  // Copying the map of shared pointers shares the dictionaries rather than duplicating them.
  dicts_ = other.dicts_;
  descs_ = other.descs_;
  dbHandler_ = other.dbHandler_;
  failure_ = other.failure_;
  return *this;
}

DbDescMap::~DbDescMap() = default;

DbDescription& DbDescMap::operator[](int index) {
  if (index < 0 || index >= GetCount())
    throw DbDescError(kDbErrTablespace, Pos("DbDescMap::operator []", __LINE__), {});
  // Position in ascending name order, reached by stepping linearly through the map.
  return std::next(descs_.begin(), index)->second;
}

int DbDescMap::TransactionBegin(std::string name) {
  auto begin = DbBound(DB_SLOT(BeginTransaction), Pos("DbDescMap::TransactionBegin", __LINE__));
  return begin(dbHandler_, name.c_str(), 0, 0);
}

int DbDescMap::TransactionEnd(bool commit) {
  auto end = DbBound(DB_SLOT(EndTransaction), Pos("DbDescMap::TransactionEnd", __LINE__));
  return end(dbHandler_, static_cast<uint8_t>(commit ? 1 : 0));
}

void DbDescMap::BeginTrans(std::string name) {
  const int rc = TransactionBegin(std::move(name));
  // Every code but kDbOk is raised, an active transaction included.
  if (rc != kDbOk) throw DbDescError(rc, Pos("DbDescMap::BeginTrans", __LINE__), {});
}

void DbDescMap::EndTrans(bool commit) {
  const int rc = TransactionEnd(commit);
  if (rc != kDbOk) throw DbDescError(rc, Pos("DbDescMap::EndTrans", __LINE__), {});
}

bool DbDescMap::IsRegistered(std::string name) const { return descs_.count(DbUpper(name)) != 0; }

bool DbDescMap::OpenAllTablespaces() {
  // Cleared at each call, so Failure reports only the latest opening.
  failure_.reset();
  if (!IsRegistered(kSysDbName) && !_OpenTablespace(kSysDbName, kSysDbId, 0, true)) return false;
  DbDescription sysdb = (*this)[std::string(kSysDbName)];
  TqlTable spaces(&sysdb, kTablespaceTable);
  // An empty TABLESPACE table gives false even though SYSDB is open.
  if (!spaces.Select("", DbDescription::kStepBeforeFirst)) return false;
  while (spaces.Fetch()) {
    const std::string name = DbUpper(static_cast<std::string>(spaces["name"]));
    const int32_t id = static_cast<long>(spaces["dbid"]);
    // The result is ignored: the opening is quiet, so a refusal is skipped and may be recorded in
    // failure_.
    _OpenTablespace(name.c_str(), id, 0, true);
  }
  return true;
}

bool DbDescMap::OpenTablespace(const char* name, int32_t id, uint8_t mode, bool quiet) {
  failure_.reset();
  // SYSDB itself is opened quietly: a refusal here is the false result, whatever quiet says.
  if (!IsRegistered(kSysDbName) && !_OpenTablespace(kSysDbName, kSysDbId, 0, true)) return false;
  const std::string wanted = DbUpper(name);
  if (wanted != kSysDbName) {
    DbDescription sysdb = (*this)[std::string(kSysDbName)];
    TqlTable spaces(&sysdb, kTablespaceTable);
    if (spaces.Select("", DbDescription::kStepBeforeFirst)) {
      while (spaces.Fetch()) {
        if (DbUpper(static_cast<std::string>(spaces["name"])) == wanted) {
          // The caller's id is replaced only when SYSDB has a row of that name; otherwise, or when
          // the select finds nothing, the given id is used.
          id = static_cast<long>(spaces["dbid"]);
          break;
        }
      }
    }
  }
  return _OpenTablespace(name, id, mode, quiet);
}

bool DbDescMap::_OpenTablespace(const char* name, int32_t id, uint8_t mode, bool quiet) {
  // When the server already gives a dictionary for the id, it is registered without an open call.
  if (AddDescriptor(id, name)) return true;
  const int32_t code = DbBound(DB_SLOT(OpenDbExA), Pos("DbDescMap::_OpenTablespace", __LINE__))(
      dbHandler_, id, name, mode);
  // An already open database counts as opened.
  if (code == kDbOk || code == kDbLibAlreadyOpen) return AddDescriptor(id, name);
  DbDescError refusal(code, Pos("DbDescMap::_OpenTablespace", __LINE__), StringVector(name));
  if (!quiet) throw refusal;
  const bool absent = code == kDbLibNoTablespace || code == kDbLibDbClosed;
  // A quiet refusal for a missing or closed tablespace is not recorded; only the first other
  // refusal is kept.
  if (!absent && !failure_) failure_ = refusal;
  return false;
}

bool DbDescMap::AddDescriptor(int32_t id, const char* name) {
  auto getDescription =
      DbBound(DB_SLOT(GetDbDescription), Pos("DbDescMap::AddDescriptor", __LINE__));
  void* block = nullptr;
  int32_t length = 0;
  // No block was handed out, so there is nothing to free.
  if (getDescription(dbHandler_, id, &block, &length) != kDbOk) return false;
  bool result = false;
  try {
    result = BuildDescriptor(static_cast<const char*>(block), length, name, id);
  } catch (...) {
    // The block is freed even when building throws, provided the free function is bound. The
    // normal path below raises instead if it is not.
    if (fncLoader.pfFreePtr) fncLoader.pfFreePtr(block);
    throw;
  }
  DbBound(DB_SLOT(FreePtr), Pos("DbDescMap::AddDescriptor", __LINE__))(block);
  return result;
}

bool DbDescMap::BuildDescriptor(const char* block, int32_t length, const char* name, int32_t id) {
  const std::string upper = DbUpper(name);
  DbDescription desc;
  desc.SetDbHandler(dbHandler_);
  std::shared_ptr<DbStruct>& dict = dicts_[upper];
  if (!dict) dict = std::make_shared<DbStruct>();
  // The per-name dictionary is created on first registration and cleared and reloaded afterwards,
  // so every description already sharing it sees the new one.
  dict->Clear();
  desc.SetDbStruct(dict);
  desc.LoadDictionary(block, length, name, id);
  try {
    _ReadVersionRow(desc, name);
  } catch (const KavExceptBase& e) {
    // A failing version read is reported, not thrown, and the tablespace is still registered.
    DbReportError(e);
  }
  return SetDescriptor(desc);
}

void DbDescMap::_ReadVersionRow(DbDescription& desc, const std::string& name) {
  // SYSDB reads its own row; every other tablespace reads SYSDB's registered copy.
  DbDescription sysdbCopy;
  // SYSDB reads its row from the description being built, since it may not be registered yet. Any
  // other tablespace needs SYSDB registered, or the lookup raises kDbErrTablespace.
  DbDescription* sysdb = &desc;
  if (DbUpper(name) != kSysDbName) {
    sysdbCopy = (*static_cast<const DbDescMap*>(this))[std::string(kSysDbName)];
    sysdb = &sysdbCopy;
  }
  TqlTable spaces(sysdb, kTablespaceTable);
  spaces["name"] = name;
  // Without a row for the name, the version is left untouched.
  if (!spaces.Find("name", DbDescription::kStepBeforeFirst)) return;
  const int32_t build = static_cast<long>(spaces["verbuild"]);
  const int32_t sub = static_cast<long>(spaces["versub"]);
  const int32_t minor = static_cast<long>(spaces["verminor"]);
  const int32_t major = static_cast<long>(spaces["vermajor"]);
  desc.SetVersion(major, minor, sub, build);
}

bool DbDescMap::SetDescriptor(const DbDescription& description) {
  const std::string name = DbUpper(description.GetName());
  // Erasing first means the emplace always inserts, so the result is true whenever no exception
  // occurs.
  descs_.erase(name);
  return descs_.emplace(name, description).second;
}

bool DbDescMap::RemoveDescriptor(std::string name) { return descs_.erase(DbUpper(name)) != 0; }

DbDescription& DbDescMap::GetDescriptor(std::string name) {
  name = DbUpper(name);
  auto it = descs_.find(name);
  if (it == descs_.end()) {
    throw DbDescError(kDbErrTablespace, Pos("DbDescMap::GetDescriptor", __LINE__),
                      StringVector(name));
  }
  return it->second;
}

DbDescription& DbDescMap::operator[](std::string name) {
  name = DbUpper(name);
  auto it = descs_.find(name);
  if (it == descs_.end()) {
    throw DbDescError(kDbErrTablespace, Pos("DbDescMap::operator []", __LINE__),
                      StringVector(name));
  }
  return it->second;
}

DbDescription DbDescMap::operator[](std::string name) const {
  name = DbUpper(name);
  auto it = descs_.find(name);
  if (it == descs_.end()) {
    throw DbDescError(kDbErrTablespace, Pos("DbDescMap::operator []", __LINE__),
                      StringVector(name));
  }
  return it->second;
}
