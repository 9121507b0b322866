// Bytes as the client library lays them out: little-endian numbers inside record images and
// blocks, and a checked reader for the blocks the library hands back (dictionaries, lists of
// databases). Pure functions and a reader over memory the caller owns; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

inline uint16_t DbGetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t DbGetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t DbGetU64(const uint8_t* p) {
  return static_cast<uint64_t>(DbGetU32(p)) | (static_cast<uint64_t>(DbGetU32(p + 4)) << 32);
}
inline void DbPutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void DbPutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void DbPutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Appends a 16-bit number to a block being written.
inline void DbAppendU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// Reads a block front to back. Every read is checked against the block's end: one that passes
// it calls the owner's failure with the offset of the read, and the failure throws (the owner's
// error: a damaged dictionary, a damaged list). A null block reads as an empty one.
class DbBlockReader {
 public:
  using Failure = std::function<void(size_t at)>;
  DbBlockReader(const void* data, size_t size, Failure fail)
      : p_(static_cast<const uint8_t*>(data)), size_(data ? size : 0), fail_(std::move(fail)) {}

  size_t Left() const { return size_ - pos_; }
  size_t Pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  // The next n bytes, stepped over.
  const uint8_t* Take(size_t n) {
    if (n > Left()) Fail(pos_);
    const uint8_t* p = p_ + pos_;
    pos_ += n;
    return p;
  }
  uint8_t Byte() { return *Take(1); }
  int16_t I16() { return static_cast<int16_t>(DbGetU16(Take(2))); }
  uint32_t U32() { return DbGetU32(Take(4)); }
  void Copy(void* out, size_t n) { std::memcpy(out, Take(n), n); }
  // A zero-terminated text that ends within width bytes and within the block; steps over the
  // whole width, or over the text and its zero when width is SIZE_MAX.
  std::string Text(size_t width) {
    const size_t room = width < Left() ? width : Left();
    const char* start = reinterpret_cast<const char*>(p_ + pos_);
    const void* zero = std::memchr(start, 0, room);
    if (!zero) Fail(pos_);
    std::string text(start, static_cast<const char*>(zero));
    Take(width == SIZE_MAX ? text.size() + 1 : width);
    return text;
  }

 private:
  [[noreturn]] void Fail(size_t at) const {
    fail_(at);
    throw std::logic_error("a block reader's failure returned");
  }

  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  Failure fail_;
};
