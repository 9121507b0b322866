/*
 * Turns a dictionary block into table and field definitions, rejecting any block whose counts,
 * names, key layouts or field offsets don't fit. It also reads and writes single fields in a row
 * image and builds key tuples from them. Parse copies the block and reads seven 16-bit entry
 * counts from the header. It then lays out seven entry sections back to back, reads the
 * line-feed-ended names, and builds each table from its field entries and the key-component
 * entries. Every rejection throws KAVDB_DICT_MISMATCH through Malformed. The row helpers pick a
 * width and encoding from a field's type letter; ReadNumber and FieldKey call each other for float
 * types.
 */
#include "Dictionary.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "DictionaryFormat.h"
#include "LittleEndian.h"
#include "Status.h"

namespace kavdb {
namespace {

constexpr size_t kMaxNameLength = 64;
// A field number is table index * 1000 + position: a table has at most 1000 fields.
constexpr int kMaxFieldsPerTable = 1000;

[[noreturn]] void Malformed() { Fail(KAVDB_DICT_MISMATCH); }

// A stored table or column is named after the dictionary name, so only plain identifiers pass.
bool IsStorableName(const std::string& s) {
  if (s.empty() || s.size() > kMaxNameLength) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (unsigned char c : s)
    if (!(c < 0x80 && (std::isalnum(c) || c == '_'))) return false;
  return true;
}

// Returns the minimum width in bytes of each data type letter. 'c' and 'g' return 1 because their
// real width is the field length. 'k' and unknown letters return 0, which Parse rejects for a data
// field.
size_t MinLength(char type) {
  switch (type) {
    case 's': return 2;
    case 'i':
    case 'l':
    case 'd':
    case 'f': return 4;
    case 'F': return 8;
    case 'c':
    case 'g': return 1;
    default: return 0;
  }
}

}  // namespace

// Only ASCII a-z change; every other byte is kept, so names compare byte for byte.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::shared_ptr<const Dictionary> Dictionary::Parse(const void* data, size_t length) {
  if (!data || length < kDictHeaderSize) Malformed();
  auto dict = std::make_shared<Dictionary>();
  dict->block_.assign(static_cast<const char*>(data), length);
  const auto* b = reinterpret_cast<const unsigned char*>(dict->block_.data());

  int counts[7];
  for (int i = 0; i < 7; ++i) {
    counts[i] = GetI16(b + kDictCountsAt + 2 * i);
    // Refusing negative counts keeps the section sizes below from wrapping.
    if (counts[i] < 0) Malformed();
  }
  size_t starts[7];
  size_t pos = kDictHeaderSize;
  // Each section starts where the one before it ends, so with count 2 and entry size 10 the next
  // section begins 20 bytes later. The check after each section keeps every entry inside the
  // block, and the names begin at the final pos.
  for (int i = 0; i < 7; ++i) {
    starts[i] = pos;
    pos += kDictEntrySizes[i] * size_t(counts[i]);
    if (pos > length) Malformed();
  }
  const int nTables = counts[1], nFields = counts[2], nKeys = counts[6];
  if (nTables == 0) Malformed();

  // Names: one per record entry, then one per field entry, each ended by a line feed.
  std::vector<std::string> names;
  // Table names come first, then field names. A name missing its final line feed runs to the end
  // of the block, and names past the end come out empty, so an empty table name then fails
  // IsStorableName.
  for (int i = 0; i < nTables + nFields; ++i) {
    std::string name;
    while (pos < length && b[pos] != '\n') name.push_back(static_cast<char>(b[pos++]));
    if (pos < length) ++pos;
    names.push_back(Upper(name));
  }

