// The registry file's contents in memory and their text form (REGEDIT4 export format). No file
// access here: Registry reads and writes the file and hands the text to these functions.
// Names and data are code page 1250 in memory and UTF-8 in the text. Pure functions, any thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Registry.h"

namespace kav {

// A key path split at the backslashes: the canonical root name ("HKEY_LOCAL_MACHINE"), then the
// names below it as written. Never empty once parsed.
using RegPath = std::vector<std::string>;

struct RegEntry {
  std::string name;  // empty: the key's default value
  RegValue value;
};

struct RegKey {
  RegPath path;
  std::vector<RegEntry> values;  // in the order they were written

  RegEntry* FindValue(std::string_view name);
};

// Invariant: no two keys have paths equal without case, and every key below a root has every
// key between it and its root (a root itself needs no section: roots always exist).
struct RegTree {
  std::vector<RegKey> keys;  // in file order

  RegKey* Find(const RegPath& path);
  bool Exists(const RegPath& path);
  // The key, created with every missing key above it.
  RegKey& Ensure(const RegPath& path);
  // Removes the key and everything below it; false when it was not there.
  bool Erase(const RegPath& path);
  // Names of the direct subkeys, in tree order.
  std::vector<std::string> SubKeys(const RegPath& path) const;
};

// Equal when equal after folding A-Z to a-z; other bytes compare as they are.
bool RegNameEq(std::string_view a, std::string_view b);

// Splits a key path from the API (code page 1250) into kRegOk and path, or kRegBadParam when it is
// empty, has an empty name, an unknown root, or a name with a character the file cannot hold
// ('[', ']', CR, LF, NUL).
int32_t ParseRegPath(std::string_view key, RegPath& out);

// Whether a value name can stand in the file (no CR, LF or NUL).
bool IsValidValueName(std::string_view name);

// Parses the file text into tree. On a fault returns false and sets error to
// "<fileName>:<line>: <what is wrong>". Empty text is an empty registry.
bool ParseRegText(std::string_view text, const std::string& fileName, RegTree& tree,
                  std::string& error);

// The file text: keys sorted by path (a parent before its children, names compared without
// case), values in their order, long hex data wrapped as Windows does.
std::string FormatRegText(const RegTree& tree);

}  // namespace kav
