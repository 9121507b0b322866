// The client's reading of a dictionary block as the library hands it out: any bytes load into a
// description or raise the system's error, never more.
#include <cstdint>

#include "DbDesc.h"
#include "KavExcept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  DbDescription desc;
  try {
    desc.LoadDictionary(reinterpret_cast<const char*>(data), static_cast<int>(size), "FUZZ", 20);
  } catch (const KavExceptBase&) {}
  return 0;
}
