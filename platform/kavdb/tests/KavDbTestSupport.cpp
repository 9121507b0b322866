/*
 * Test support that binds the client library once per process, writes the binary dictionary blocks
 * and the 211-byte connection block, and gives each test a fresh service. DictBuilder collects
 * tables and fields in call order and lays them out only in Build, which resolves compound
 * components by name. SetUp sets $KAV_DATA_DIR, writes both dictionaries, creates service "svc"
 * with a short-lived admin handle, creates both tablespaces and opens them on h. Every handle made
 * by NewHandle is recorded so that TearDown frees it.
 */
#include "KavDbTestSupport.h"

#include <filesystem>

#include "KavTestDir.h"

namespace kavdbtest {
namespace {

// Little-endian, low byte first, and anything past 16 bits is dropped: 0x1234 gives 0x34 then
// 0x12, and -1 gives 0xff 0xff.
void Put16(std::string& out, int v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

}  // namespace

Api& Api::Get() {
  // The static local is built once, and the Api is never deleted. If dlopen fails, module stays
  // null and every function pointer stays nullptr, which callers check through module.
  static Api* api = [] {
    auto* a = new Api;
    const char* path = std::getenv("KAV_DBCLI");
    a->module = dlopen(path ? path : "libkavdbcli.so", RTLD_NOW | RTLD_LOCAL);
    if (!a->module) return a;
// Each entry of the .inc becomes a dlsym lookup under the function's own name. A symbol that is
// absent leaves that pointer null.
#define KAVDB_FN(name) a->name = reinterpret_cast<decltype(a->name)>(dlsym(a->module, #name));
#include "KavDbFunctions.inc"
#undef KAVDB_FN
    return a;
  }();
  return *api;
}

void DictBuilder::Table(const std::string& name) {
  // first is the index of the table's first field in fields_. Field, Group and Compound use
  // tables_.back(), so they need a Table call first.
  tables_.push_back({name, int16_t(fields_.size()), 0});
}

void DictBuilder::Field(const std::string& name, char type, int16_t length, char kind,
                        bool isUnsigned) {
  Table_& t = tables_.back();
  fields_.push_back({name,
                     kind,
                     type,
                     length,
                     t.rowLength,
                     int16_t(tables_.size() - 1),
                     int16_t(isUnsigned ? 4 : 0),
                     {}});
  // Each field starts at the running row length. For person this gives id 0, city 4, name 16,
  // score 32, code 34, amount 38 and blob 46, for a total of 50, which is kPersonRow.
  t.rowLength = int16_t(t.rowLength + length);
}

void DictBuilder::Group(const std::string& name, int16_t length) {
  Table_& t = tables_.back();
  // The group takes the current offset but does not advance rowLength, so the fields that follow
  // overlay its bytes.
  fields_.push_back({name, 'n', 'g', length, t.rowLength, int16_t(tables_.size() - 1), 0, {}});
}

void DictBuilder::Compound(const std::string& name, const std::vector<std::string>& components,
                           char kind) {
  // A compound has no bytes in the row. Its component names are turned into field indexes only in
  // Build.
  fields_.push_back({name, kind, 'k', 0, 0, int16_t(tables_.size() - 1), 0, components});
}

std::string DictBuilder::Build() const {
  std::string out;
  // The header is four version shorts and seven counts, eleven shorts in all, which is 22 bytes.
  // The last count is the total number of compound components across all fields.
  for (int16_t v : version_) Put16(out, v);
  int keys = 0;
  for (const Field_& f : fields_) keys += int(f.components.size());
  for (int c : {1, int(tables_.size()), int(fields_.size()), 0, 0, 0, keys}) Put16(out, c);
  std::string file(60, '\0');
  file[51] = 'd';
  out += file;
  for (const Table_& t : tables_) {
    // Each table entry is six shorts. The row length and the data start both include dataOffset_,
    // so with the default of 4, person gives 54, 4 and first field 0.
    Put16(out, 0);
    Put16(out, dataOffset_ + t.rowLength);
    Put16(out, dataOffset_);
    Put16(out, t.first);
    Put16(out, 0);
    Put16(out, 0);
  }
  // The lookup searches only within the compound's own table. An unknown name yields -1, which is
  // written as 0xffff.
  auto indexOf = [&](int16_t table, const std::string& name) {
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].table == table && fields_[i].name == name) return int(i);
    return -1;
  };
  std::string keyTable;
  int keyIndex = 0;
  // Each field entry is 20 bytes: kind, type, length, ten zeros, then either a data offset or a
  // key start, then the table and the flags.
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Field_& f = fields_[i];
    out.push_back(f.kind);
    out.push_back(f.type);
    Put16(out, f.length);
    out.append(10, '\0');
    if (f.type == 'k') {
      // In APP, city_name is field 7 and gets key start 0. It adds two 8-byte key entries, pairing
      // 7 with city (1) and 7 with name (2).
      Put16(out, keyIndex);
      for (const std::string& c : f.components) {
        Put16(keyTable, int(i));
        Put16(keyTable, indexOf(f.table, c));
        keyTable.append(4, '\0');
        ++keyIndex;
      }
    } else {
      Put16(out, dataOffset_ + f.offset);
    }
    Put16(out, f.table);
    Put16(out, f.flags);
  }
  out += keyTable;
  // Names follow as newline-terminated lines, tables first and then fields, each in declaration
  // order.
  for (const Table_& t : tables_) out += t.name + "\n";
  for (const Field_& f : fields_) out += f.name + "\n";
  return out;
}

