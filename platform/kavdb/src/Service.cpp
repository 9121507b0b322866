#include "Service.h"

#include <cstdlib>
#include <cstring>

#include "ServiceFormat.h"
#include "Status.h"
#include "TableStore.h"

namespace kavdb {
namespace {

StoredTablespace FromRow(Stmt& s) {
  StoredTablespace ts;
  ts.id = int32_t(s.Int(0));
  ts.name = s.Text(1);
  ts.dict = Dictionary::Parse(s.Blob(2), size_t(s.Bytes(2)));
  return ts;
}

}  // namespace

std::string DataDirectory(const std::string& server) {
  if (!server.empty()) return server;
  if (const char* env = std::getenv("KAV_DATA_DIR"); env && *env) return env;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/kav";
}

bool IsServiceName(const std::string& name) {
  if (name.empty() || name.size() > 31 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (!(c < 0x80 && (std::isalnum(c) || c == '_' || c == '-' || c == '.'))) return false;
  return true;
}

std::string ServicePath(const std::string& dir, const std::string& service) {
  return dir + "/" + service + kServiceExtension;
}

// A commit is on disk when it returns: in WAL mode NORMAL could lose the last commits to a power
// cut. The page cache keeps SQLite's default size; a handle's transaction widens it (LargeCache).
void ConfigureConnection(Connection& c) { c.Exec("PRAGMA synchronous=FULL"); }

void CreateCatalogue(Connection& c) {
  c.Exec("PRAGMA journal_mode=WAL");
  c.Exec(
      "BEGIN IMMEDIATE;"
      "CREATE TABLE kav_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "CREATE TABLE kav_tablespace(dbid INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, dict BLOB "
      "NOT NULL);"
      "CREATE TABLE kav_blob(id INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL);"
      "CREATE TABLE kav_data(id INTEGER PRIMARY KEY AUTOINCREMENT, dbid INTEGER NOT NULL, kind "
      "INTEGER NOT NULL,"
      " owner INTEGER NOT NULL, value INTEGER NOT NULL);"
      "CREATE INDEX kav_data_owner ON kav_data(dbid, kind, owner);");
  c.Prepare("INSERT INTO kav_meta(key, value) VALUES('format', ?1)")
      .BindText(1, kServiceFormat)
      .Step();
  c.Exec("COMMIT");
}

void CheckCatalogue(Connection& c) {
  sqlite3_stmt* s = nullptr;
  int rc =
      sqlite3_prepare_v2(c.Raw(), "SELECT value FROM kav_meta WHERE key='format'", -1, &s, nullptr);
  bool ok = false;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      ok = text && std::strcmp(text, kServiceFormat) == 0;
    } else if (rc != SQLITE_DONE) {
      rc = sqlite3_extended_errcode(c.Raw());
    }
  }
  sqlite3_finalize(s);
  if (ok) return;
  // The first read may have to make the -wal and -shm and rebuild the log index: a full disk or a
  // directory that cannot be written fails it on a sound file, which must not be called damaged.
  // Damaged is only what SQLite finds corrupt, or a database without the catalogue (no such table:
  // SQLITE_ERROR, no row, another format).
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && (rc & 0xff) != SQLITE_ERROR) FailSqlite(rc);
  Fail(KAVDB_DAMAGED);
}

std::optional<StoredTablespace> FindTablespace(Connection& c, const std::string& upperName) {
  Stmt s = c.Prepare("SELECT dbid, name, dict FROM kav_tablespace WHERE name=?1");
  s.BindText(1, upperName);
  if (!s.Step()) return std::nullopt;
  return FromRow(s);
}

std::optional<StoredTablespace> FindTablespace(Connection& c, int32_t id) {
  Stmt s = c.Prepare("SELECT dbid, name, dict FROM kav_tablespace WHERE dbid=?1");
  s.Bind(1, int64_t(id));
  if (!s.Step()) return std::nullopt;
  return FromRow(s);
}

std::vector<StoredTablespace> AllTablespaces(Connection& c) {
  std::vector<StoredTablespace> out;
  Stmt s = c.Prepare("SELECT dbid, name, dict FROM kav_tablespace ORDER BY name");
  while (s.Step()) out.push_back(FromRow(s));
  return out;
}

void AddTablespace(Connection& c, int32_t id, const std::string& upperName,
                   const Dictionary& dict) {
  c.CheckTable("kav_tablespace");
  Stmt s = c.Prepare("INSERT INTO kav_tablespace(dbid, name, dict) VALUES(?1, ?2, ?3)");
  s.Bind(1, int64_t(id))
      .BindText(2, upperName)
      .BindBlob(3, dict.Block().data(), int(dict.Block().size()));
  s.Step();
  for (size_t t = 0; t < dict.TableCount(); ++t)
    TableStore::Create(c, id, *dict.Table(int32_t(kFirstRecordType + t)));
}

void RemoveTablespace(Connection& c, const StoredTablespace& ts) {
  c.CheckTable("kav_tablespace");
  for (size_t t = 0; t < ts.dict->TableCount(); ++t)
    TableStore::Drop(c, ts.id, *ts.dict->Table(int32_t(kFirstRecordType + t)));
  c.Prepare("DELETE FROM kav_tablespace WHERE dbid=?1").Bind(1, int64_t(ts.id)).Step();
}

void CheckTablespace(Connection& c, const StoredTablespace& ts) {
  for (size_t t = 0; t < ts.dict->TableCount(); ++t)
    TableStore(c, ts.id, *ts.dict->Table(int32_t(kFirstRecordType + t))).Check();
}

}  // namespace kavdb
