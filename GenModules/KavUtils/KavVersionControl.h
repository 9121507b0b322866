// The version information of a program or library file: the ten standard texts ("CompanyName",
// "FileVersion", ...) and the fixed numbers. A build embeds them with the CMake function
// kav_embed_version (cmake/KavVersion.cmake) as a table in the ELF section ".kavversion"; this
// class reads that table back. Texts are handed out as code page 1250. Not thread-safe.
//
// The table (little-endian; the generated source and Load must agree):
//   "KAVV", u16 format (1),
//   u16 file version Major, Minor, Release, Build; u16 product version likewise,
//   u32 file flags, file OS, file type, file subtype, u16 language id, u16 code page,
//   then pairs of zero-terminated UTF-8 texts, key and value, ended by an empty key.
#pragma once
#include <cstdint>
#include <string>

#include "KaMap.h"
#include "KavUtils.h"

// Four 16-bit parts; 0.0.0.0 when cleared.
struct KavVersionNumber {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;

  void Clear() { *this = KavVersionNumber(); }
  bool operator==(const KavVersionNumber&) const = default;
};

class KavVersionControl {
 public:
  // Reads the module's file (null: the running program); see Load.
  explicit KavVersionControl(KavModuleHandle module = nullptr);
  KavVersionControl(const KavVersionControl&) = default;
  KavVersionControl& operator=(const KavVersionControl&) = default;
  virtual ~KavVersionControl() = default;

  // Load of the module's file (GetModulePath).
  void LoadModule(KavModuleHandle module);
  // Reset, remembers the path, then fills the held keys and the numbers from the file's table.
  // A file that cannot be read, is not ELF, is damaged or has no table (or a damaged one) leaves
  // every key empty and the numbers 0. Never throws for a bad file.
  void Load(const std::string& path);
  // Clear, then the ten standard keys with empty values.
  void Reset();
  // No keys, language name empty, every number 0 (the path stays).
  void Clear();

  // Holds the key with an empty value; an existing key keeps its value.
  virtual void AddKey(const std::string& key);
  // The key's value; an empty text when the key is not held.
  virtual std::string GetValue(const std::string& key) const;

  // GetValue("FileVersion").
  std::string GetFileVersion() const { return GetValue("FileVersion"); }

  const KaMap<std::string, std::string>& GetKeys() const { return keys_; }
  const KavVersionNumber& GetProductVersionNumber() const { return productVersion_; }
  const KavVersionNumber& GetFileVersionNumber() const { return fileVersion_; }
  const std::string& GetPath() const { return path_; }
  const std::string& GetLanguageName() const { return languageName_; }
  uint32_t GetFileFlags() const { return fileFlags_; }
  uint32_t GetFileOS() const { return fileOS_; }
  uint32_t GetFileType() const { return fileType_; }
  uint32_t GetFileSubtype() const { return fileSubtype_; }
  uint16_t GetLanguageId() const { return languageId_; }
  uint16_t GetCodePage() const { return codePage_; }

 private:
  KaMap<std::string, std::string> keys_;
  KavVersionNumber productVersion_;
  KavVersionNumber fileVersion_;
  std::string path_;
  std::string languageName_;
  uint32_t fileFlags_ = 0;
  uint32_t fileOS_ = 0;
  uint32_t fileType_ = 0;
  uint32_t fileSubtype_ = 0;
  uint16_t languageId_ = 0;
  uint16_t codePage_ = 0;
};
