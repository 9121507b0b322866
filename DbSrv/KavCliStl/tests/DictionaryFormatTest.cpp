// The dictionary and record image formats as the schema compiler writes them and as the client
// reads them: the two sides are written apart, so each is checked against the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "DbDesc.h"
#include "DbDescError.h"
#include "DbText.h"
#include "DictionaryBlock.h"
#include "RecordImage.h"
#include "SchemaCompiler.h"

namespace {

// Holds the compiled block next to the description loaded from it; block comes first, so it is
// built before the constructor body loads it.
struct Loaded {
  std::string block;
  DbDescription desc;

  explicit Loaded(const kav::TablespaceSchema& schema) : block(kav::CompileDictionary(schema)) {
    // The description gets its name and id from the schema.
    desc.LoadDictionary(block.data(), static_cast<int>(block.size()), schema.name, schema.id);
  }
};

TEST(DictionaryFormat, EveryShippedTablespaceReadsBackFieldByField) {
  // The schema directory is found through KAV_SOURCE_DIR, and the test fails when it is not set.
  const char* source = std::getenv("KAV_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const auto schemas = kav::LoadSchemaDir(std::string(source) + "/schema");
  ASSERT_FALSE(schemas.empty());
  for (const kav::TablespaceSchema& schema : schemas) {
    SCOPED_TRACE(schema.name);
    Loaded l(schema);
    EXPECT_STREQ(l.desc.GetName(), schema.name.c_str());
    EXPECT_EQ(l.desc.GetDbId(), schema.id);
    for (size_t ti = 0; ti < schema.tables.size(); ++ti) {
      const kav::SchemaTable& table = schema.tables[ti];
      SCOPED_TRACE(table.name);
      // Record types are kRecTypeBase plus the table's position in the schema.
      const int recType = kRecTypeBase + static_cast<int>(ti);
      ASSERT_EQ(l.desc.GetRecType(table.name), recType);
      const RECORD_ENTRY_S rec = l.desc.GetRecEntry(recType);
      // The schema's row length is the record length less its leading data offset.
      EXPECT_EQ(rec.recordLength - rec.dataOffset, table.rowLength);
      std::vector<std::string> dataNames;
      for (size_t fi = 0; fi < table.fields.size(); ++fi) {
        const kav::SchemaField& field = table.fields[fi];
        SCOPED_TRACE(field.name);
        const int number = l.desc.GetFieldNumber(table.name, field.name);
        // Field numbers step by kFieldNumberStep for each table, plus the field's position in it.
        ASSERT_EQ(number, static_cast<int>(ti) * kFieldNumberStep + static_cast<int>(fi));
        const FIELD_ENTRY_S e = l.desc.GetFldEntry(number);
        EXPECT_EQ(e.type, field.type);
        EXPECT_EQ(e.keyKind, field.keyKind);
        EXPECT_EQ(e.IsUnsigned(), field.isUnsigned);
        EXPECT_EQ(e.tableIndex, static_cast<int>(ti));
        // Only fields with data carry a length and an offset, and the schema's offset counts from
        // the start of the data.
        if (field.HasData()) {
          dataNames.push_back(DbUpper(field.name));
          EXPECT_EQ(e.length, field.length);
          EXPECT_EQ(e.offset - rec.dataOffset, field.offset);
          EXPECT_EQ(DbDescription::FieldWidth(e), field.length);
        }
        if (field.type == kFldCompound) {
          std::vector<std::string> components, expected;
          l.desc.GetCompoundKeyFldNames(table.name, field.name, components);
          for (const std::string& c : field.components) expected.push_back(DbUpper(c));
          EXPECT_EQ(components, expected);
        }
      }
      std::vector<std::string> names;
      // Without the all flag the names are only the data fields, upper-cased and in schema order.
      l.desc.GetFieldNames(recType, names, false);
      EXPECT_EQ(names, dataNames);
    }
  }
}

// One table with a field of each type and signedness, a group and a compound unique key, so both
// codings meet every case.
const char kAllTypes[] = R"(tablespace PROBA 40
table minden
  field szoveg c 12 key
  field betu   c 1
  field ubetu  c 1 unsigned
  field rovid  s
  field urovid s unsigned
  field egesz  i
  field hosszu l unique
  field uhossz l unsigned
  field datum  d
  field tort   f
  field dupla  F
  group csoport
  key osszetett unique hosszu szoveg
)";

TEST(DictionaryFormat, RecordImagesAgreeWithTheCompilersValueCoding) {
  const kav::TablespaceSchema schema = kav::ParseSchema(kAllTypes, "proba.tsd");
  Loaded l(schema);
  const kav::SchemaTable& table = schema.tables[0];
  struct Case {
    const char* field;
    const char* text;
  } cases[] = {
      {"szoveg", "Győr-Moson"}, {"szoveg", ""},           {"betu", "Q"},
      {"betu", "0x7A"},         {"ubetu", "ff"},          {"rovid", "-32768"},
      {"rovid", "32767"},       {"urovid", "65535"},      {"egesz", "-2147483648"},
      {"hosszu", "-12"},        {"hosszu", "2147483647"}, {"uhossz", "4294967295"},
      {"datum", "20261214"},    {"datum", "4294967295"},  {"tort", "0.5"},
      {"tort", "-1.25"},        {"dupla", "0.1"},         {"dupla", "-123456.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.text);
    // Written by the compiler's side, read by the client.
    kav::RecordImage image(table);
    // The compiler's side writes the value, and the image is then loaded as the MINDEN row for the
    // client to read back as text.
    image.Set(c.field, c.text);
    ASSERT_TRUE(l.desc.SetRecBuffer(image.Bytes().data(), "MINDEN"));
    const std::string read = l.desc.GetFieldValue("minden", c.field);
    EXPECT_EQ(read, image.Get(c.field));

    // Written by the client, read by the compiler's side.
    ASSERT_TRUE(l.desc.ClearRecBuffer("MINDEN"));
    ASSERT_TRUE(l.desc.SetFieldValue(c.text, l.desc.GetFieldNumber("MINDEN", c.field)));
    void* bytes = nullptr;
    // The record bytes come back in an array that the caller frees with delete[]; only rowLength
    // bytes of it are read.
    ASSERT_TRUE(l.desc.GetRecBuffer(&bytes, "MINDEN"));
    kav::RecordImage back(table);
    back.Assign(std::string(static_cast<const char*>(bytes), table.rowLength));
    delete[] static_cast<uint8_t*>(bytes);
    // The client's bytes must match the compiler's byte for byte.
    EXPECT_EQ(back.Bytes(), image.Bytes());
  }
  // Both sides refuse a number the field cannot hold.
  for (const Case& c : std::initializer_list<Case>{{"rovid", "70000"},
                                                   {"urovid", "-1"},
                                                   {"hosszu", "4294967295"},
                                                   {"datum", "-1"},
                                                   {"tort", "1e39"}}) {
    // 70000 is over a short, -1 is under an unsigned, 4294967295 is over a signed long, -1 is
    // under a date and 1e39 is beyond a float; each side raises its own error type.
    SCOPED_TRACE(std::string(c.field) + "=" + c.text);
    kav::RecordImage image(table);
    EXPECT_THROW(image.Set(c.field, c.text), kav::RecordError);
    EXPECT_THROW(l.desc.SetFieldValue(c.text, l.desc.GetFieldNumber("MINDEN", c.field)),
                 DbDescError);
  }
}

}  // namespace
