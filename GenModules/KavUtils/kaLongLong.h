// kaLongLong: an unsigned 64-bit integer of two 32-bit halves for file and disk sizes. Every
// operation that would leave 0 .. 2^64 - 1, or a conversion that cannot hold the value, raises
// code 12 ("Az érték nem megengedett!") instead of wrapping. A plain value; copies are deep.
#pragma once
#include <cstdint>

class kaLongLong {
 public:
  kaLongLong() = default;
  kaLongLong(uint32_t low, uint32_t high) : low_(low), high_(high) {}
  kaLongLong(uint32_t value) : low_(value) {}  // NOLINT: sizes convert freely
  // A negative value raises 12 (arguments 0 and the value).
  kaLongLong(int32_t value);  // NOLINT
  // The whole 64-bit value; for callers that hold a size in one word.
  static kaLongLong FromU64(uint64_t value) {
    return kaLongLong(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
  }

  uint32_t Low() const { return low_; }
  uint32_t High() const { return high_; }
  uint64_t ToU64() const { return (static_cast<uint64_t>(high_) << 32) | low_; }

  // Each raises 12 on overflow past 2^64 - 1 or below 0. A failure at the carry or borrow
  // leaves the high half already changed; one found before that leaves the value unchanged.
  kaLongLong& operator+=(const kaLongLong& other);
  kaLongLong& operator-=(const kaLongLong& other);
  kaLongLong& operator+=(uint32_t value);
  kaLongLong& operator-=(uint32_t value);
  kaLongLong& operator+=(int32_t value);  // a negative value subtracts its magnitude
  kaLongLong& operator-=(int32_t value);  // a negative value adds its magnitude

  // The low half; 12 (argument: the high half) when the high half is not 0.
  uint32_t ToULong() const;
  // The value when it fits 0 .. 2147483647; 12 (arguments: high, low) otherwise.
  int32_t ToLong() const;

  friend bool operator==(const kaLongLong& a, const kaLongLong& b) {
    return a.high_ == b.high_ && a.low_ == b.low_;
  }
  friend bool operator<(const kaLongLong& a, const kaLongLong& b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend bool operator!=(const kaLongLong& a, const kaLongLong& b) { return !(a == b); }
  friend bool operator>(const kaLongLong& a, const kaLongLong& b) { return b < a; }
  friend bool operator<=(const kaLongLong& a, const kaLongLong& b) { return !(b < a); }
  friend bool operator>=(const kaLongLong& a, const kaLongLong& b) { return !(a < b); }

 private:
  // Invariant: the value is high_ * 2^32 + low_; the two limit words never change.
  uint32_t low_ = 0;
  uint32_t high_ = 0;
  uint32_t halfMin_ = 0;
  uint32_t halfMax_ = UINT32_MAX;
};

// Binary forms: a copy of the left operand with the in-place operation applied.
inline kaLongLong operator+(kaLongLong a, const kaLongLong& b) { return a += b; }
inline kaLongLong operator-(kaLongLong a, const kaLongLong& b) { return a -= b; }
inline kaLongLong operator+(kaLongLong a, uint32_t b) { return a += b; }
inline kaLongLong operator-(kaLongLong a, uint32_t b) { return a -= b; }
inline kaLongLong operator+(kaLongLong a, int32_t b) { return a += b; }
inline kaLongLong operator-(kaLongLong a, int32_t b) { return a -= b; }

// Comparisons with a 32-bit unsigned value on either side; a value with a high half is greater.
inline bool operator==(const kaLongLong& a, uint32_t b) { return a == kaLongLong(b); }
inline bool operator!=(const kaLongLong& a, uint32_t b) { return a != kaLongLong(b); }
inline bool operator<(const kaLongLong& a, uint32_t b) { return a < kaLongLong(b); }
inline bool operator>(const kaLongLong& a, uint32_t b) { return a > kaLongLong(b); }
inline bool operator<=(const kaLongLong& a, uint32_t b) { return a <= kaLongLong(b); }
inline bool operator>=(const kaLongLong& a, uint32_t b) { return a >= kaLongLong(b); }
inline bool operator==(uint32_t a, const kaLongLong& b) { return kaLongLong(a) == b; }
inline bool operator!=(uint32_t a, const kaLongLong& b) { return kaLongLong(a) != b; }
inline bool operator<(uint32_t a, const kaLongLong& b) { return kaLongLong(a) < b; }
inline bool operator>(uint32_t a, const kaLongLong& b) { return kaLongLong(a) > b; }
inline bool operator<=(uint32_t a, const kaLongLong& b) { return kaLongLong(a) <= b; }
inline bool operator>=(uint32_t a, const kaLongLong& b) { return kaLongLong(a) >= b; }
