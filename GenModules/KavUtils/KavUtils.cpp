#include "KavUtils.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KavExcept.h"

namespace {

constexpr const char* kModule = "KavUtils";
constexpr size_t kMaxPath = 259;  // the longest module path handed out
constexpr int kMaxDigits = 16;    // significant digits a double is written with
constexpr int kValueTooLarge = 10;

std::string CutPath(std::string path) {
  if (path.size() > kMaxPath) path.resize(kMaxPath);
  return path;
}

std::string OwnProgramPath() {
  char buf[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Digits of value in radix, most significant first.
std::string Digits(uint32_t value, int radix) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char buf[33];  // 32 binary digits at most
  size_t at = sizeof buf;
  do {
    buf[--at] = kDigits[value % static_cast<uint32_t>(radix)];
    value /= static_cast<uint32_t>(radix);
  } while (value != 0);
  return std::string(buf + at, sizeof buf - at);
}

bool ValidRadix(int radix) { return radix >= 2 && radix <= 36; }

// Integer digits of v: 1 for magnitudes below 10 (0 included).
int IntegerDigits(double v) {
  int d = 0;
  for (double x = v; std::fabs(x) >= 1; x *= 0.1) ++d;
  return d == 0 ? 1 : d;
}

// The fraction fix-up of one number text without exponent.
void FixFraction(std::string& text, int fractCount, char decimal) {
  const size_t at = text.find(decimal);
  const bool found = at != std::string::npos;
  if (fractCount > 0 || (fractCount < 0 && found && at + 1 < text.size())) {
    size_t point = at;
    if (!found) {
      point = text.size();
      text += decimal;
    }
    const size_t have = text.size() - point - 1;
    if (fractCount > 0 && have < static_cast<size_t>(fractCount))
      text.append(static_cast<size_t>(fractCount) - have, '0');
  } else if (found) {
    text.erase(at);
  }
}

}  // namespace

std::string UpperCase(const std::string& text) {
  std::string out(text);
  // Only a-z: the C locale's rule, whatever locale a GUI toolkit has set for the process.
  for (char& ch : out) ch = UpperChar(ch);
  return out;
}

int32_t Atol32(std::string_view s, Atol32Skip skip) {
  const auto isSpace = [skip](char ch) {
    if (ch == ' ' || ch == '\t') return true;
    return skip == Atol32Skip::kWhiteSpace && ch >= '\n' && ch <= '\r';
  };
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint32_t v = 0;  // unsigned: wrap-around is defined
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    v = v * 10u + static_cast<uint32_t>(s[i] - '0');
  if (negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

std::string GetModulePath(KavModuleHandle module) {
  if (!module) return CutPath(OwnProgramPath());
  Dl_info info{};
  if (!dladdr(module, &info) || !info.dli_fname) return {};
  const std::string name = info.dli_fname;
  // The loader names the program itself as it was started (argv[0]: relative, bare, or empty).
  if (name.empty() || name == program_invocation_name) return CutPath(OwnProgramPath());
  if (name[0] == '/') return CutPath(name);
  // A library loaded by a relative path.
  char* real = realpath(name.c_str(), nullptr);
  const std::string path = real ? real : name;
  std::free(real);
  return CutPath(path);
}

std::string IntToString(int32_t value, int radix) {
  if (!ValidRadix(radix)) return {};
  const uint32_t bits = static_cast<uint32_t>(value);
  if (radix == 10 && value < 0) return "-" + Digits(0u - bits, 10);
  return Digits(bits, radix);
}

std::string ULongToString(uint32_t value, int radix) {
  if (!ValidRadix(radix)) return {};
  return Digits(value, radix);
}

namespace kavutils {

KavDigitInfo::KavDigitInfo(const std::locale* locale) {
  const std::locale loc = locale ? *locale : std::locale();
  if (!std::has_facet<std::numpunct<char>>(loc)) return;
  const auto& punct = std::use_facet<std::numpunct<char>>(loc);
  localeNum.decimalPoint = punct.decimal_point();
  localeNum.thousandsSep = punct.thousands_sep();
  localeNum.grouping = punct.grouping();
  trueName = punct.truename();
  falseName = punct.falsename();
}

}  // namespace kavutils

std::string ToString(double value, int fractCount, char decimal) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (fractCount < 0) fractCount = -1;

  int digits = kMaxDigits;
  if (fractCount >= 0) {
    digits = IntegerDigits(value) + fractCount;
    if (digits > kMaxDigits)
      throw KavExceptBaseArg(kValueTooLarge, KavErrPos(kModule, "ToString", __LINE__),
                             StringVector() << "FractCount" << fractCount);
  }
  // to_chars writes the %g form of the C locale whatever locale the process runs in.
  char buf[50] = {};
  const auto res =
      std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::general, digits);
  std::string text(buf, res.ptr);

  // The fraction rule works on the mantissa; an exponent is kept as it is.
  std::string exponent;
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    exponent = text.substr(e);
    text.erase(e);
  }
  if (decimal != '.') {
    const size_t point = text.find('.');
    if (point != std::string::npos) text[point] = decimal;
  }
  FixFraction(text, fractCount, decimal);
  return text + exponent;
}

std::string ToString(double value, int fractCount, const std::locale& locale, bool fixedPoint) {
  const kavutils::KavDigitInfo info(&locale);
  return ToString(value, fractCount,
                  fixedPoint ? info.fixedNum.decimalPoint : info.localeNum.decimalPoint);
}

std::string ToString(double value, int fractCount) {
  const std::locale loc;
  return ToString(value, fractCount, loc, true);
}
