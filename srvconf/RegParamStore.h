// The server's parameters in the registry: REG_SZ values of one key under HKEY_LOCAL_MACHINE
// ("SOFTWARE\KAVSRV\" for the server, "SOFTWARE\KADBSERVICES\<database>" per database). Each call
// opens the registry file anew. Results are the store codes of SrvConfCodes.h.
#pragma once
#include <cstdint>
#include <string>

class RegParamStore {
 public:
  // The longest value read, in bytes with its terminating zero.
  static constexpr size_t kValueBufferSize = 10000;

  // keyPath below HKEY_LOCAL_MACHINE; a trailing backslash is ignored; empty means "kavsrv".
  explicit RegParamStore(const std::string& keyPath);

  // The text of the value. kStoreRegError when the key or value cannot be read or the value does
  // not fit kValueBufferSize; kStoreMissing for an empty value. value is empty on failure.
  int32_t Read(const std::string& name, std::string& value);
  // Writes value as REG_SZ, creating the key when missing; kStoreRegError on any failure.
  int32_t Write(const std::string& name, const std::string& value);

 private:
  std::string key_;  // full path, "HKEY_LOCAL_MACHINE\..."
};
