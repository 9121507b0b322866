/*
 * Reads a module's version facts from the ".kavversion" section of its ELF file: a 42-byte
 * little-endian header, then zero-terminated key and value texts. Load checks the header and
 * parses every pair before assigning any field, so a missing section, a bad header or an
 * unterminated text leaves everything as Reset set it, apart from the path. Reset seeds the ten
 * standard keys with empty values, and only keys in that set receive table values, converted from
 * UTF-8 to code page 1250.
 */
#include "KavVersionControl.h"

#include <map>

#include "Cp1250.h"
#include "KavElfSection.h"

namespace {

constexpr const char* kSection = ".kavversion";
constexpr char kMagic[] = "KAVV";
constexpr uint16_t kFormat = 1;
constexpr size_t kHeaderSize = 42;  // magic, format, two versions, four u32, language, code page

const char* const kStandardKeys[] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments",
};

// Reads width bytes at at, least significant first, so bytes 0x34 0x12 give 0x1234. The header
// reads stay inside the table because Load checks its size first.
uint32_t Le(const std::string& b, size_t at, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i)
    v |= uint32_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

KavVersionNumber VersionAt(const std::string& b, size_t at) {
  KavVersionNumber v;
  v.Major = static_cast<uint16_t>(Le(b, at, 2));
  v.Minor = static_cast<uint16_t>(Le(b, at + 2, 2));
  v.Release = static_cast<uint16_t>(Le(b, at + 4, 2));
  v.Build = static_cast<uint16_t>(Le(b, at + 6, 2));
  return v;
}

// The table's texts, key to value (UTF-8); false when a text runs past the table's end.
bool ParsePairs(const std::string& table, std::map<std::string, std::string>& pairs) {
  // Pairs start right after the header, each as key, zero, value, zero. For "A\0B\0\0" after the
  // header, the map holds A to B, and the empty key at the last zero ends the walk with true.
  size_t at = kHeaderSize;
  for (;;) {
    const size_t keyEnd = table.find('\0', at);
    if (keyEnd == std::string::npos) return false;
    if (keyEnd == at) return true;  // the empty key ends the table
    const size_t valueEnd = table.find('\0', keyEnd + 1);
    if (valueEnd == std::string::npos) return false;
    // emplace keeps the first value when a key repeats.
    pairs.emplace(table.substr(at, keyEnd - at), table.substr(keyEnd + 1, valueEnd - keyEnd - 1));
    at = valueEnd + 1;
  }
}

// The names the system gives its languages; others are left unnamed.
std::string LanguageName(uint16_t id) {
  switch (id) {
    case 0x040E: return "Hungarian";
    case 0x0409: return "English (United States)";
    case 0x0407: return "German (Germany)";
    default: return {};
  }
}

}  // namespace

KavVersionControl::KavVersionControl(KavModuleHandle module) {
  Reset();
  LoadModule(module);
}

void KavVersionControl::LoadModule(KavModuleHandle module) { Load(GetModulePath(module)); }

// Starting with Reset drops the values and any added keys of an earlier load. path_ is kept even
// when reading or checking fails.
void KavVersionControl::Load(const std::string& path) {
  Reset();
  path_ = path;
  std::string table;
  if (!kav::ReadElfSection(path, kSection, table)) return;
  // Header offsets: magic 0 to 3, format 4 to 5, file version 6 to 13, product version 14 to 21,
  // four u32 fields at 22 to 37, language at 38 and code page at 40.
  if (table.size() < kHeaderSize || table.compare(0, 4, kMagic) != 0 || Le(table, 4, 2) != kFormat)
    return;
  std::map<std::string, std::string> pairs;
  if (!ParsePairs(table, pairs)) return;

  fileVersion_ = VersionAt(table, 6);
  productVersion_ = VersionAt(table, 14);
  fileFlags_ = Le(table, 22, 4);
  fileOS_ = Le(table, 26, 4);
  fileType_ = Le(table, 30, 4);
  fileSubtype_ = Le(table, 34, 4);
  languageId_ = static_cast<uint16_t>(Le(table, 38, 2));
  codePage_ = static_cast<uint16_t>(Le(table, 40, 2));
  languageName_ = LanguageName(languageId_);
  // Only the keys held are read; a key the table lacks stays empty.
  for (auto& [key, value] : keys_) {
    auto it = pairs.find(key);
    if (it != pairs.end()) value = kav::Utf8ToCp1250(it->second);
  }
}

void KavVersionControl::Reset() {
  Clear();
  for (const char* key : kStandardKeys) keys_.Insert(key, std::string());
}

// Unlike Reset, this also empties the key set, so GetValue gives empty texts for every key until
// Reset or AddKey.
void KavVersionControl::Clear() {
  languageName_.clear();
  keys_.clear();
  productVersion_.Clear();
  fileVersion_.Clear();
  fileFlags_ = fileOS_ = fileType_ = fileSubtype_ = 0;
  languageId_ = codePage_ = 0;
}

void KavVersionControl::AddKey(const std::string& key) { keys_.Insert(key, std::string()); }

// A key not held and a held key that the table lacked both give an empty text.
std::string KavVersionControl::GetValue(const std::string& key) const {
  auto it = keys_.find(key);
  return it == keys_.end() ? std::string() : it->second;
}
