/*
 * Turns a parsed tablespace definition into the engine's dictionary block and reads such a block
 * back into a definition. The block starts with the version words and seven entry counts.
 * Fixed-size sections follow in count order: one file entry, one record entry per table, one field
 * entry per field, and one key entry per compound-key component. The table names and then the
 * field names come last, each ending in '\n'. Fields are numbered across all tables, so a record
 * entry holds the number of its table's first field. Every read goes through Reader, which checks
 * each access against the block and throws SchemaError with the byte offset.
 */
#include "DictionaryBlock.h"

#include <cstring>
#include <unordered_map>

#include "LittleEndian.h"

namespace kav {

namespace {

// Keeps only the low 16 bits, so a value outside the 16-bit range wraps instead of failing.
void Put16(std::string& out, int32_t v) { AppendU16(out, static_cast<uint16_t>(v)); }

class Reader {
 public:
  // Holds a reference, so the block must outlive the Reader.
  explicit Reader(const std::string& b) : b_(b) {}
  int16_t I16(size_t at) const {
    Need(at, 2);
    return GetI16(reinterpret_cast<const unsigned char*>(b_.data()) + at);
  }
  char Byte(size_t at) const {
    Need(at, 1);
    return b_[at];
  }
  // Compares n with the bytes left after at instead of computing at + n, which cannot overflow.
  // Example: a 10-byte block, at 8 and n 4 fail because 4 > 2.
  void Need(size_t at, size_t n) const {
    if (at > b_.size() || n > b_.size() - at) Fail(at, "the block ends early");
  }
  [[noreturn]] static void Fail(size_t at, const std::string& what) {
    throw SchemaError("dictionary", static_cast<int>(at), what);
  }