std::vector<unsigned char> ConnectionBlock(const std::string& server, const std::string& service,
                                           const std::string& user, int32_t timeoutSeconds) {
  // Strings are cut to 31 bytes, so every 32-byte slot in the zero-filled block keeps a
  // terminating NUL.
  std::vector<unsigned char> b(211, 0);
  const int32_t length = 211, two = 2, pid = 1;
  std::memcpy(b.data(), &length, 4);
  std::memcpy(b.data() + 4, &two, 4);
  std::memcpy(b.data() + 8, user.data(), std::min<size_t>(user.size(), 31));
  std::memcpy(b.data() + 40, "TESTHOST", 8);
  std::memcpy(b.data() + 72, server.data(), std::min<size_t>(server.size(), 31));
  std::memcpy(b.data() + 104, service.data(), std::min<size_t>(service.size(), 31));
  std::memcpy(b.data() + 203, &pid, 4);
  std::memcpy(b.data() + 207, &timeoutSeconds, 4);
  return b;
}

void WriteFile(const std::string& path, const std::string& data) {
  // The temporary stream is flushed and closed at the end of the statement, and write errors are
  // not reported.
  std::ofstream(path, std::ios::binary) << data;
}

std::string SysDbDictionary() {
  DictBuilder b;
  b.Table("tablespace");
  b.Field("name", 'c', 32, 'u');
  b.Field("dbid", 'l', 4);
  b.Field("vermajor", 'l', 4);
  b.Field("verminor", 'l', 4);
  b.Field("versub", 'l', 4);
  b.Field("verbuild", 'l', 4);
  b.Table("sequencies");
  b.Field("seq_name", 'c', 32, 'u');
  b.Field("seq_id", 'l', 4);
  b.Field("seq_step", 'l', 4);
  b.Field("seq_max", 'l', 4);
  b.Field("seq_min", 'l', 4);
  b.Field("seq_recycle", 'c', 1);
  b.Field("seq_chace", 'l', 4);
  return b.Build();
}

std::string AppDictionary() {
  DictBuilder b;
  b.Version(3, 1, 4, 15);
  b.Table("person");
  b.Field("id", 'l', 4, 'u');
  b.Field("city", 'c', 12);
  b.Field("name", 'c', 16, 'd');
  b.Field("score", 's', 2, 'd');
  b.Field("code", 'l', 4, 'd', true);
  b.Field("amount", 'F', 8);
  b.Field("blob", 'l', 4);
  b.Compound("city_name", {"city", "name"});
  b.Table("note");
  b.Field("nid", 'l', 4, 'u');
  b.Field("text", 'c', 40);
  return b.Build();
}

