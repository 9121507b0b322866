// The byte scrambler of the user table: `Code` rotates each byte by the digit at its position
// in a key of decimal digits (the key repeated); `SecurityCode` is the scrambler with the key that
// every program of the system shares. One object per thread; cheap to build.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The shared key when the setting is missing: the key the user tables were written with.
constexpr const char* kDefaultSecurityKey = "52814736";
// Where the shared key can be set: a text value of decimal digits.
constexpr const char* kSecurityKeyRegistryKey = "HKEY_LOCAL_MACHINE\\software\\kadbclients";
constexpr const char* kSecurityKeyValueName = "SecurityCode";

class Code {
 public:
  // A scrambler with the first `keyLength` characters of `key` (see SetKey).
  Code(int16_t keyLength, const char* key);
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
  virtual ~Code();

  // Replaces the key with at most `length` characters of `key` (fewer when it ends earlier; the
  // rest of the key is then zero, which leaves its bytes unchanged). Returns 0, or 10016 when the
  // key cannot be allocated (the key length is then 0).
  int32_t SetKey(int16_t length, const char* key);

  // Unscrambles n bytes in place: byte i is rotated left by (key[i mod length] - '0') bits; a count
  // of 0 or below leaves the byte as it is. Does nothing without a key.
  void Decode(int32_t n, char* buffer) const;
  // The inverse of Decode: the same counts, rotated right.
  void Encode(int32_t n, unsigned char* buffer) const;

 private:
  int Count(int32_t i) const;

  std::unique_ptr<char[]> key_;  // zero-terminated
  int32_t keyLength_ = 0;
};

class SecurityCode : public Code {
 public:
  // Keyed by the registry value "SecurityCode" of HKEY_LOCAL_MACHINE\software\kadbclients when
  // it is a text of decimal digits, else by kDefaultSecurityKey.
  SecurityCode();
  ~SecurityCode() override = default;

  // The key SecurityCode uses now (read from the registry on every call).
  static std::string ConfiguredKey();
};