  auto fieldEntry = [&](int i) { return b + starts[2] + kDictFieldEntrySize * size_t(i); };
  // Names are looked up in sets, so a block of many tables or fields is read in linear time.
  std::unordered_set<std::string> tableNames;
  for (int t = 0; t < nTables; ++t) {
    const unsigned char* r = b + starts[1] + kDictRecordEntrySize * size_t(t);
    TableDef table;
    table.name = names[size_t(t)];
    // insert returns false in .second for a name already seen, which catches duplicate table
    // names.
    if (!IsStorableName(table.name) || !tableNames.insert(table.name).second) Malformed();
    const int recordLength = GetI16(r + kDictRecLength),
              dataOffset = GetI16(r + kDictRecDataOffset);
    const int first = GetI16(r + kDictRecFirstField);
    // The row image drops the record's leading bytes: a record length of 120 with a data offset of
    // 20 gives a 100-byte row.
    table.rowLength = recordLength - dataOffset;
    if (dataOffset < 0 || table.rowLength <= 0 || first < 0 || first > nFields) Malformed();
    // A table owns the consecutive field entries from first whose table number is t; the scan
    // stops at the first entry of another table.
    int last = first;
    while (last < nFields && GetI16(fieldEntry(last) + kDictFieldTable) == t) ++last;
    // The cap keeps field numbers, table index * 1000 + position, distinct between tables.
    if (last - first > kMaxFieldsPerTable) Malformed();
    for (int f = first; f < last; ++f) {
      const unsigned char* e = fieldEntry(f);
      FieldDef field;
      field.name = names[size_t(nTables + f)];
      field.keyKind = static_cast<char>(e[kDictFieldKind]);
      field.type = static_cast<char>(e[kDictFieldType]);
      field.length = GetI16(e + kDictFieldLength);
      field.isUnsigned = (GetI16(e + kDictFieldFlags) & kDictUnsignedFlag) != 0;
      const int place = GetI16(e + kDictFieldPlace);
      if (field.type == 'k') {
        // A compound key's components are the key entries from place onward, read while their
        // compound field equals f. Each component must be a non-compound field of this table and
        // is stored as its position within the table. A negative place yields no components.
        for (int k = place; k >= 0 && k < nKeys; ++k) {
          const unsigned char* ke = b + starts[6] + kDictKeyEntrySize * size_t(k);
          if (GetI16(ke + kDictKeyCompound) != f) break;
          const int component = GetI16(ke + kDictKeyComponent);
          if (component < first || component >= last ||
              fieldEntry(component)[kDictFieldType] == 'k')
            Malformed();
          field.components.push_back(component - first);
        }
        // Only a 'k' field that is also a key must have components; a non-key 'k' field may have
        // none.
        if (field.IsKey() && field.components.empty()) Malformed();
      } else {
        const size_t need = MinLength(field.type);
        if (need == 0 || field.length < int(need)) Malformed();
        // Field offsets are record offsets: a place of 28 with a data offset of 20 gives rowOffset
        // 8, and a 4-byte field there needs a row of at least 12 bytes.
        field.rowOffset = place - dataOffset;
        if (field.rowOffset < 0 || field.rowOffset + field.length > table.rowLength) Malformed();
      }
      table.fields.push_back(std::move(field));
    }
    // Key columns: every key field that has data, and every component of a compound key.
    std::vector<bool> column(table.fields.size(), false);
    for (size_t f = 0; f < table.fields.size(); ++f) {
      const FieldDef& field = table.fields[f];
      if (!field.IsKey()) continue;
      if (field.type == 'k') {
        for (int32_t c : field.components) column[size_t(c)] = true;
      } else {
        column[f] = true;
      }
    }
    // A key column is named after its field: the name must be the field's own, not a repeat.
    std::unordered_map<std::string, size_t> firstOfName;
    // emplace keeps the first position for each name. A later field with a repeated name therefore
    // maps to the earlier one, and it fails below if it owns a column. Because f rises,
    // columnFields ends up ascending.
    for (size_t f = 0; f < table.fields.size(); ++f) firstOfName.emplace(table.fields[f].name, f);
    for (size_t f = 0; f < column.size(); ++f) {
      if (!column[f]) continue;
      const std::string& name = table.fields[f].name;
      if (!IsStorableName(name) || firstOfName[name] != f) Malformed();
      table.columnFields.push_back(int32_t(f));
    }
    for (const FieldDef& field : table.fields)  // an index is named after its key field
      if (field.IsKey() && !IsStorableName(field.name)) Malformed();
    dict->tables_.push_back(std::move(table));
  }
  return dict;
}

const TableDef* Dictionary::Table(int32_t recordType) const {
  // The subtraction is done in 64 bits so that extreme record types cannot overflow.
  const int64_t index = int64_t(recordType) - kFirstRecordType;
  if (index < 0 || index >= int64_t(tables_.size())) return nullptr;
  return &tables_[size_t(index)];
}

int32_t Dictionary::FindTable(const std::string& upperName) const {
  // The comparison is exact, so the caller must pass an upper-cased name.
  for (size_t i = 0; i < tables_.size(); ++i)
    if (tables_[i].name == upperName) return int32_t(i);
  return -1;
}

std::vector<int32_t> Dictionary::KeyFields(const TableDef& table, int32_t tableIndex,
                                           int32_t fieldNumber) const {
  // A field number of 2005 in table 2 gives position 5. The division test also rejects numbers
  // that belong to another table.
  const int32_t position = fieldNumber - tableIndex * 1000;
  if (fieldNumber < 0 || fieldNumber / 1000 != tableIndex || position < 0 ||
      position >= int32_t(table.fields.size()))
    Fail(KAVDB_BAD_KEY);
  const FieldDef& field = table.fields[size_t(position)];
  if (!field.IsKey()) Fail(KAVDB_BAD_KEY);
  // A compound key orders by its components' positions; a data key orders by its own position.
  if (field.type == 'k') return field.components;
  return {position};
}

void Dictionary::Version(int32_t out[4]) const {
  const auto* b = reinterpret_cast<const unsigned char*>(block_.data());
  for (int i = 0; i < 4; ++i) out[i] = GetI16(b + 2 * i);
}

int32_t DataBytes(const FieldDef& f) {
  // Only text and group fields take their full length; numbers take their type's width.
  return f.type == 'c' || f.type == 'g' ? f.length : int32_t(MinLength(f.type));
}

