/*
 * Text helpers for the database layer: ASCII upper-casing, number parsing that accepts null and
 * ignores the process locale, fixed-precision number formatting, and a byte comparison that folds
 * a..z to A..Z.
 */
#include "DbText.h"

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cstdlib>

#include "KavUtils.h"

std::string DbUpper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = UpperChar(ch);
  return out;
}

// A null pointer reads as 0 instead of reaching Atol32.
int32_t DbAtol(const char* text) { return text ? Atol32(text) : 0; }

double DbStrtod(const char* text) {
  if (!text) return 0.0;
  // strtod reads the locale's decimal point; the "C" locale object pins it to '.'.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text, nullptr, cLocale);
}

std::string DbIntText(int32_t value) { return std::to_string(value); }
std::string DbUIntText(uint32_t value) { return std::to_string(value); }

// Six significant digits in fixed or exponent form, whichever is shorter: 1234567.0 gives
// 1.23457e+06.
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

// Only ASCII a..z are folded, and other bytes compare by unsigned value; null reads as empty.
// Because letters fold upward, "a" against "_" compares 65 with 95 and returns -1.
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
