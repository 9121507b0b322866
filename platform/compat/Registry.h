// The registry in place of the Windows one: a text file in the REGEDIT4 export format, so
// settings carry over from a Windows machine. Path: $KAV_REGISTRY, else ~/.config/kav/registry.reg.
// Every call reads the file afresh (cheap, and another process may have written it); every write
// takes an exclusive lock on "<path>.lock", reads, changes, writes "<path>.tmp.<pid>", flushes it
// to disk and renames it over the file. A missing file is an empty registry. A damaged file, or
// one larger than kRegMaxFileBytes, makes every call fail with kRegBadDb and is never overwritten.
// Key paths start with the root ("HKEY_LOCAL_MACHINE\\software\\kadbclients\\VIMORKA"); key and
// value names compare without case and keep the case they were written with. Names and text data
// are code page 1250 here and UTF-8 in the file. A key name cannot hold '[', ']', CR, LF or a zero
// byte, a value name no CR, LF or zero byte (kRegBadParam). Roots: HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG; they always exist. Every
// call returns kRegOk or one of the codes below and sets LastError. Thread-compatible: one object
// per thread; any number of objects and processes may share a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

struct RegTree;

// Status codes, as the Windows registry calls return them.
constexpr int32_t kRegOk = 0;
constexpr int32_t kRegNotFound = 2;     // no such key or value
constexpr int32_t kRegBadParam = 87;    // an empty or malformed key path or name
constexpr int32_t kRegBadDb = 1009;     // the file is damaged; LastError names file and line
constexpr int32_t kRegIoFailed = 1016;  // the file could not be read, locked or written

// The largest registry file read: a settings file is a few kilobytes; anything larger (a device
// that never ends, a file that is no registry) is refused as damaged before it fills the memory.
constexpr size_t kRegMaxFileBytes = 16u << 20;

// Value types, as the Windows registry numbers them.
constexpr uint32_t kRegTypeNone = 0;
constexpr uint32_t kRegTypeSz = 1;  // text; data holds the bytes and the terminating zero
constexpr uint32_t kRegTypeExpandSz = 2;
constexpr uint32_t kRegTypeBinary = 3;
constexpr uint32_t kRegTypeDword = 4;  // data holds 4 bytes, little-endian
constexpr uint32_t kRegTypeMultiSz = 7;

struct RegValue {
  uint32_t type = kRegTypeNone;
  std::string data;  // the raw bytes as a Windows query would return them

  static RegValue Text(std::string_view cp1250);  // kRegTypeSz with the terminating zero
  static RegValue Dword(uint32_t v);
  // The text of a kRegTypeSz/kRegTypeExpandSz value, up to its first zero.
  std::string AsText() const;
};

class Registry {
 public:
  // The file at path; nothing is read until the first call.
  explicit Registry(std::string path = DefaultPath());

  // $KAV_REGISTRY, else ~/.config/kav/registry.reg.
  static std::string DefaultPath();
  const std::string& Path() const { return path_; }

  // False also when the path is malformed or the file cannot be read (LastError says which).
  bool KeyExists(std::string_view key);
  // Creates the key and every missing key above it; an existing key is left as it is.
  int32_t CreateKey(std::string_view key);
  // kRegNotFound when the key or the value is missing.
  int32_t QueryValue(std::string_view key, std::string_view name, RegValue& out);
  // Creates the key when missing. An empty name is the key's default value.
  int32_t SetValue(std::string_view key, std::string_view name, const RegValue& value);
  // Names of the direct subkeys, in the order they stand in the file (a write sorts the keys by
  // name without case); kRegNotFound when the key is missing.
  int32_t EnumSubKeys(std::string_view key, std::vector<std::string>& out);
  // Names of the key's values in the order they were written.
  int32_t EnumValues(std::string_view key, std::vector<std::string>& out);
  // Deletes the key with everything below it; a root cannot be deleted (kRegBadParam).
  int32_t DeleteKey(std::string_view key);
  int32_t DeleteValue(std::string_view key, std::string_view name);

  // The reason of the last failure ("<file>:<line>: ..." for a damaged file); empty after success.
  const std::string& LastError() const { return lastError_; }

 private:
  int32_t Load(RegTree& tree);
  int32_t Save(const RegTree& tree);
  int32_t Modify(const std::function<int32_t(RegTree&, bool&)>& change);
  int32_t CheckPath(std::string_view key, std::vector<std::string>& path);
  int32_t ReadKey(std::string_view key, std::vector<std::string>& path, RegTree& tree);
  int32_t KeyNotFound(std::string_view key);
  int32_t ValueNotFound(std::string_view key, std::string_view name);

  std::string path_;
  std::string lastError_;
};

}  // namespace kav
