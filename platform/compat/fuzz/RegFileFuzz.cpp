// The registry file as it may come from anywhere: a text that parses must format into a text that
// parses into the same file again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "RegFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kav::RegTree tree;
  std::string error;
  if (!kav::ParseRegText(text, "fuzz.reg", tree, error)) return 0;
  const std::string written = kav::FormatRegText(tree);
  kav::RegTree again;
  if (!kav::ParseRegText(written, "fuzz.reg", again, error)) std::abort();
  if (kav::FormatRegText(again) != written) std::abort();
  return 0;
}
