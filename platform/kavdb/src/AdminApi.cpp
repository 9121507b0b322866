// Exported administration functions: services, tablespaces, archives, index rebuilds, catalogue
// reads.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "ApiSupport.h"
#include "IntegrityRow.h"

using namespace kavdb;

namespace {

// Subdirectory of the handle's directory that holds the numbered archive copies written by
// ArchiveDb and read by RestoreArchive.
constexpr const char* kArchiveDir = "archive";
constexpr size_t kDescriptorNameWidth = 260;
// Upper bound on a description file: 16 << 20 is 16 MiB, and ReadDescriptionFile fails once it has
// read more than this.
constexpr size_t kMaxDescriptionFile = 16 << 20;

// Creates each prefix of the path in turn and ignores EEXIST, so "/a/b" tries "/a" and then
// "/a/b". The final stat is still needed because EEXIST is also returned when a prefix is an
// ordinary file.
bool MakeDirectories(const std::string& path) {
  std::string sofar;
  std::stringstream parts(path);
  std::string part;
  if (!path.empty() && path[0] == '/') sofar = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    sofar += part;
    if (mkdir(sofar.c_str(), 0777) != 0 && errno != EEXIST) return false;
    sofar += "/";
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The listing is sorted and includes "." and "..". A directory that cannot be opened gives an
// empty list, not an error.
std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The comparison ignores case, so "X.DBD" matches ".dbd".
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && Upper(s.substr(s.size() - tail.size())) == Upper(tail);
}

// Accepts 1 to 31 ASCII letters, digits or underscores. The 0x80 test comes first so bytes above
// ASCII are rejected whatever the locale's isalnum says.
bool IsTablespaceName(const std::string& s) {
  if (s.empty() || s.size() > 31) return false;
  for (unsigned char c : s)
    if (!(c < 0x80 && (std::isalnum(c) || c == '_'))) return false;
  return true;
}

// Rejects a malformed name before any path is built. It then opens the service file with false,
// where CreateDatabase passes true, and checks the catalogue before returning the connection.
std::unique_ptr<Connection> OpenService(Handle& h, const char* service) {
  Need(service);
  if (!IsServiceName(service)) Fail(KAVDB_NO_SUCH_SERVICE);
  auto c = Connection::Open(ServicePath(h.Directory(), service), false, h.TimeoutMs());
  CheckCatalogue(*c);
  return c;
}

void NotInTransaction(Handle& h) {
  if (h.InTransaction()) Fail(KAVDB_TRANSACTION_ACTIVE);
}

// Archives of a service: <dir>/archive/<service>.<n>.kdb
std::string ArchivePath(Handle& h, int32_t n) {
  return h.Directory() + "/" + kArchiveDir + "/" + h.ServiceName() + "." + std::to_string(n) +
         kServiceExtension;
}

// Returns the highest n among archive files named "<service>.<n><extension>", or 0 when there are
// none. The service prefix must match case for case, but the extension need not. For
// "SALES.12.kdb" the middle part is "12". Digit runs longer than 9 are skipped so the value fits
// in int32_t.
int32_t NewestArchive(Handle& h) {
  const std::string prefix = h.ServiceName() + ".";
  int32_t newest = 0;
  for (const std::string& name : ListDirectory(h.Directory() + "/" + kArchiveDir)) {
    if (name.rfind(prefix, 0) != 0 || !EndsWith(name, kServiceExtension)) continue;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (middle.empty() || middle.find_first_not_of("0123456789") != std::string::npos ||
        middle.size() > 9)
      continue;
    newest = std::max(newest, int32_t(std::stol(middle)));
  }
  return newest;
}

// Copies every page in one step (-1). The backup object is always finished before the step's
// result is checked, so it is released even on failure.
void Backup(sqlite3* to, sqlite3* from) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) FailSqlite(sqlite3_extended_errcode(to));
  const int rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) FailSqlite(rc);
}

