// Little-endian numbers as the engine and its admin tool lay them out in dictionary blocks,
// connection blocks and record images, whatever the machine's order. Pure functions.
#pragma once
#include <bit>
#include <cstdint>
#include <string>

namespace kavdb {

inline uint16_t GetU16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t GetI16(const unsigned char* p) { return static_cast<int16_t>(GetU16(p)); }
inline uint32_t GetU32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetU64(const unsigned char* p) {
  return GetU32(p) | (uint64_t(GetU32(p + 4)) << 32);
}
inline float GetF32(const unsigned char* p) { return std::bit_cast<float>(GetU32(p)); }
inline double GetF64(const unsigned char* p) { return std::bit_cast<double>(GetU64(p)); }

inline void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutU64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutF32(unsigned char* p, float v) { PutU32(p, std::bit_cast<uint32_t>(v)); }
inline void PutF64(unsigned char* p, double v) { PutU64(p, std::bit_cast<uint64_t>(v)); }
// Appends a 16-bit number to a block being written.
inline void AppendU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace kavdb
