// Description files (".dbd") from anywhere: any file is read into a description or refused with a
// code or the system's error, never more; a description read answers the lookups of its own
// tables and fields, and written out and read back it is the same dictionary.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DbDesc.h"
#include "KavExcept.h"
#include "KavFuzzDir.h"

namespace {

// The lookups a caller makes with the names the dictionary itself holds.
void LookUpEverything(const DbDescription& desc) {
  for (const std::string& table : desc.GetDbStruct().RecNames()) {
    std::vector<std::string> fields;
    desc.GetFieldNames(table, fields, true);
    try {
      desc.GetRowLength(table);
      desc.GetPrimaryIndex(table);
    } catch (const KavExceptBase&) {}
    for (const std::string& field : fields) {
      std::vector<std::string> components;
      try {
        desc.GetFldOffset(table, field);
      } catch (const KavExceptBase&) {}
      try {
        desc.GetCompoundKeyFldNames(table, field, components);
      } catch (const KavExceptBase&) {}
      desc.GetCompoundIndexName(table, components);
    }
  }
}

int Read(DbDescription& desc, const std::string& path, const char* name) {
  try {
    return desc.ReadDescriptionFile(path.c_str(), name, 20);
  } catch (const KavExceptBase& e) {
    return e.GetCode();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = kavtest::FuzzScratchDir("dbd-fuzz");
  const std::string input = dir + "input.dbd";
  kavtest::WriteFuzzInput(input, data, size);

  DbDescription desc;
  if (Read(desc, input, "copy") != 0) return 0;
  LookUpEverything(desc);
  if (desc.WriteDescriptionFile(dir.c_str()) != 0) return 0;
  DbDescription again;
  std::string first, second;
  if (Read(again, dir + "COPY.dbd", "copy") != 0 || !desc.GetDbStruct().Save(first) ||
      !again.GetDbStruct().Save(second) || first != second)
    std::abort();
  return 0;
}
