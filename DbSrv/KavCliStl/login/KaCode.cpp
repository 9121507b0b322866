/*
 * Scrambles bytes by rotating each one by the key digit at its position, with the key repeating
 * along the buffer. SetKey keeps a zero-filled copy of the key, which Count reads. Encode rotates
 * right and Decode rotates left by the same counts, so each undoes the other. SecurityCode takes
 * its key from the registry when it holds 1 to 32 decimal digits, else the default.
 */
#include "KaCode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "DbDescError.h"
#include "Registry.h"

namespace {

constexpr int32_t kNoMemory = kDbLibOutOfMemory;

uint8_t RotateLeft(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }
uint8_t RotateRight(uint8_t b, int n) { return static_cast<uint8_t>((b >> n) | (b << (8 - n))); }

}  // namespace

Code::Code(int16_t keyLength, const char* key) { SetKey(keyLength, key); }

Code::~Code() = default;

int32_t Code::SetKey(int16_t length, const char* key) {
  key_.reset();
  keyLength_ = 0;
  int32_t n = std::max<int32_t>(length, 0);
  // The allocation is zero-filled, so a shorter key leaves zero characters (count 0) and always
  // ends in its terminator. A negative length gives an empty key.
  key_.reset(new (std::nothrow) char[static_cast<size_t>(n) + 1]());
  if (key_ == nullptr) return kNoMemory;
  if (key != nullptr) std::strncpy(key_.get(), key, static_cast<size_t>(n));
  keyLength_ = n;
  return 0;
}

// Rotations by 8 or more bits come round again, so only the count modulo 8 matters.
int Code::Count(int32_t i) const {
  int16_t count = static_cast<int16_t>(static_cast<signed char>(key_[i % keyLength_]) - '0');
  // Example: key "3" makes Encode turn 0x81 into 0x30 and Decode turn it back. Digit 8 gives 0 and
  // leaves the byte.
  return count <= 0 ? 0 : count % 8;
}

void Code::Decode(int32_t n, char* buffer) const {
  if (key_ == nullptr || keyLength_ <= 0 || buffer == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    int c = Count(i);
    if (c > 0) buffer[i] = static_cast<char>(RotateLeft(static_cast<uint8_t>(buffer[i]), c));
  }
}

void Code::Encode(int32_t n, unsigned char* buffer) const {
  if (key_ == nullptr || keyLength_ <= 0 || buffer == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    int c = Count(i);
    if (c > 0) buffer[i] = RotateRight(buffer[i], c);
  }
}

std::string SecurityCode::ConfiguredKey() {
  kav::Registry registry;
  kav::RegValue value;
  if (registry.QueryValue(kSecurityKeyRegistryKey, kSecurityKeyValueName, value) == kav::kRegOk &&
      (value.type == kav::kRegTypeSz || value.type == kav::kRegTypeExpandSz)) {
    std::string key = value.AsText();
    // The 32-digit limit keeps the size within SetKey's int16_t.
    bool digits = !key.empty() && key.size() <= 32 &&
                  std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) return key;
  }
  return kDefaultSecurityKey;
}

SecurityCode::SecurityCode() : Code(0, nullptr) {
  std::string key = ConfiguredKey();
  SetKey(static_cast<int16_t>(key.size()), key.c_str());
}
