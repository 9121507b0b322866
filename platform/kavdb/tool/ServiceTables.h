// The tablespaces of one open service as the tool sees them: SYSDB and every tablespace its
// "tablespace" table lists, opened on a session, with the dictionaries the engine hands out.
// Rows are built and read through RecordImage by table name. One thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DbClient.h"
#include "RecordImage.h"
#include "SchemaCompiler.h"

namespace kav {

constexpr int32_t kSysDbId = 19;
constexpr const char* kSysDbName = "SYSDB";

class ServiceTables {
 public:
  struct Space {
    std::string name;  // upper case
    int32_t id = -1;
    TablespaceSchema dict;
  };

  // Opens SYSDB and every tablespace listed in its "tablespace" table. Throws DbToolError.
  explicit ServiceTables(DbSession& session);

  const std::vector<Space>& Spaces() const { return spaces_; }
  // A tablespace by name without case; throws DbToolError naming it when it is not open.
  const Space& Find(const std::string& space) const;
  // A table of a tablespace; throws DbToolError naming both when missing.
  const SchemaTable& Table(const std::string& space, const std::string& table) const;

  // An empty row of a table.
  RecordImage NewRow(const std::string& space, const std::string& table) const;
  // Appends a row; a duplicate unique key throws DbToolError naming the table.
  void Append(const std::string& space, const std::string& table, const RecordImage& row);
  // Every row of a table, in insertion order.
  std::vector<RecordImage> Rows(const std::string& space, const std::string& table);
  // Calls `row` with each row in insertion order, one at a time.
  void EachRow(const std::string& space, const std::string& table,
               const std::function<void(const RecordImage&)>& row);
  int32_t Count(const std::string& space, const std::string& table);

  DbSession& Session() { return session_; }

 private:
  void OpenSpace(const std::string& name, int32_t id);
  int32_t RecordType(const Space& s, const std::string& table) const;

  DbSession& session_;
  std::vector<Space> spaces_;
};

}  // namespace kav
