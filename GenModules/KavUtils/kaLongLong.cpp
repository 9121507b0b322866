/*
 * Implements the checked arithmetic and narrowing of kaLongLong. Each overflow test compares
 * against the limit words halfMin_ and halfMax_ by subtraction, so the test itself cannot wrap,
 * and each failure goes through Raise with code 12. The signed forms pass to the unsigned ones by
 * sign. The whole-value forms settle the high halves before the carry or borrow of the low halves.
 */
#include "kaLongLong.h"

#include "KavExcept.h"

namespace {

constexpr int kNotAllowed = 12;  // "Az érték nem megengedett!"

// Every range failure of the file ends here: module "kaLongLong", the calling procedure and line,
// and the offending halves or values as arguments.
[[noreturn]] void Raise(const char* procedure, int line, const StringVector& args) {
  throw KavExceptBaseArg(kNotAllowed, KavErrPos("kaLongLong", procedure, line), args);
}

}  // namespace

kaLongLong::kaLongLong(int32_t value) {
  if (value < 0) Raise("kaLongLong::kaLongLong", __LINE__, StringVector() << 0u << value);
  // high_ keeps its default 0, so the value is just the low half.
  low_ = static_cast<uint32_t>(value);
}

kaLongLong& kaLongLong::operator+=(const kaLongLong& o) {
  // This is high_ + o.high_ > UINT32_MAX written so it cannot wrap. It is tested before anything
  // changes.
  if (halfMax_ - high_ < o.high_)
    Raise("kaLongLong::operator+=", __LINE__, StringVector() << high_ << o.high_);
  high_ += o.high_;
  if (halfMax_ - low_ >= o.low_) {
    low_ += o.low_;
    return *this;
  }
  if (high_ == halfMax_)
    Raise("kaLongLong::operator+=", __LINE__, StringVector() << high_ << o.high_);
  high_ += 1;
  // This is (low_ + o.low_) - 2^32 without overflow. For example, low_ 0xFFFFFFF0 plus 0x20 gives
  // 0x20 - 0xF - 1 = 0x10 with a carry of one.
  low_ = o.low_ - (halfMax_ - low_) - 1;
  return *this;
}

kaLongLong& kaLongLong::operator-=(const kaLongLong& o) {
  if (high_ - halfMin_ < o.high_)
    Raise("kaLongLong::operator-=", __LINE__, StringVector() << high_ << o.high_);
  high_ -= o.high_;
  if (low_ - halfMin_ >= o.low_) {
    low_ -= o.low_;
    return *this;
  }
  if (high_ == halfMin_)
    Raise("kaLongLong::operator-=", __LINE__, StringVector() << high_ << o.high_);
  high_ -= 1;
  // Unsigned arithmetic is modulo 2^32, so the intermediate wrap still yields low_ - o.low_ +
  // 2^32. For example, 5 - 7 gives 0xFFFFFFFE with a borrow of one.
  low_ = halfMax_ + (low_ - halfMin_) - o.low_ + 1;
  return *this;
}

kaLongLong& kaLongLong::operator+=(uint32_t a) {
  if (halfMax_ - low_ >= a) {
    low_ += a;
    return *this;
  }
  if (high_ == halfMax_) Raise("kaLongLong::operator+=", __LINE__, StringVector() << high_ << a);
  high_ += 1;
  low_ = a - (halfMax_ - low_) - 1;
  return *this;
}

kaLongLong& kaLongLong::operator-=(uint32_t a) {
  if (low_ - halfMin_ >= a) {
    low_ -= a;
    return *this;
  }
  if (high_ == halfMin_) Raise("kaLongLong::operator-=", __LINE__, StringVector() << high_ << a);
  high_ -= 1;
  low_ = halfMax_ + (low_ - halfMin_) - a + 1;
  return *this;
}

// The magnitude of a negative 32-bit value, INT32_MIN included.
static uint32_t Magnitude(int32_t v) { return static_cast<uint32_t>(-(static_cast<int64_t>(v))); }

kaLongLong& kaLongLong::operator+=(int32_t v) {
  return v < 0 ? *this -= Magnitude(v) : *this += static_cast<uint32_t>(v);
}

kaLongLong& kaLongLong::operator-=(int32_t v) {
  return v < 0 ? *this += Magnitude(v) : *this -= static_cast<uint32_t>(v);
}

uint32_t kaLongLong::ToULong() const {
  if (high_ != 0) Raise("kaLongLong::ToULong", __LINE__, StringVector() << high_);
  return low_;
}

int32_t kaLongLong::ToLong() const {
  // A value of 2^31 .. 2^32 - 1 has no high half but still does not fit.
  if (high_ != 0 || low_ > static_cast<uint32_t>(INT32_MAX))
    Raise("kaLongLong::ToLong", __LINE__, StringVector() << high_ << low_);
  return static_cast<int32_t>(low_);
}
