// Free utilities of the foundation library: upper-casing of names, the path of a loaded module,
// integers and doubles as text, and the number-format settings of a locale.
// Pure functions apart from GetModulePath (which asks the loader); any thread.
#pragma once
#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

// A loaded module: null for the running program, otherwise any address inside the module (its
// base address, or the address of one of its functions or objects).
using KavModuleHandle = const void*;

// One byte upper-cased as the C runtime's toupper does in the C locale (the programs never
// change it): only a to z change.
constexpr char UpperChar(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// An upper-cased copy: each byte through UpperChar.
std::string UpperCase(const std::string& text);

// What Atol32 skips before the number: any white space (blank, \t, \n, \v, \f, \r), as the C
// library does, or only blanks and tabs.
enum class Atol32Skip { kWhiteSpace, kBlankAndTab };

// The original's 32-bit atol: leading white space (as `skip` says), an optional sign, then
// decimal digits accumulated into 32 bits with wrap-around until the first non-digit; no digits
// give 0.
int32_t Atol32(std::string_view text, Atol32Skip skip = Atol32Skip::kWhiteSpace);

// The full path of the module's file: the running program (/proc/self/exe) for null, otherwise
// the shared object or program that holds the address. At most 259 characters (cut); empty when
// the address lies in no loaded module.
std::string GetModulePath(KavModuleHandle module);

// The value in the radix (2 to 36, letters in lower case). In radix 10 a negative int gets a
// leading "-"; in any other radix an int is written as its 32-bit two's complement, unsigned.
// The whole text is returned for every radix; a radix outside 2..36 gives an empty text.
std::string IntToString(int32_t value, int radix);
std::string ULongToString(uint32_t value, int radix);

namespace kavutils {

// The number punctuation of one locale.
struct KavNumInfo {
  char decimalPoint = '.';
  char thousandsSep = ',';
  std::string grouping = "3";
};

// The number-format settings of a locale: its own punctuation and the fixed '.', ',' and "3".
struct KavDigitInfo {
  // From the given locale, or from a new default std::locale for null. A locale without number
  // punctuation keeps the defaults '.', ',' and "3" for its own part.
  explicit KavDigitInfo(const std::locale* locale = nullptr);

  KavNumInfo localeNum;  // the locale's
  KavNumInfo fixedNum;   // always '.', ',' and "3"
  std::string trueName = "true";
  std::string falseName = "false";
  std::string positiveSign;
  std::string negativeSign = "-";
};

}  // namespace kavutils

// The value as text with at most 16 significant digits (the %g form) and `fractCount` digits
// after the decimal character; -1 (or any negative count) fixes none: the text ends without a
// decimal character when no fraction is left. The conversion's '.' is written as `decimal`.
// More than 16 digits asked for (the integer digits plus `fractCount`) throws KavExceptBaseArg
// code 10 with the arguments "FractCount" and `fractCount`.
// In exponent form (magnitudes below 0.0001, or of 16 digits or more with no fraction count) the
// fraction rule applies to the mantissa, before the "e".
// Infinity and NaN give "inf", "-inf" and "nan" whatever the count, and never throw.
std::string ToString(double value, int fractCount, char decimal);
// As above with '.' when `fixedPoint` is set, with the locale's decimal point otherwise.
std::string ToString(double value, int fractCount, const std::locale& locale, bool fixedPoint);
// As above with the default locale and '.': the text form of float and double values.
std::string ToString(double value, int fractCount);
