// The server's kavsrv.xml: any file is read or refused, and a write that succeeds leaves a file
// that reads back with the value written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SrvConfCodes.h"
#include "XmlParamStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const char* base = std::getenv("KAV_TEST_TMP");
    std::string d = std::string(base && *base ? base : "/tmp") + "/kavsrv-fuzz." +
                    std::to_string(getpid()) + "/";
    std::filesystem::create_directories(d);
    return d;
  }();
  std::ofstream(dir + "kavsrv.xml", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    XmlParamStore store(dir, "kavsrv");
    if (store.Load() != kStoreOk) return 0;
    std::string value;
    store.ReadAttr("port", value);
    std::vector<std::string> names;
    store.ListServices(names);
    if (store.WriteAttr("port", "7\"1&") != kStoreOk) return 0;
  }
  XmlParamStore again(dir, "kavsrv");
  std::string value;
  if (again.Load() != kStoreOk || again.ReadAttr("port", value) != kStoreOk || value != "7\"1&")
    std::abort();
  return 0;
}
