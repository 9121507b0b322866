// Tablespace definitions: the small text format of schema/*.tsd, parsed into a model that
// DictionaryBlock turns into the binary dictionary block the engine and the clients read.
// Pure functions over values; any thread.
//
// Format, one statement a line; "#" starts a comment; words are separated by blanks:
//   tablespace NAME ID           first statement; NAME is stored upper case
//   version MAJOR MINOR SUB BUILD   optional, default 1 0 0 0
//   table NAME                   starts a table; its fields follow
//   field NAME TYPE [LENGTH] [key|unique] [unsigned]
//                                TYPE is one of c s i l d f F; only c takes (and needs) a length
//   group NAME [FIELD...]        a group field spanning consecutive data fields (all when none
//   named) key NAME [unique] FIELD...   a compound key over data fields of the same table
// "key" makes a key with duplicates, "unique" a unique one (a table's first unique field is its
// primary key). In the dictionary a table's data fields come first, in the order written, then its
// group and compound-key fields. The second field of the first table can be no key: the field
// number 1 means "no key" to the clients.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// Key kinds as the dictionary stores them.
constexpr char kKeyNone = 'n';
constexpr char kKeyUnique = 'u';
constexpr char kKeyDuplicates = 'd';

// Type letters as the dictionary stores them.
constexpr char kTypeText = 'c';
constexpr char kTypeShort = 's';
constexpr char kTypeInt = 'i';
constexpr char kTypeLong = 'l';
constexpr char kTypeUlong = 'd';
constexpr char kTypeFloat = 'f';
constexpr char kTypeDouble = 'F';
constexpr char kTypeGroup = 'g';
constexpr char kTypeCompound = 'k';

// The longest table, field or tablespace name; a field number is table * 1000 + position.
constexpr size_t kMaxNameLength = 31;
constexpr size_t kMaxFieldsPerTable = 1000;
// The dictionary counts tables, fields and compound-key components in signed 16 bits.
constexpr size_t kMaxDictionaryEntries = 32767;

struct SchemaField {
  std::string name;
  char type = kTypeText;
  int32_t length = 0;  // bytes; for 'k' and 'g' the sum of their components
  int32_t offset = 0;  // data and group fields: where the bytes start in a row (packed, in order)
  char keyKind = kKeyNone;
  bool isUnsigned = false;
  std::vector<std::string> components;  // 'k' in key order, 'g' in row order, as written
  int line = 0;                         // where it was declared; 0 when read from a block

  bool HasData() const { return type != kTypeGroup && type != kTypeCompound; }
};

struct SchemaTable {
  std::string name;
  // Data fields in declaration order, then group and compound-key fields in declaration order:
  // the position of a field here is its position in the dictionary.
  std::vector<SchemaField> fields;
  int32_t rowLength = 0;  // bytes of one record image: the data fields packed in order
  int line = 0;

  // Index of a field by name without case; -1 when missing.
  int FindField(std::string_view name) const;
};

struct TablespaceSchema {
  std::string name;  // upper case
  int32_t id = -1;
  int32_t version[4] = {1, 0, 0, 0};  // major, minor, sub, build
  std::vector<SchemaTable> tables;
  std::string file;  // where it came from, for messages

  // Index of a table by name without case; -1 when missing.
  int FindTable(std::string_view name) const;
};

// A definition that cannot be compiled; what() reads "<file>:<line>: <problem>".
class SchemaError : public std::runtime_error {
 public:
  SchemaError(const std::string& file, int line, const std::string& problem);
  const std::string& File() const { return file_; }
  int Line() const { return line_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string file_;
  int line_;
  std::string problem_;
};

// Parses one definition and checks it whole (names, types, lengths, keys, sizes that the
// dictionary can hold). Work grows with the text: a count past the dictionary's limits is refused
// at the line that passes it. fileName only labels the messages. Throws SchemaError.
TablespaceSchema ParseSchema(std::string_view text, const std::string& fileName);

// Reads and parses a file. Throws SchemaError (line 0 when the file cannot be read).
TablespaceSchema LoadSchemaFile(const std::string& path);

// Every *.tsd file of a directory, "SYSDB" first, then by name; ids and names must not repeat.
// Throws SchemaError (line 0 for a problem that is not in one line).
std::vector<TablespaceSchema> LoadSchemaDir(const std::string& dir);

// Upper case a-z only, as every name lookup of the system does.
std::string UpperAscii(std::string_view text);

}  // namespace kav
