/*
 * Reads and writes text values of one registry key. The constructor builds the key's full path
 * once from the part below HKEY_LOCAL_MACHINE, and each call opens its own registry object.
 */
#include "RegParamStore.h"

#include "Registry.h"
#include "SrvConfCodes.h"

namespace {
constexpr char kRoot[] = "HKEY_LOCAL_MACHINE\\";
constexpr char kDefaultKey[] = "kavsrv";
}  // namespace

RegParamStore::RegParamStore(const std::string& keyPath) {
  std::string path = keyPath.empty() ? kDefaultKey : keyPath;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  // Example: "SOFTWARE\KAVSRV\" gives key_ "HKEY_LOCAL_MACHINE\SOFTWARE\KAVSRV".
  key_ = kRoot + path;
}

int32_t RegParamStore::Read(const std::string& name, std::string& value) {
  value.clear();
  kav::Registry reg;
  kav::RegValue raw;
  if (reg.QueryValue(key_, name, raw) != kav::kRegOk) return kStoreRegError;
  if (raw.data.size() > kValueBufferSize) return kStoreRegError;
  // The text ends at the first zero byte; data without one is taken whole.
  std::string text = raw.data.substr(0, raw.data.find('\0'));
  // Without a terminating zero the text would not fit the buffer either.
  if (text.size() >= kValueBufferSize) return kStoreRegError;
  // A value holding only a zero byte, or nothing, reads as missing rather than as an empty text.
  if (text.empty()) return kStoreMissing;
  value = std::move(text);
  return kStoreOk;
}

int32_t RegParamStore::Write(const std::string& name, const std::string& value) {
  kav::Registry reg;
  return reg.SetValue(key_, name, kav::RegValue::Text(value)) == kav::kRegOk ? kStoreOk
                                                                             : kStoreRegError;
}
