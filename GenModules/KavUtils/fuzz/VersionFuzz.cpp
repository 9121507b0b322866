// The version section of a program or library file: any file is read or left empty, never more.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KavVersionControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* dir = std::getenv("KAV_TEST_TMP");
    std::string p =
        std::string(dir && *dir ? dir : "/tmp") + "/version-fuzz." + std::to_string(getpid());
    return p;
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  KavVersionControl version(nullptr);
  version.Load(path);
  version.GetFileVersion();
  std::remove(path.c_str());
  return 0;
}
