// Tablespace definition files: a definition the compiler accepts compiles into a dictionary block
// that reads back; and any block is read or refused by the tool's dictionary reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "DictionaryBlock.h"
#include "SchemaCompiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    kav::ReadDictionary(text);
  } catch (const kav::SchemaError&) {}
  kav::TablespaceSchema schema;
  try {
    schema = kav::ParseSchema(text, "fuzz.tsd");
  } catch (const kav::SchemaError&) {
    return 0;
  }
  try {
    kav::ReadDictionary(kav::CompileDictionary(schema));
  } catch (const kav::SchemaError&) {
    std::abort();
  }
  return 0;
}
