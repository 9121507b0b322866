// Test support for the embedded database: the library bound through dlopen exactly as the programs
// bind it, a builder of dictionary blocks, record images, and a fixture with a fresh service per
// test.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kavdbcli.h"

namespace kavdbtest {

// The 79 functions, looked up by name in the library that $KAV_DBCLI names.
struct Api {
#define KAVDB_FN(name) decltype(&::name) name = nullptr;
#include "KavDbFunctions.inc"
#undef KAVDB_FN
  void* module = nullptr;

  static Api& Get();
};

// Builds a dictionary block: tables, their fields and compound keys, in the binary layout the
// library reads (22-byte header, file, record, field, set, member, sort and key entries, then the
// names).
class DictBuilder {
 public:
  explicit DictBuilder(int16_t dataOffset = 4) : dataOffset_(dataOffset) {}
  void Version(int16_t major, int16_t minor, int16_t sub, int16_t build) {
    version_ = {major, minor, sub, build};
  }
  void Table(const std::string& name);
  // A data field at the next free place in the row. kind: 'n' no key, 'u' unique, 'd' duplicates.
  void Field(const std::string& name, char type, int16_t length, char kind = 'n',
             bool isUnsigned = false);
  void Group(const std::string& name, int16_t length);  // overlays the next `length` bytes
  void Compound(const std::string& name, const std::vector<std::string>& components,
                char kind = 'd');
  std::string Build() const;

 private:
  struct Field_ {
    std::string name;
    char kind, type;
    int16_t length, offset, table, flags;
    std::vector<std::string> components;
  };
  struct Table_ {
    std::string name;
    int16_t first, rowLength;
  };
  int16_t dataOffset_;
  std::vector<int16_t> version_{1, 0, 0, 0};
  std::vector<Table_> tables_;
  std::vector<Field_> fields_;
};

// A row image of a table with helpers to set fields at known offsets.
struct Image {
  std::vector<unsigned char> bytes;
  explicit Image(size_t n) : bytes(n, 0) {}
  void Text(int off, const std::string& s) {
    std::memcpy(bytes.data() + off, s.data(), s.size());
    bytes[size_t(off) + s.size()] = 0;
  }
  void I16(int off, int16_t v) { std::memcpy(bytes.data() + off, &v, 2); }
  void I32(int off, int32_t v) { std::memcpy(bytes.data() + off, &v, 4); }
  void F64(int off, double v) { std::memcpy(bytes.data() + off, &v, 8); }
  std::string GetText(int off) const {
    return std::string(reinterpret_cast<const char*>(bytes.data() + off));
  }
  int32_t GetI32(int off) const {
    int32_t v;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
  }
  void* Ptr() { return bytes.data(); }
};

// The 211-byte connection block.
std::vector<unsigned char> ConnectionBlock(const std::string& server, const std::string& service,
                                           const std::string& user, int32_t timeoutSeconds);

void WriteFile(const std::string& path, const std::string& data);

// Test tablespaces. SYSDB: tablespace, sequencies. APP (id assigned): person, note.
std::string SysDbDictionary();
std::string AppDictionary();

// person row layout (row length kPersonRow): id l u @0, city c12 n @4, name c16 d @16, score s d
// @32, code l unsigned d @34, amount F n @38, blob l n @46, key city_name k(city,name) d. Field
// number 1 (city) is no key: DefineKey reads 1 as "no key".
constexpr int kPersonRow = 50;
constexpr int kPId = 0, kPCity = 4, kPName = 16, kPScore = 32, kPCode = 34, kPAmount = 38,
              kPBlob = 46;
constexpr int32_t kPersonType = 10000;
constexpr int32_t kKeyId = 0, kKeyCity = 1, kKeyName = 2, kNotAKey = 5, kKeyScore = 3, kKeyCode = 4,
                  kKeyCityName = 7;
// note row: nid l u @0, text c40 n @4. Type 10001.
constexpr int kNoteRow = 44;
constexpr int32_t kNoteType = 10001, kKeyNoteId = 1000;

// A service "svc" with SYSDB and APP in a fresh directory; handle h bound and both opened.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  int32_t NewHandle(int32_t timeoutSeconds = 5, const std::string& user = "TESTER");
  void OpenAll(int32_t handle);
  Image Person(int32_t id, const std::string& name, const std::string& city = "", int16_t score = 0,
               uint32_t code = 0);
  void Add(int32_t handle, Image row);
  std::vector<int32_t> Ids(const void* rows, int32_t bytes);  // person ids of a row block
  std::vector<int32_t> Walk(int32_t handle, bool forward = true);
  void SeedSequence(const std::string& name, int32_t start, int32_t step, int32_t max, bool cycle,
                    int32_t min = 1);

  Api& api = Api::Get();
  std::string dir;
  int32_t h = 10014;
  int32_t appId = -1;
  std::vector<int32_t> handles;
};

}  // namespace kavdbtest