KeyValue FieldKey(const FieldDef& f, const unsigned char* row) {
  const unsigned char* p = row + f.rowOffset;
  switch (f.type) {
    case 'c': {
      // Text stops at the first zero byte, or takes the whole field when it has none.
      const void* end = std::memchr(p, 0, size_t(f.length));
      const size_t n = end ? size_t(static_cast<const unsigned char*>(end) - p) : size_t(f.length);
      return std::string(reinterpret_cast<const char*>(p), n);
    }
    case 'f': return double(GetF32(p));
    case 'F': return GetF64(p);
    // A group field keeps all its bytes, zeros included.
    case 'g': return std::string(reinterpret_cast<const char*>(p), size_t(f.length));
    default: return ReadNumber(f, row);
  }
}

size_t KeyTupleHash::operator()(const KeyTuple& key) const {
  // Seeding with the size gives tuples of different lengths different starting values. Each
  // element is then mixed in with the golden-ratio constant and shifts.
  size_t h = key.size();
  for (const KeyValue& v : key) {
    // std::hash<double> gives 0.0 and -0.0 the same value, as their equality needs.
    const size_t part = std::hash<KeyValue>()(v);
    h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

KeyTuple KeyOf(const TableDef& table, const std::vector<int32_t>& keyFields,
               const unsigned char* row) {
  KeyTuple key;
  key.reserve(keyFields.size());
  for (int32_t f : keyFields) key.push_back(FieldKey(table.fields[size_t(f)], row));
  return key;
}

void NormaliseRow(const TableDef& table, unsigned char* row) {
  for (const FieldDef& f : table.fields) {
    if (f.type != 'c' || f.length <= 1) continue;
    unsigned char* p = row + f.rowOffset;
    auto* end = static_cast<unsigned char*>(std::memchr(p, 0, size_t(f.length)));
    // A text with no zero byte loses its last byte: "ABCD" in a 4-byte field becomes "ABC"
    // followed by a zero, while "AB", zero, "X" becomes "AB" and two zeros.
    if (!end) end = p + f.length - 1;
    std::memset(end, 0, size_t(p + f.length - end));
  }
}

int64_t ReadNumber(const FieldDef& f, const unsigned char* row) {
  const unsigned char* p = row + f.rowOffset;
  switch (f.type) {
    // 's' and 'l' follow the unsigned flag. 'i' is always read as signed 32-bit and 'd' always as
    // unsigned 32-bit.
    case 's': return f.isUnsigned ? int64_t(GetU16(p)) : int64_t(GetI16(p));
    case 'i': return int32_t(GetU32(p));
    case 'l': return f.isUnsigned ? int64_t(GetU32(p)) : int64_t(int32_t(GetU32(p)));
    case 'd': return int64_t(GetU32(p));
    case 'c': return p[0];
    case 'f':
    // Floats are truncated toward zero through WholeNumber, so -2.5 reads as -2.
    case 'F': return WholeNumber(std::get<double>(FieldKey(f, row)));
    default: return 0;
  }
}

int64_t WholeNumber(double v) {
  // 2^63 is exact as a double; NaN fails both comparisons.
  constexpr double kLimit = 9223372036854775808.0;
  // The accepted range is [-2^63, 2^63); 1e19 and infinities fail.
  if (!(v >= -kLimit && v < kLimit)) Fail(KAVDB_DAMAGED);
  return int64_t(v);
}

void WriteNumber(const FieldDef& f, unsigned char* row, int64_t value) {
  unsigned char* p = row + f.rowOffset;
  switch (f.type) {
    // The value is cut to the field's width: 70000 in an 's' field stores 4464.
    case 's': PutU16(p, static_cast<uint16_t>(value)); break;
    case 'i':
    case 'l':
    case 'd': PutU32(p, static_cast<uint32_t>(value)); break;
    case 'c': p[0] = static_cast<unsigned char>(value); break;
    case 'f': PutF32(p, float(value)); break;
    case 'F': PutF64(p, double(value)); break;
    // Group and compound fields are left untouched.
    default: break;
  }
}

std::string ReadText(const FieldDef& f, const unsigned char* row) {
  // A non-text field is rendered as a decimal integer.
  if (f.type != 'c') return std::to_string(ReadNumber(f, row));
  return std::get<std::string>(FieldKey(f, row));
}

void WriteText(const FieldDef& f, unsigned char* row, const std::string& text) {
  if (f.type != 'c') return;
  unsigned char* p = row + f.rowOffset;
  std::memset(p, 0, size_t(f.length));
  // At most length - 1 bytes are copied, so a terminator always remains: "HELLO!" in a 5-byte
  // field stores "HELL". A 1-byte field takes a single byte and has no terminator.
  const size_t n =
      f.length > 1 ? std::min(text.size(), size_t(f.length - 1)) : std::min<size_t>(text.size(), 1);
  std::memcpy(p, text.data(), n);
}

int32_t FieldIndex(const TableDef& table, const std::string& upperName) {
  // Returns the first match, compared exactly, so the caller passes an upper-cased name.
  for (size_t i = 0; i < table.fields.size(); ++i)
    if (table.fields[i].name == upperName) return int32_t(i);
  return -1;
}

}  // namespace kavdb