 private:
  const std::string& b_;
};

}  // namespace

std::string CompileDictionary(const TablespaceSchema& schema) {
  // Field-table index of each table's first field, and the key entries in table order.
  std::vector<int32_t> firstField;
  int32_t fieldCount = 0;
  for (const SchemaTable& t : schema.tables) {
    // Example: tables of 3 and 5 fields give firstField {0, 3} and fieldCount 8.
    firstField.push_back(fieldCount);
    fieldCount += static_cast<int32_t>(t.fields.size());
  }
  struct KeyEntry {
    int32_t compound, component;
  };
  std::vector<KeyEntry> keys;
  // Indexed by global field number; only the slots of compound fields are set, to their first key
  // entry.
  std::vector<int32_t> firstKey(fieldCount, 0);
  for (size_t ti = 0; ti < schema.tables.size(); ++ti) {
    const SchemaTable& t = schema.tables[ti];
    // Lookups ignore case, and for a repeated name emplace keeps the earliest field.
    std::unordered_map<std::string, int32_t> position;  // upper-case name -> first field of it
    for (size_t fi = 0; fi < t.fields.size(); ++fi)
      position.emplace(UpperAscii(t.fields[fi].name), static_cast<int32_t>(fi));
    for (size_t fi = 0; fi < t.fields.size(); ++fi) {
      const SchemaField& f = t.fields[fi];
      if (f.type != kTypeCompound) continue;
      int32_t self = firstField[ti] + static_cast<int32_t>(fi);
      firstKey[self] = static_cast<int32_t>(keys.size());
      for (const std::string& c : f.components) {
        const auto found = position.find(UpperAscii(c));
        keys.push_back({self, firstField[ti] + (found == position.end() ? -1 : found->second)});
      }
    }
  }

  std::string out;
  for (int32_t v : schema.version) Put16(out, v);  // the engine keeps these as the version row
  Put16(out, 1);                                   // file entries: the tablespace's data file
  Put16(out, static_cast<int32_t>(schema.tables.size()));
  Put16(out, fieldCount);
  Put16(out, 0);  // set entries
  Put16(out, 0);  // member entries
  Put16(out, 0);  // sort entries
  Put16(out, static_cast<int32_t>(keys.size()));

  // Truncating to one byte below the name width leaves at least one zero byte after the name.
  std::string file = schema.name.substr(0, kDictFileNameWidth - 1);
  file.resize(kDictFileEntrySize, '\0');
  file[kDictFileKindAt] = kDictDataFileKind;
  out += file;

  for (size_t ti = 0; ti < schema.tables.size(); ++ti) {
    const SchemaTable& t = schema.tables[ti];
    Put16(out, static_cast<int32_t>(ti));
    // Record length is the header plus the row. Example: a 20-byte row gives 24 with a data offset
    // of 4.
    Put16(out, kDictDataOffset + t.rowLength);
    Put16(out, kDictDataOffset);
    Put16(out, firstField[ti]);
    Put16(out, static_cast<int32_t>(t.fields.size()));
    Put16(out, 0);
  }
  for (size_t ti = 0; ti < schema.tables.size(); ++ti) {
    const SchemaTable& t = schema.tables[ti];
    for (size_t fi = 0; fi < t.fields.size(); ++fi) {
      const SchemaField& f = t.fields[fi];
      // A field entry holds kind, type, length, ten zero bytes, place, table and flags.
      out.push_back(f.keyKind);
      out.push_back(f.type);
      Put16(out, f.length);
      out.append(10, '\0');
      int32_t where = 0;
      if (f.type != kTypeCompound) where = kDictDataOffset + f.offset;
      // For a compound field the place word is the index of its first key entry, not a row offset.
      if (f.type == kTypeCompound) where = firstKey[firstField[ti] + static_cast<int32_t>(fi)];
      Put16(out, where);
      Put16(out, static_cast<int32_t>(ti));
      Put16(out, f.isUnsigned ? kDictUnsignedFlag : 0);
    }
  }
  for (const KeyEntry& k : keys) {
    Put16(out, k.compound);
    Put16(out, k.component);
    out.append(4, '\0');
  }
  // Tables first, then fields: the order in which ReadDictionary splits the names.
  for (const SchemaTable& t : schema.tables) out += t.name + '\n';
  for (const SchemaTable& t : schema.tables)
    for (const SchemaField& f : t.fields) out += f.name + '\n';
  return out;
}

TablespaceSchema ReadDictionary(const std::string& block) {
  Reader r(block);
  r.Need(0, kDictHeaderSize);
  int32_t counts[7];
  for (int i = 0; i < 7; ++i) {
    counts[i] = r.I16(kDictCountsAt + 2 * i);
    // Rejected because a negative count would wrap into a huge section size below.
    if (counts[i] < 0) Reader::Fail(kDictCountsAt + 2 * i, "a negative entry count");
  }
  size_t at[7];
  size_t pos = kDictHeaderSize;
  for (int i = 0; i < 7; ++i) {
    at[i] = pos;
    pos += static_cast<size_t>(counts[i]) * kDictEntrySizes[i];
  }
  // The whole fixed part must lie in the block before any entry is read. Only the names after it
  // may be cut short.
  r.Need(0, pos);
  const int32_t tables = counts[1], fields = counts[2], keys = counts[6];

  // Names: tables first, then fields; a name missing at the end of the block is empty.
  std::vector<std::string> names;
  size_t p = pos;
  for (int32_t i = 0; i < tables + fields; ++i) {
    size_t end = block.find('\n', p);
    if (end == std::string::npos) end = block.size();
    names.push_back(p < block.size() ? block.substr(p, end - p) : std::string());
    // Steps past the '\n', or stays at the end of the block, so later names come out empty.
    p = end < block.size() ? end + 1 : block.size();
  }

  TablespaceSchema s;
  s.file = "dictionary";
  for (int i = 0; i < 4; ++i) s.version[i] = r.I16(2 * static_cast<size_t>(i));
  for (int32_t ti = 0; ti < tables; ++ti) {
    size_t e = at[1] + static_cast<size_t>(ti) * kDictRecordEntrySize;
    int32_t recordLength = r.I16(e + kDictRecLength), dataOffset = r.I16(e + kDictRecDataOffset);
    int32_t first = r.I16(e + kDictRecFirstField);
    if (dataOffset < 0 || recordLength < dataOffset)
      Reader::Fail(e, "a record shorter than its data offset");
    // first may equal fields, which gives a table with no fields.
    if (first < 0 || first > fields)
      Reader::Fail(e + kDictRecFirstField, "a first-field index outside the field table");
    SchemaTable t;
    t.name = names[ti];
    t.rowLength = recordLength - dataOffset;
    for (int32_t fi = first; fi < fields; ++fi) {
      size_t fe = at[2] + static_cast<size_t>(fi) * kDictFieldEntrySize;
      // A table's fields are the run that starts at first and ends where the table word changes.
      // The field count in the record entry is not read.
      if (r.I16(fe + kDictFieldTable) != ti) break;
      SchemaField f;
      f.keyKind = r.Byte(fe + kDictFieldKind);
      f.type = r.Byte(fe + kDictFieldType);
      f.length = r.I16(fe + kDictFieldLength);
      f.isUnsigned = (static_cast<uint16_t>(r.I16(fe + kDictFieldFlags)) & kDictUnsignedFlag) != 0;
      f.name = names[tables + fi];
      int32_t where = r.I16(fe + kDictFieldPlace);
      if (f.type == kTypeCompound) {
        // Collects key entries while their compound word names this global field. A place outside
        // 0..keys-1 yields no components.
        for (int32_t k = where; k >= 0 && k < keys; ++k) {
          size_t ke = at[6] + static_cast<size_t>(k) * kDictKeyEntrySize;
          if (r.I16(ke + kDictKeyCompound) != fi) break;
          int32_t comp = r.I16(ke + kDictKeyComponent);
          if (comp < 0 || comp >= fields)
            Reader::Fail(ke + kDictKeyComponent, "a key component outside the field table");
          f.components.push_back(names[tables + comp]);
        }
      } else {
        // Makes the offset relative to the row again. Example: place 10 with data offset 4 gives
        // offset 6.
        f.offset = where - dataOffset;
        if (f.length < 0 || f.offset < 0 || f.offset + f.length > t.rowLength)
          Reader::Fail(fe + kDictFieldPlace, "field " + f.name + " lies outside its record");
      }
      t.fields.push_back(f);
    }
    s.tables.push_back(t);
  }
  return s;
}

}  // namespace kav
