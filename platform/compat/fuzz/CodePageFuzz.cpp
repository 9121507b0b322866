// The code-page conversions at the edges: every byte survives cp1250 -> UTF-8 -> cp1250, what
// comes out as UTF-8 is valid UTF-8, and any bytes convert without fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Cp1250.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = kav::Cp1250ToUtf8(bytes);
  if (!kav::IsValidUtf8(utf8) || kav::Utf8ToCp1250(utf8) != bytes) std::abort();
  const std::string external = kav::ExternalToCp1250(bytes);
  if (kav::IsValidUtf8(bytes) && external != kav::Utf8ToCp1250(bytes)) std::abort();
  return 0;
}