// Read in pieces up to the cap: a file that never ends (a device) is refused too.
std::string ReadDescriptionFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(KAVDB_DICT_MISSING);
  std::string data;
  char piece[65536];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    data.append(piece, size_t(in.gcount()));
    if (data.size() > kMaxDescriptionFile) Fail(KAVDB_READ_ERROR);
  }
  if (in.bad()) Fail(KAVDB_READ_ERROR);
  return data;
}

// The version row of a tablespace in SYSDB's "tablespace" table, or its existing id there.
struct SysTablespaceTable {
  std::unique_ptr<TableStore> store;
  const TableDef* def = nullptr;
  int32_t name = -1, dbid = -1, versions[4] = {-1, -1, -1, -1};
};

// The record type is kFirstRecordType plus the table's index in the dictionary. NAME and DBID are
// required, or def is reset to null and no store is made. The four version columns are optional.
SysTablespaceTable SysTable(Connection& c, const StoredTablespace& sys) {
  SysTablespaceTable t;
  const int32_t index = sys.dict->FindTable("TABLESPACE");
  if (index < 0) return t;
  t.def = sys.dict->Table(kFirstRecordType + index);
  t.name = FieldIndex(*t.def, "NAME");
  t.dbid = FieldIndex(*t.def, "DBID");
  const char* names[4] = {"VERMAJOR", "VERMINOR", "VERSUB", "VERBUILD"};
  for (int i = 0; i < 4; ++i) t.versions[i] = FieldIndex(*t.def, names[i]);
  if (t.name < 0 || t.dbid < 0) t.def = nullptr;
  if (t.def) t.store = std::make_unique<TableStore>(c, kSysDbId, *t.def);
  return t;
}

// The new id is one above the largest of kSysDbId, every stored tablespace id, and every DBID in
// SYSDB's TABLESPACE rows. This keeps an id that is only listed from being reused: if the largest
// is 5, the id is 6. If a row already carries this name (the caller passes it upper-cased), that
// row's id is returned and nothing is inserted. Rows of the wrong length are ignored.
int32_t AssignId(Connection& c, const std::string& name, const Dictionary& dict) {
  auto sys = FindTablespace(c, kSysDbId);
  if (!sys) Fail(KAVDB_NO_SUCH_TABLESPACE);
  int64_t maxId = kSysDbId;
  for (const StoredTablespace& ts : AllTablespaces(c)) maxId = std::max<int64_t>(maxId, ts.id);
  SysTablespaceTable t = SysTable(c, *sys);
  if (!t.def) return int32_t(maxId + 1);
  int32_t listed = -1;
  t.store->ForEach([&](int64_t, const unsigned char* row, int bytes) {
    if (bytes != t.def->rowLength) return;
    const int64_t id = ReadNumber(t.def->fields[size_t(t.dbid)], row);
    maxId = std::max(maxId, id);
    if (listed < 0 && Upper(ReadText(t.def->fields[size_t(t.name)], row)) == name)
      listed = int32_t(id);
  });
  if (listed >= 0) return listed;
  const int32_t id = int32_t(maxId + 1);
  // The row starts zero-filled, so any column not written below keeps zero bytes before
  // NormaliseRow.
  std::string image(size_t(t.def->rowLength), '\0');
  auto* row = reinterpret_cast<unsigned char*>(image.data());
  WriteText(t.def->fields[size_t(t.name)], row, name);
  WriteNumber(t.def->fields[size_t(t.dbid)], row, id);
  int32_t version[4];
  dict.Version(version);
  for (int i = 0; i < 4; ++i)
    if (t.versions[i] >= 0) WriteNumber(t.def->fields[size_t(t.versions[i])], row, version[i]);
  NormaliseRow(*t.def, row);
  t.store->Insert(row);
  return id;
}

// Does nothing when SYSDB or its TABLESPACE table is absent. Matching rowids are gathered during
// the scan and deleted only after ForEach returns, so the walk never sees the table change under
// it.
void RemoveVersionRow(Connection& c, const std::string& name) {
  auto sys = FindTablespace(c, kSysDbId);
  if (!sys) return;
  SysTablespaceTable t = SysTable(c, *sys);
  if (!t.def) return;
  std::vector<int64_t> rows;
  t.store->ForEach([&](int64_t rowid, const unsigned char* row, int bytes) {
    if (bytes == t.def->rowLength && Upper(ReadText(t.def->fields[size_t(t.name)], row)) == name)
      rows.push_back(rowid);
  });
  for (int64_t rowid : rows) t.store->Delete(rowid);
}

}  // namespace