void DbTest::SetUp() {
  // dlerror gives the reason the dlopen failed.
  ASSERT_NE(api.module, nullptr) << dlerror();
  dir = kavtest::FreshTestDir("kavdb/").string();
  // The block's "Server" field is short; an empty one means $KAV_DATA_DIR, private to this test
  // process.
  setenv("KAV_DATA_DIR", dir.c_str(), 1);
  // Both dictionaries are placed in the data directory before the service and its tablespaces are
  // created.
  WriteFile(dir + "/SYSDB.dbd", SysDbDictionary());
  WriteFile(dir + "/APP.dbd", AppDictionary());
  // The admin handle is used only for Connect and CreateDatabase. It is not recorded in handles,
  // so it is freed right here.
  int32_t admin = 0;
  ASSERT_EQ(api.CreateDbHandler(&admin), 0);
  ASSERT_EQ(api.Connect(admin, dir.c_str()), 0);
  ASSERT_EQ(api.CreateDatabase(admin, "svc", "", ""), 0);
  ASSERT_EQ(api.FreeDbHandler(admin), 0);
  h = NewHandle();
  ASSERT_EQ(api.CreateTablespace(h, "SYSDB"), 0);
  ASSERT_EQ(api.CreateTablespace(h, "APP"), 0);
  // APP is opened as database 20 and SYSDB as 19.
  appId = 20;
  OpenAll(h);
}

void DbTest::TearDown() {
  for (int32_t x : handles) api.FreeDbHandler(x);
}

int32_t DbTest::NewHandle(int32_t timeoutSeconds, const std::string& user) {
  int32_t x = 0;
  // EXPECT is used rather than ASSERT so the function can still return a value. The handle is
  // recorded even when binding fails.
  EXPECT_EQ(api.CreateDbHandler(&x), 0);
  auto block = ConnectionBlock("", "svc", user, timeoutSeconds);
  EXPECT_EQ(api.InitUserEx(x, block.data()), 0);
  handles.push_back(x);
  return x;
}

void DbTest::OpenAll(int32_t handle) {
  ASSERT_EQ(api.OpenDbExA(handle, 19, "SYSDB", 0), 0);
  ASSERT_EQ(api.OpenDbExA(handle, appId, "app", 0), 0);
}

Image DbTest::Person(int32_t id, const std::string& name, const std::string& city, int16_t score,
                     uint32_t code) {
  Image p(kPersonRow);
  p.I32(kPId, id);
  p.Text(kPName, name);
  p.Text(kPCity, city);
  p.I16(kPScore, score);
  p.I32(kPCode, int32_t(code));
  p.I32(kPBlob, -1);
  return p;
}

void DbTest::Add(int32_t handle, Image row) {
  void* p = row.Ptr();
  ASSERT_EQ(api.NewRec(handle, appId, kPersonType, kPersonRow, &p), 0);
}

std::vector<int32_t> DbTest::Ids(const void* rows, int32_t bytes) {
  std::vector<int32_t> ids;
  // Only whole kPersonRow slices are read, so a trailing partial row is ignored and zero bytes
  // yields no ids.
  for (int32_t off = 0; off + kPersonRow <= bytes; off += kPersonRow) {
    int32_t id;
    std::memcpy(&id, static_cast<const char*>(rows) + off + kPId, 4);
    ids.push_back(id);
  }
  return ids;
}

std::vector<int32_t> DbTest::Walk(int32_t handle, bool forward) {
  std::vector<int32_t> ids;
  void* row = nullptr;
  auto first = forward ? api.FirstRec : api.LastRec;
  auto next = forward ? api.NextRec : api.PrevRec;
  // The walk ends at the first nonzero code. Each row is released with FreePtr once its id has
  // been copied.
  for (int32_t rc = first(handle, appId, kPersonType, kPersonRow, &row); rc == 0;
       rc = next(handle, appId, kPersonType, kPersonRow, &row)) {
    ids.push_back(Ids(row, kPersonRow)[0]);
    api.FreePtr(row);
  }
  return ids;
}

void DbTest::SeedSequence(const std::string& name, int32_t start, int32_t step, int32_t max,
                          bool cycle, int32_t min) {
  // The 53-byte sequence row holds the name (32 bytes), then start, step, max and min, then the
  // cycle byte at 48, with the last four bytes left zero. Type 10001 is SYSDB's second table,
  // following the same numbering as person 10000 and note 10001.
  Image s(32 + 4 * 4 + 1 + 4);
  s.Text(0, name);
  s.I32(32, start);
  s.I32(36, step);
  s.I32(40, max);
  s.I32(44, min);
  s.bytes[48] = cycle ? 1 : 0;
  void* p = s.Ptr();
  ASSERT_EQ(api.NewRec(h, 19, 10001, int32_t(s.bytes.size()), &p), 0);
}

}  // namespace kavdbtest
