// The server's kavsrv.xml: any file is read or refused, and a write that succeeds leaves a file
// that reads back as the file before it with only the value written changed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KavFuzzDir.h"
#include "SrvConfCodes.h"
#include "XmlLayout.h"
#include "XmlParamStore.h"

namespace {

constexpr char kValue[] = "7\"1&";

// The file as the store reads it, with the value set on the element it writes to.
bool Expected(const std::string& path, TiXmlDocument& doc) {
  if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_LEGACY)) return false;
  TiXmlElement* root = doc.FirstChildElement("serverparams");
  TiXmlElement* kavsrv = root ? root->FirstChildElement("kavsrv") : nullptr;
  if (kavsrv == nullptr) return false;
  kavsrv->SetAttribute("port", kValue);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = kavtest::FuzzScratchDir("kavsrv-fuzz");
  const std::string path = dir + "kavsrv.xml";
  kavtest::WriteFuzzInput(path, data, size);
  TiXmlDocument expected;
  {
    XmlParamStore store(dir, "kavsrv");
    if (store.Load() != kStoreOk) return 0;
    std::string value;
    store.ReadAttr("port", value);
    std::vector<std::string> names;
    store.ListServices(names);
    if (!Expected(path, expected)) std::abort();
    if (store.WriteAttr("port", kValue) != kStoreOk) return 0;
  }
  XmlParamStore again(dir, "kavsrv");
  std::string value;
  if (again.Load() != kStoreOk || again.ReadAttr("port", value) != kStoreOk || value != kValue)
    std::abort();
  TiXmlDocument written;
  if (!written.LoadFile(path.c_str(), TIXML_ENCODING_LEGACY) || !SameXmlTree(written, expected))
    std::abort();
  return 0;
}
