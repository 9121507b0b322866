// Dictionary: the engine's reading of a dictionary block (tables, fields, keys), and what follows
// from it for storage: row lengths, field places inside a row image, the key columns and their
// order. A Dictionary is immutable after Parse and shared between handles.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "DictionaryFormat.h"  // kFirstRecordType

namespace kavdb {

// One field of a table; offsets are inside the row image (record offset minus data offset).
struct FieldDef {
  std::string name;    // upper case
  char keyKind = 'n';  // 'n' no key, 'u' unique, other: key with duplicates
  char type = 'c';
  int32_t length = 0;
  int32_t rowOffset = 0;  // data fields only
  bool isUnsigned = false;
  std::vector<int32_t> components;  // compound key ('k'): positions of the component fields
  bool IsData() const { return type != 'k'; }
  bool IsKey() const { return keyKind != 'n'; }
};

struct TableDef {
  std::string name;  // upper case
  int32_t rowLength = 0;
  std::vector<FieldDef> fields;
  std::vector<int32_t> columnFields;  // positions of the fields stored in a key column, ascending
};

// Upper-cases a-z only (names compare as code page 1250 bytes).
std::string Upper(std::string s);

// A key value: numbers as numbers, text as its bytes up to the first zero.
using KeyValue = std::variant<int64_t, double, std::string>;
using KeyTuple = std::vector<KeyValue>;
// Hashes equal tuples alike (0.0 and -0.0 included), for sets of keys.
struct KeyTupleHash {
  size_t operator()(const KeyTuple& key) const;
};

class Dictionary {
 public:
  // Parses and validates a block; throws DbFailure(KAVDB_DICT_MISMATCH) for one that is malformed
  // or whose names cannot name stored tables (letters, digits and '_' only).
  static std::shared_ptr<const Dictionary> Parse(const void* block, size_t length);

  const std::string& Block() const { return block_; }
  size_t TableCount() const { return tables_.size(); }
  // The table of a record type, or null.
  const TableDef* Table(int32_t recordType) const;
  int32_t FindTable(const std::string& upperName) const;  // index or -1
  // The fields a key orders by: the field itself, or a compound key's components. Throws 10013 when
  // fieldNumber is no key field of the table.
  std::vector<int32_t> KeyFields(const TableDef& table, int32_t tableIndex,
                                 int32_t fieldNumber) const;
  // First four signed 16-bit numbers of the header: the tablespace's version.
  void Version(int32_t out[4]) const;

 private:
  std::string block_;
  std::vector<TableDef> tables_;
};

// The bytes a data field takes in a row image: a text or group field its length, a number its
// type's width.
int32_t DataBytes(const FieldDef& field);
// Value of one data field of a row image as it orders in a key.
KeyValue FieldKey(const FieldDef& field, const unsigned char* row);
KeyTuple KeyOf(const TableDef& table, const std::vector<int32_t>& keyFields,
               const unsigned char* row);
// Zero-fills each text field after its terminator; a text without one loses its last byte.
void NormaliseRow(const TableDef& table, unsigned char* row);
// Number fields of a row as integers (s, i, l, d, c of length 1, f and F cut toward zero), for the
// engine's own tables. A float that no 64-bit integer holds (NaN, infinite, |v| >= 2^63) throws
// DbFailure(KAVDB_DAMAGED).
int64_t ReadNumber(const FieldDef& field, const unsigned char* row);
// A float cut toward zero; throws DbFailure(KAVDB_DAMAGED) when no 64-bit integer holds it.
int64_t WholeNumber(double v);
void WriteNumber(const FieldDef& field, unsigned char* row, int64_t value);
std::string ReadText(const FieldDef& field, const unsigned char* row);
void WriteText(const FieldDef& field, unsigned char* row, const std::string& text);
int32_t FieldIndex(const TableDef& table, const std::string& upperName);  // -1 when absent

}  // namespace kavdb
