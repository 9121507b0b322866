#include "DbText.h"

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "DbStruct.h"
#include "KavUtils.h"

std::string DbUpper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = UpperChar(ch);
  return out;
}

int32_t DbAtol(const char* text) { return text ? Atol32(text) : 0; }

double DbStrtod(const char* text) {
  if (!text) return 0.0;
  // strtod reads the locale's decimal point; the "C" locale object pins it to '.'.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text, nullptr, cLocale);
}

namespace {

// The integer of a decimal text as DbAtol reads it, without wrap-around; far outside 32 bits
// it stops growing, which is enough to refuse it.
int64_t WideAtol(const char* text) {
  constexpr int64_t kBeyond = int64_t{1} << 40;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || (*p >= '\n' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < kBeyond) value = value * 10 + (*p - '0');
  return negative ? -value : value;
}

bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// Whether the text reads as a number that the floating-point type would hold only as infinity
// (a finite number that rounds beyond its largest) or only as 0 (a number too small for even
// its smallest denormal). Rounding to a nearby value is no reason.
bool FloatOutOfRange(const char* text, bool single) {
  // Halfway between the largest float and the next power of two: a double from there on (a
  // tie goes to the even side) becomes infinity as a float, one below it the largest float.
  // Compared before any conversion, which would be undefined for a value beyond the float range.
  constexpr double kFloatInfinite = 0x1.ffffffp+127;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  errno = 0;
  const double value = strtod_l(text, nullptr, cLocale);
  if (std::isinf(value)) return errno == ERANGE;  // "inf" itself is written as such
  if (value == 0) return errno == ERANGE;         // "0e-400" is 0 as written
  if (!single) return false;
  return std::fabs(value) >= kFloatInfinite || static_cast<float>(value) == 0;
}

}  // namespace

bool DbNumberFits(char type, bool isUnsigned, const char* text) {
  if (!text) return true;
  switch (type) {
    case kFldShort:
      return isUnsigned ? InRange(WideAtol(text), 0, UINT16_MAX)
                        : InRange(WideAtol(text), INT16_MIN, INT16_MAX);
    case kFldLong:
      if (isUnsigned) return InRange(WideAtol(text), 0, UINT32_MAX);
      return InRange(WideAtol(text), INT32_MIN, INT32_MAX);
    case kFldInt: return InRange(WideAtol(text), INT32_MIN, INT32_MAX);
    case kFldUnsigned: return InRange(WideAtol(text), 0, UINT32_MAX);
    case kFldFloat: return !FloatOutOfRange(text, true);
    case kFldDouble: return !FloatOutOfRange(text, false);
    default: return true;
  }
}

std::string DbIntText(int32_t value) { return std::to_string(value); }
std::string DbUIntText(uint32_t value) { return std::to_string(value); }

std::string DbGeneralText(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::string(text, end.ptr);
}

std::string DbDoubleText(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
  return std::string(buf, res.ptr);
}

int DbFoldCompare(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++x, ++y) {
    unsigned cx = *x, cy = *y;
    if (cx >= 'a' && cx <= 'z') cx -= 'a' - 'A';
    if (cy >= 'a' && cy <= 'z') cy -= 'a' - 'A';
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}
