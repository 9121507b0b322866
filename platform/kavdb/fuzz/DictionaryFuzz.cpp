// The engine's reading of a dictionary block (from a description file or a stored service): a
// block it accepts must describe rows whose fields and keys can be read from a row image.
#include <cstdint>
#include <vector>

#include "Dictionary.h"
#include "Status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::shared_ptr<const kavdb::Dictionary> dict;
  try {
    dict = kavdb::Dictionary::Parse(data, size);
  } catch (const kavdb::DbFailure&) {
    return 0;
  }
  int32_t version[4];
  dict->Version(version);
  for (size_t t = 0; t < dict->TableCount(); ++t) {
    const kavdb::TableDef& table = *dict->Table(int32_t(kavdb::kFirstRecordType + t));
    // A row filled from the input, so numbers and texts take many values.
    std::vector<unsigned char> row(size_t(table.rowLength));
    for (size_t i = 0; i < row.size(); ++i) row[i] = data[i % size];
    kavdb::NormaliseRow(table, row.data());
    for (size_t f = 0; f < table.fields.size(); ++f) {
      try {
        const std::vector<int32_t> key = dict->KeyFields(table, int32_t(t), int32_t(f));
        kavdb::KeyOf(table, key, row.data());
      } catch (const kavdb::DbFailure&) {}
      if (!table.fields[f].IsData()) continue;
      try {
        kavdb::ReadText(table.fields[f], row.data());
      } catch (const kavdb::DbFailure&) {}
    }
  }
  return 0;
}