extern "C" {

// A null server binds the handle to an empty directory string.
KAVDB_API int32_t Connect(int32_t handle, const char* server) {
  return Guard([&] {
    H(handle).BindDirectory(server ? server : "");
    return int32_t(KAVDB_OK);
  });
}

// The last two arguments are ignored. If opening or building the catalogue throws, the connection
// has already been destroyed by unwinding when the catch runs. The half-made file is then
// unlinked, and the exception is rethrown for Guard to translate.
KAVDB_API int32_t CreateDatabase(int32_t handle, const char* service, const char*, const char*) {
  return Guard([&] {
    Need(service);
    Handle& h = H(handle);
    if (!IsServiceName(service)) return int32_t(KAVDB_NO_SUCH_SERVICE);
    const std::string& dir = h.Directory();
    if (!MakeDirectories(dir)) return int32_t(KAVDB_NO_DIRECTORY);
    const std::string path = ServicePath(dir, service);
    if (Exists(path)) return int32_t(KAVDB_DUPLICATE);
    try {
      auto c = Connection::Open(path, true, h.TimeoutMs());
      CreateCatalogue(*c);
    } catch (...) {
      unlink(path.c_str());
      throw;
    }
    return int32_t(KAVDB_OK);
  });
}

// A name ending in ".dbd" is a file path, relative to the handle's directory unless it starts with
// '/'. The tablespace name is the file's base name without the extension. A bare name such as
// "orders" tries "<dir>/ORDERS.dbd" first, then "<dir>/orders.dbd".
KAVDB_API int32_t CreateTablespace(int32_t handle, const char* name) {
  return Guard([&] {
    Need(name);
    Handle& h = H(handle);
    Connection& c = h.Conn();
    NotInTransaction(h);
    std::string given = name, path, tsName;
    if (EndsWith(given, ".dbd")) {
      path = given[0] == '/' ? given : h.Directory() + "/" + given;
      const size_t slash = given.find_last_of('/');
      tsName = given.substr(slash == std::string::npos ? 0 : slash + 1);
      tsName.resize(tsName.size() - 4);
    } else {
      tsName = given;
      path = h.Directory() + "/" + Upper(given) + ".dbd";
      if (!Exists(path)) path = h.Directory() + "/" + given + ".dbd";
    }
    tsName = Upper(tsName);
    // Any invalid name, including one with bad characters, is reported as KAVDB_NAME_TOO_LONG.
    if (!IsTablespaceName(tsName)) return int32_t(KAVDB_NAME_TOO_LONG);
    // The file is read and parsed before the write scope opens, so a missing or bad description
    // fails without starting a write.
    const std::string block = ReadDescriptionFile(path);
    auto dict = Dictionary::Parse(block.data(), block.size());
    WriteScope w(c, false);
    if (FindTablespace(c, tsName)) return int32_t(KAVDB_DUPLICATE);
    // SYSDB always takes the fixed kSysDbId. AssignId can return an id already listed in SYSDB, so
    // the id is checked for duplicates as well as the name.
    const int32_t id = tsName == kSysDbName ? kSysDbId : AssignId(c, tsName, *dict);
    if (FindTablespace(c, id)) return int32_t(KAVDB_DUPLICATE);
    AddTablespace(c, id, tsName, *dict);
    w.Commit();
    return int32_t(KAVDB_OK);
  });
}

// SYSDB cannot be dropped. The tablespace and its SYSDB version row are removed in one write
// scope.
KAVDB_API int32_t DropDatabase(int32_t handle, const char* name) {
  return Guard([&] {
    Need(name);
    Handle& h = H(handle);
    Connection& c = h.Conn();
    NotInTransaction(h);
    const std::string upper = Upper(name);
    if (upper == kSysDbName) return int32_t(KAVDB_SYSTEM_RECORD);
    WriteScope w(c, false);
    auto ts = FindTablespace(c, upper);
    if (!ts) return int32_t(KAVDB_NO_SUCH_TABLESPACE);
    RemoveTablespace(c, *ts);
    RemoveVersionRow(c, upper);
    w.Commit();
    // After the commit, cached statements and the handle's open databases still refer to the
    // removed tables, so both are refreshed.
    c.DropCachedStatements();
    h.ReloadOpenDbs();
    return int32_t(KAVDB_OK);
  });
}

// Each archive takes the next number after the newest, giving files 1, 2, 3 and so on. A failed
// copy unlinks the partial file. The archive connection closes when the try block ends.
KAVDB_API int32_t ArchiveDb(int32_t handle) {
  return Guard([&] {
    Handle& h = H(handle);
    Connection& c = h.Conn();
    NotInTransaction(h);
    if (!MakeDirectories(h.Directory() + "/" + kArchiveDir)) return int32_t(KAVDB_NO_DIRECTORY);
    const std::string path = ArchivePath(h, NewestArchive(h) + 1);
    c.EndRead();  // the copy reads the newest state in a transaction of its own
    try {
      auto archive = Connection::Open(path, true, h.TimeoutMs());
      Backup(archive->Raw(), c.Raw());
    } catch (...) {
      unlink(path.c_str());
      throw;
    }
    return int32_t(KAVDB_OK);
  });
}

// An archive number of zero or less means the newest one. With no archives that resolves to 0 and
// gives KAVDB_NOT_FOUND.
KAVDB_API int32_t RestoreArchive(int32_t handle, int32_t archive) {
  return Guard([&] {
    Handle& h = H(handle);
    Connection& c = h.Conn();
    NotInTransaction(h);
    const int32_t n = archive > 0 ? archive : NewestArchive(h);
    if (n <= 0 || !Exists(ArchivePath(h, n))) return int32_t(KAVDB_NOT_FOUND);
    auto from = Connection::Open(ArchivePath(h, n), false, h.TimeoutMs());
    // The archive's catalogue is checked before the live database is touched, so a bad archive
    // fails with nothing overwritten.
    CheckCatalogue(*from);
    c.EndRead();
    c.DropCachedStatements();
    Backup(c.Raw(), from->Raw());
    c.ForgetChecks();  // the tables are the archive's now
    h.ReloadOpenDbs();
    return int32_t(KAVDB_OK);
  });
}

// For every table of every tablespace, all rows are copied out first and their keys rewritten
// afterwards, so the rewrite never runs inside the scan. A row of the wrong length aborts the
// whole rebuild with KAVDB_DAMAGED. SQLite's REINDEX then rebuilds its own indexes, and one commit
// covers everything.
KAVDB_API int32_t Reindex(int32_t handle) {
  return Guard([&] {
    Handle& h = H(handle);
    Connection& c = h.Conn();
    NotInTransaction(h);
    WriteScope w(c, false);
    for (const StoredTablespace& ts : AllTablespaces(c)) {
      for (size_t t = 0; t < ts.dict->TableCount(); ++t) {
        TableStore store(c, ts.id, *ts.dict->Table(int32_t(kFirstRecordType + t)));
        std::vector<Row> rows;
        store.ForEach([&](int64_t rowid, const unsigned char* img, int bytes) {
          if (bytes != store.Def().rowLength) Fail(KAVDB_DAMAGED);
          rows.push_back(
              Row{rowid, std::string(reinterpret_cast<const char*>(img), size_t(bytes))});
        });
        for (const Row& r : rows)
          store.RewriteKeys(r.rowid, reinterpret_cast<const unsigned char*>(r.image.data()));
      }
    }
    c.Exec("REINDEX");
    w.Commit();
    return int32_t(KAVDB_OK);
  });
}

// The block holds each valid service name followed by a NUL. For "A.kdb" and "B.kdb" it is
// "A\0B\0", with bytes 4 and count 2. An entry that is only the extension, or an invalid name, is
// skipped.
KAVDB_API int32_t GetServiceNames(int32_t handle, void** block, int32_t* bytes, int32_t* count) {
  return Guard([&] {
    Need(block);
    Need(bytes);
    Need(count);
    std::string out;
    int32_t n = 0;
    for (const std::string& name : ListDirectory(H(handle).Directory())) {
      if (!EndsWith(name, kServiceExtension) || name.size() <= 4) continue;
      const std::string service = name.substr(0, name.size() - 4);
      if (!IsServiceName(service)) continue;
      out += service;
      out.push_back('\0');
      ++n;
    }
    *block = CopyOut(out.data(), out.size());
    *bytes = int32_t(out.size());
    *count = n;
    return int32_t(KAVDB_OK);
  });
}

// When both names are null or empty, the whole file gets SQLite's quick_check, and any verdict
// other than "ok" gives KAVDB_DAMAGED. The exception is a verdict naming an unreadable page whose
// code maps to something else: that code is raised instead. With names given, only that one
// table's stored table is checked.
KAVDB_API int32_t RestoreTimestamps(int32_t handle, const char* service, const char* first,
                                    const char* second) {
  return Guard([&] {
    auto c = OpenService(H(handle), service);
    const std::string space = first ? first : "", table = second ? second : "";
    if (space.empty() && table.empty()) {
      Stmt s = c->Prepare("PRAGMA quick_check");
      const std::string verdict = s.Step() ? s.Text(0) : std::string();
      if (verdict == "ok") return int32_t(KAVDB_OK);
      // A page the check could not read is no damage found.
      const int unreadable = UnreadablePageCode(verdict);
      if (unreadable && CodeOfSqlite(unreadable) != KAVDB_DAMAGED) FailSqlite(unreadable);
      return int32_t(KAVDB_DAMAGED);
    }
    auto ts = FindTablespace(*c, Upper(space));
    if (!ts) return int32_t(KAVDB_NO_SUCH_TABLESPACE);
    const int32_t index = ts->dict->FindTable(Upper(table));
    if (index < 0) return int32_t(KAVDB_BAD_TABLE);
    c->CheckTable(TableStore::StoredName(ts->id, *ts->dict->Table(kFirstRecordType + index)));
    return int32_t(KAVDB_OK);
  });
}

// Layout: a 4-byte little-endian tablespace count, then for each tablespace a 260-byte NUL-padded
// (or truncated) name, a 4-byte little-endian length and the dictionary block. One tablespace with
// a 100-byte block gives 4 + 260 + 4 + 100 = 368 bytes.
KAVDB_API int32_t GetAllBinaryDescriptor(int32_t handle, const char* service, void** block,
                                         int32_t* bytes) {
  return Guard([&] {
    Need(block);
    Need(bytes);
    auto c = OpenService(H(handle), service);
    const auto all = AllTablespaces(*c);
    std::string out;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(uint32_t(all.size()));
    for (const StoredTablespace& ts : all) {
      std::string name = ts.name;
      name.resize(kDescriptorNameWidth, '\0');
      out += name;
      put(uint32_t(ts.dict->Block().size()));
      out += ts.dict->Block();
    }
    *block = CopyOut(out.data(), out.size());
    *bytes = int32_t(out.size());
    return int32_t(KAVDB_OK);
  });
}

// fileEntry is only checked for null. first is always 0 and second is the file size in whole KiB,
// so 10,000 bytes gives 9. third is the database page size.
KAVDB_API int32_t GetV3FileInfo(int32_t handle, const char* service, const void* fileEntry,
                                int32_t* first, int32_t* second, int32_t* third) {
  return Guard([&] {
    Need(fileEntry);
    Need(first);
    Need(second);
    Need(third);
    Handle& h = H(handle);
    auto c = OpenService(h, service);
    struct stat st;
    if (stat(ServicePath(h.Directory(), service).c_str(), &st) != 0)
      return int32_t(KAVDB_NO_SUCH_SERVICE);
    Stmt s = c->Prepare("PRAGMA page_size");
    s.Step();
    *first = 0;
    *second = int32_t(st.st_size / 1024);
    *third = int32_t(s.Int(0));
    return int32_t(KAVDB_OK);
  });
}

}  // extern "C"
