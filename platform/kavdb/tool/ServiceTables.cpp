/*
 * Opens the tablespaces of one session and reads and writes their rows by tablespace and table
 * name. The constructor opens SYSDB first, because the list of the other tablespaces comes from
 * SYSDB's "tablespace" table through Rows, which finds SYSDB in spaces_. Each Space keeps the
 * dictionary read for it, and table lookups resolve through that dictionary. Rows and EachRow cut
 * the session's row bytes into records of the table's row length.
 */
#include "ServiceTables.h"

#include <cstdlib>

#include "DictionaryBlock.h"
#include "KavUtils.h"

namespace kav {

ServiceTables::ServiceTables(DbSession& session) : session_(session) {
  OpenSpace(kSysDbName, kSysDbId);
  for (const RecordImage& row : Rows(kSysDbName, "tablespace")) {
    std::string name = UpperAscii(row.Get("name"));
    int32_t id = Atol32(row.Get("dbid"));
    // SYSDB may list itself; skipping it keeps it from being opened twice.
    if (name == kSysDbName) continue;
    OpenSpace(name, id);
  }
}

void ServiceTables::OpenSpace(const std::string& name, int32_t id) {
  session_.Open(id, name);
  Space s;
  s.name = UpperAscii(name);
  s.id = id;
  try {
    // A dictionary the reader refuses becomes a DbToolError with KAVDB_DICT_MISMATCH that names
    // the tablespace.
    s.dict = ReadDictionary(session_.Dictionary(id));
  } catch (const SchemaError& e) {
    throw DbToolError("the dictionary of tablespace " + s.name + " is damaged: " + e.what(),
                      KAVDB_DICT_MISMATCH);
  }
  // The name and id are taken from this tablespace's own name and id, whatever the dictionary
  // holds.
  s.dict.name = s.name;
  s.dict.id = id;
  spaces_.push_back(std::move(s));
}

const ServiceTables::Space& ServiceTables::Find(const std::string& space) const {
  std::string upper = UpperAscii(space);
  for (const Space& s : spaces_)
    if (s.name == upper) return s;
  throw DbToolError("the service has no tablespace " + upper, KAVDB_NO_SUCH_TABLESPACE);
}

const SchemaTable& ServiceTables::Table(const std::string& space, const std::string& table) const {
  const Space& s = Find(space);
  int t = s.dict.FindTable(table);
  if (t < 0) throw DbToolError("tablespace " + s.name + " has no table " + table, KAVDB_BAD_TABLE);
  return s.dict.tables[t];
}

int32_t ServiceTables::RecordType(const Space& s, const std::string& table) const {
  int t = s.dict.FindTable(table);
  if (t < 0) throw DbToolError("tablespace " + s.name + " has no table " + table, KAVDB_BAD_TABLE);
  // A table's record type is its position in the dictionary: with a kFirstRecordType of N, the
  // third table (t = 2) has record type N + 2.
  return kFirstRecordType + t;
}

RecordImage ServiceTables::NewRow(const std::string& space, const std::string& table) const {
  return RecordImage(Table(space, table));
}

void ServiceTables::Append(const std::string& space, const std::string& table,
                           const RecordImage& row) {
  const Space& s = Find(space);
  if (session_.Append(s.id, RecordType(s, table), row.Bytes()) == KAVDB_DUPLICATE)
    throw DbToolError(
        "a row of " + s.name + "." + table + " with the same unique key exists already",
        KAVDB_DUPLICATE);
}

std::vector<RecordImage> ServiceTables::Rows(const std::string& space, const std::string& table) {
  const Space& s = Find(space);
  const SchemaTable& t = Table(space, table);
  std::string all = session_.AllRows(s.id, RecordType(s, table));
  std::vector<RecordImage> out;
  size_t len = static_cast<size_t>(t.rowLength);
  // If len is zero, no rows are returned and the loop cannot spin forever. A short tail is
  // dropped: 250 bytes with a row length of 100 give two rows.
  for (size_t at = 0; len > 0 && at + len <= all.size(); at += len) {
    out.emplace_back(t);
    out.back().Assign(std::string_view(all).substr(at, len));
  }
  return out;
}

void ServiceTables::EachRow(const std::string& space, const std::string& table,
                            const std::function<void(const RecordImage&)>& row) {
  const Space& s = Find(space);
  const SchemaTable& t = Table(space, table);
  // A single image is refilled for each row, so a callback must copy any row it wants to keep.
  RecordImage image(t);
  session_.EachRow(s.id, RecordType(s, table), t.rowLength, [&](std::string_view bytes) {
    image.Assign(bytes);
    row(image);
  });
}

int32_t ServiceTables::Count(const std::string& space, const std::string& table) {
  const Space& s = Find(space);
  return session_.Count(s.id, RecordType(s, table));
}

}  // namespace kav
