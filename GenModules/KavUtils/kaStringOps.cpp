// The members of kaString beyond formatting: construction from numbers, locales, case, classes,
// trimming, replacing, searching, splitting, assignment, appending, conversion and comparison.
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "KavExcept.h"
#include "KavUtils.h"
#include "KavUtilsExt.h"
#include "kaString.h"

namespace {

// The error codes this file throws. kValueTooLarge is also the code of the iterator tests below.
constexpr int kNotAllowed = 4;      // "Nem megengedett művelet!"
constexpr int kNotAvailable = 5;    // "Ez a funkció még nem működőképes!"
constexpr int kValueTooLarge = 10;  // "Az érték túl nagy!"
constexpr const char* kModule = "kaString";

// A null locale gives a null pointer, so the string has no own locale and falls back to the global
// one.
std::unique_ptr<std::locale> CopyOf(const std::locale* locale) {
  return locale ? std::make_unique<std::locale>(*locale) : nullptr;
}

// 64-bit values in a radix; a negative value outside radix 10 as its two's complement.
std::string LongToString(long value, int radix) {
  // A radix outside 2 .. 36 gives an empty text, not an error.
  if (radix < 2 || radix > 36) return {};
  char buf[72];  // 64 binary digits and a sign fit
  const bool minus = radix == 10 && value < 0;
  // Taking the magnitude in unsigned arithmetic also works for LONG_MIN, where negating the signed
  // value would overflow. For example, -5 in radix 10 gives "-5", and in radix 16 the bits
  // 0xFFFFFFFFFFFFFFFB give "fffffffffffffffb".
  const unsigned long bits =
      minus ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  // std::to_chars writes lower-case digits without a terminator. r.ptr marks the end of the
  // digits.
  const auto r = std::to_chars(buf, buf + sizeof buf, bits, radix);
  return (minus ? "-" : "") + std::string(buf, r.ptr);
}

std::string ULongToText(unsigned long value, int radix) {
  if (radix < 2 || radix > 36) return {};
  char buf[72];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, radix);
  return std::string(buf, r.ptr);
}

// The iterator test of a range given as offsets; a start before the beginning (code 11) cannot
// be expressed by an offset.
void CheckIterators(const std::string& text, size_t start, size_t end) {
  if (start > text.size()) throw KavExceptBaseArg(kValueTooLarge, StringVector("startIt > end()"));
  if (end > text.size()) throw KavExceptBaseArg(kValueTooLarge, StringVector("endIt > end()"));
  if (end < start) throw KavExceptBaseArg(kValueTooLarge, StringVector("endIt < startIt"));
}

// Upper-cases with a given locale; used by the case-insensitive search and the locale compare.
std::string UpperWith(const std::string& text, const std::locale& locale) {
  return UpperCase(text, locale);
}

// Upper-cases with the C runtime; used by Split and Compare.
std::string UpperC(const std::string& text) { return UpperCase(text); }

// Trimming by a list of whole texts: any text that changes the string restarts the round.
template <class TrimOne>
void TrimByTexts(kaString& s, const std::vector<std::string>& texts, TrimOne trimOne) {
  // After any change the round starts again at the first text, and it ends only when a whole pass
  // changes nothing. Each change shrinks the string, so the loop ends. For example, trimming
  // {"ab", "c"} from the left of "cabab" removes "c", restarts, then removes "abab".
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& t : texts) {
      const size_t before = s.size();
      trimOne(s, t);
      if (s.size() != before) {
        changed = true;
        break;
      }
    }
  }
}

bool EndsWith(const std::string& s, const std::string& t) {
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The forward replacement over a text: occurrences found by find(from) that end within the range.
template <class FindFn>
std::string ReplaceForward(const std::string& text, const std::string& what,
                           const std::string& with, size_t pos, size_t len, FindFn find) {
  // The range is checked before the empty test, so a bad position raises even when what is empty.
  CheckRange(text, pos, len);
  if (what.empty()) return text;
  const size_t end = pos + len;
  // The text before pos is copied unchanged.
  std::string out = text.substr(0, pos);
  size_t current = pos;
  // Each search starts after the previous occurrence, so occurrences never overlap. The loop stops
  // at the first one that ends past the range. For example, "aaaa" with "aa" replaced by "b" over
  // pos 0, len 3 gives "baa".
  for (size_t at = find(what, current); at != std::string::npos && at + what.size() <= end;
       at = find(what, current)) {
    out.append(text, current, at - current);
    out += with;
    current = at + what.size();
  }
  // The rest after the last replaced occurrence, including any text past the range, is kept as is.
  out.append(text, current, std::string::npos);
  return out;
}

// The backward replacement: occurrences found by rfind(from) lying wholly inside pos-len..pos,
// replaced from the right so the positions to their left stay valid.
template <class RFindFn>
std::string ReplaceBackward(const std::string& text, const std::string& what,
                            const std::string& with, size_t pos, size_t len, RFindFn rfind) {
  CheckRangeBack(text, pos, len);
  // An occurrence longer than the range cannot lie wholly inside it.
  if (what.empty() || what.size() > len) return text;
  const size_t lower = pos - len;
  std::string out = text;
  // Starting rfind at pos - what.size() means a match found ends at pos at most.
  size_t from = pos - what.size();
  for (;;) {
    // The search runs over the unchanged text. Replacing from the right keeps its positions valid
    // in out.
    const size_t at = rfind(what, from);
    if (at == std::string::npos || at < lower) break;
    out.replace(at, what.size(), with);
    // If the next occurrence could not fit at or above lower, the search stops here. This also
    // keeps at - what.size() from wrapping. For example, with lower 0 and a size of 2, a match at
    // 1 stops the search.
    if (at < lower + what.size()) break;
    // The next match must end at or before at, so matches do not overlap.
    from = at - what.size();
  }
  return out;
}

// Code 5 with a position and no arguments.
[[noreturn]] void RaiseNotAvailable(const char* procedure, int line) {
  throw KavExceptBase(kNotAvailable, KavErrPos(kModule, procedure, line));
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------

kaString::kaString(char c) : std::string(1, c) {}
kaString::kaString(const std::locale* locale, char c)
    : std::string(1, c), locale_(CopyOf(locale)) {}
kaString::kaString(const std::string& text) : std::string(text) {}
kaString::kaString(const std::locale* locale, const std::string& text)
    : std::string(text), locale_(CopyOf(locale)) {}

kaString::kaString(short v, int radix) : std::string(IntToString(v, radix)) {}
kaString::kaString(unsigned short v, int radix) : std::string(IntToString(v, radix)) {}
kaString::kaString(int v, int radix) : std::string(IntToString(v, radix)) {}
// unsigned int goes through ULongToString, a different helper from the local ULongToText used for
// unsigned long.
kaString::kaString(unsigned int v, int radix) : std::string(ULongToString(v, radix)) {}
kaString::kaString(long v, int radix) : std::string(LongToString(v, radix)) {}
kaString::kaString(unsigned long v, int radix) : std::string(ULongToText(v, radix)) {}
kaString::kaString(double v, int fractDigits) : std::string(ToString(v, fractDigits)) {}
// The locale forms build the text through the plain number constructor and only then take a copy
// of the locale, so the locale plays no part in the digits.
kaString::kaString(const std::locale* l, short v, int radix) : kaString(v, radix) {
  locale_ = CopyOf(l);
}
kaString::kaString(const std::locale* l, unsigned short v, int radix) : kaString(v, radix) {
  locale_ = CopyOf(l);
}
kaString::kaString(const std::locale* l, int v, int radix) : kaString(v, radix) {
  locale_ = CopyOf(l);
}
kaString::kaString(const std::locale* l, unsigned int v, int radix) : kaString(v, radix) {
  locale_ = CopyOf(l);
}
kaString::kaString(const std::locale* l, long v, int radix) : kaString(v, radix) {
  locale_ = CopyOf(l);
}
kaString::kaString(const std::locale* l, unsigned long v, int radix) : kaString(v, radix) {
  locale_ = CopyOf(l);
}
kaString::kaString(const std::locale* l, double v, int fractDigits) : kaString(v, fractDigits) {
  locale_ = CopyOf(l);
}

// ---- Locale --------------------------------------------------------------------------------

void kaString::SetLocale(const std::locale* locale) {
  // An existing own locale is assigned in place rather than reallocated.
  if (!locale) {
    locale_.reset();
  } else if (locale_) {
    *locale_ = *locale;
  } else {
    locale_ = std::make_unique<std::locale>(*locale);
  }
}

std::locale kaString::GetLocale() const { return Locale(); }

std::locale kaString::ExchangeLocale(const std::locale& locale) {
  // The previous locale is taken before the change. With no own locale it is a copy of the global
  // one.
  std::locale previous = Locale();
  SetLocale(&locale);
  return previous;
}

// ---- Case and classes ----------------------------------------------------------------------

void kaString::Convert(size_t pos, size_t len, bool useLocale, bool upper) {
  // The range is checked before the empty test, so a bad position raises even for len 0.
  CheckRange(*this, pos, len);
  CheckIterators(*this, pos, pos + len);
  if (len == 0) return;
  char* first = data() + pos;
  char* last = first + len;
  if (useLocale) {
    // The ctype facet converts the whole range in one call.
    const auto& ctype = std::use_facet<std::ctype<char>>(Locale());
    upper ? ctype.toupper(first, last) : ctype.tolower(first, last);
    return;
  }
  for (char* p = first; p != last; ++p) {
    // The cast to unsigned char keeps negative chars out of toupper/tolower, whose argument must
    // be an unsigned char value or EOF.
    const int c = static_cast<unsigned char>(*p);
    *p = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
  }
}

kaString& kaString::ToUpper(size_t pos, size_t len, bool useLocale) {
  Convert(pos, len, useLocale, true);
  return *this;
}
kaString& kaString::ToLower(size_t pos, size_t len, bool useLocale) {
  Convert(pos, len, useLocale, false);
  return *this;
}
kaString kaString::UpperCopy(size_t pos, size_t len, bool useLocale) const {
  kaString copy(*this);
  return copy.ToUpper(pos, len, useLocale);
}
kaString kaString::LowerCopy(size_t pos, size_t len, bool useLocale) const {
  kaString copy(*this);
  return copy.ToLower(pos, len, useLocale);
}

// An empty range makes first equal last, so both branches give true.
bool kaString::IsClass(std::ctype_base::mask mask, size_t pos, size_t len) const {
  CheckRange(*this, pos, len);
  const char* first = data() + pos;
  const char* last = first + len;
  // With an own locale, scan_not finds the first character not of the mask. Reaching last means
  // every character matched, and a combined mask accepts any of its classes.
  if (locale_) {
    const auto& ctype = std::use_facet<std::ctype<char>>(*locale_);
    return ctype.scan_not(mask, first, last) == last;
  }
  using cb = std::ctype_base;
  // Without an own locale, a mask equal to one standard class uses the C runtime test. Any other
  // mask leaves test null and falls back to the classic locale's ctype.
  int (*test)(int) = nullptr;
  // Combined masks are checked before their parts (alnum holds alpha and digit).
  if (mask == cb::graph)
    test = isgraph;
  else if (mask == cb::print)
    test = isprint;
  else if (mask == cb::alnum)
    test = isalnum;
  else if (mask == cb::alpha)
    test = isalpha;
  else if (mask == cb::xdigit)
    test = isxdigit;
  else if (mask == cb::upper)
    test = isupper;
  else if (mask == cb::lower)
    test = islower;
  else if (mask == cb::punct)
    test = ispunct;
  else if (mask == cb::cntrl)
    test = iscntrl;
  else if (mask == cb::space)
    test = isspace;
  else if (mask == cb::digit)
    test = isdigit;
  for (const char* p = first; p != last; ++p) {
    const int c = static_cast<unsigned char>(*p);
    const bool in =
        test ? test(c) != 0 : std::use_facet<std::ctype<char>>(std::locale::classic()).is(mask, *p);
    if (!in) return false;
  }
  return true;
}

// ---- Trimming ------------------------------------------------------------------------------

kaString& kaString::TrimLeft(char c) {
  // find_first_not_of gives npos when every character is c. Taking the smaller with size() then
  // erases the whole string. For example, "xxx" becomes empty.
  erase(0, std::min(size(), find_first_not_of(c)));
  return *this;
}
kaString& kaString::TrimRight(char c) {
  const size_t keep = find_last_not_of(c);
  // npos means the string is empty or all c, so everything is erased.
  erase(keep == npos ? 0 : keep + 1);
  return *this;
}
// The right side is trimmed first, then the left.
kaString& kaString::Trim(char c) { return TrimRight(c).TrimLeft(c); }

kaString& kaString::TrimLeft(const std::string& set) {
  // An empty set leaves the string unchanged.
  if (!set.empty()) erase(0, std::min(size(), find_first_not_of(set)));
  return *this;
}
kaString& kaString::TrimRight(const std::string& set) {
  if (set.empty()) return *this;
  const size_t keep = find_last_not_of(set);
  erase(keep == npos ? 0 : keep + 1);
  return *this;
}
kaString& kaString::Trim(const std::string& set) { return TrimRight(set).TrimLeft(set); }

kaString& kaString::TrimLeftText(const std::string& text) {
  if (text.empty()) return *this;
  size_t cut = 0;
  while (size() - cut >= text.size() && compare(cut, text.size(), text) == 0) cut += text.size();
  erase(0, cut);
  return *this;
}
kaString& kaString::TrimRightText(const std::string& text) {
  if (text.empty()) return *this;
  while (EndsWith(*this, text)) erase(size() - text.size());
  return *this;
}
kaString& kaString::TrimText(const std::string& text) {
  return TrimRightText(text).TrimLeftText(text);
}

kaString& kaString::TrimLeft(const std::vector<std::string>& texts) {
  // The vector forms repeat the whole-text trims until no listed text changes the string.
  TrimByTexts(*this, texts, [](kaString& s, const std::string& t) { s.TrimLeftText(t); });
  return *this;
}
kaString& kaString::TrimRight(const std::vector<std::string>& texts) {
  TrimByTexts(*this, texts, [](kaString& s, const std::string& t) { s.TrimRightText(t); });
  return *this;
}
kaString& kaString::Trim(const std::vector<std::string>& texts) {
  return TrimRight(texts).TrimLeft(texts);
}

// Each copy form copies the whole kaString, own locale included, and applies the in-place form to
// the copy.
#define KA_TRIM_COPY(Name, InPlace, Arg) \
  kaString kaString::Name(Arg a) const { \
    kaString copy(*this);                \
    copy.InPlace(a);                     \
    return copy;                         \
  }
KA_TRIM_COPY(TrimLeftCopy, TrimLeft, char)
KA_TRIM_COPY(TrimRightCopy, TrimRight, char)
KA_TRIM_COPY(TrimCopy, Trim, char)
KA_TRIM_COPY(TrimLeftCopy, TrimLeft, const std::string&)
KA_TRIM_COPY(TrimRightCopy, TrimRight, const std::string&)
KA_TRIM_COPY(TrimCopy, Trim, const std::string&)
KA_TRIM_COPY(TrimLeftTextCopy, TrimLeftText, const std::string&)
KA_TRIM_COPY(TrimRightTextCopy, TrimRightText, const std::string&)
KA_TRIM_COPY(TrimTextCopy, TrimText, const std::string&)
KA_TRIM_COPY(TrimLeftCopy, TrimLeft, const std::vector<std::string>&)
KA_TRIM_COPY(TrimRightCopy, TrimRight, const std::vector<std::string>&)
KA_TRIM_COPY(TrimCopy, Trim, const std::vector<std::string>&)
#undef KA_TRIM_COPY

// ---- Replacing -----------------------------------------------------------------------------

kaString& kaString::Replace(const std::string& what, const std::string& with, size_t pos,
                            size_t len, bool ignoreCase) {
  // The search goes through Find, so ignoreCase uses this string's locale. Only the text is
  // replaced afterwards.
  std::string result =
      ReplaceForward(*this, what, with, pos, len,
                     [&](const std::string& w, size_t from) { return Find(w, from, ignoreCase); });
  // Assigning through std::string keeps locale_ unchanged.
  std::string::operator=(std::move(result));
  return *this;
}

kaString kaString::ReplaceCopy(const std::string& what, const std::string& with, size_t pos,
                               size_t len, bool ignoreCase) const {
  kaString copy(*this);
  return copy.Replace(what, with, pos, len, ignoreCase);
}

kaString& kaString::Remove(const std::string& what, size_t pos, size_t len) {
  // Removing is replacing with an empty text, always case-sensitive.
  return Replace(what, "", pos, len, false);
}

kaString kaString::RemoveCopy(const std::string& what, size_t pos, size_t len) const {
  return ReplaceCopy(what, "", pos, len, false);
}

std::string kaString::ReplaceIn(const std::string& text, const std::string& what,
                                const std::string& with, size_t pos, size_t len) {
  // The static form has no locale. It searches with the plain case-sensitive find.
  return ReplaceForward(text, what, with, pos, len,
                        [&](const std::string& w, size_t from) { return text.find(w, from); });
}

kaString& kaString::rReplace(const std::string& what, const std::string& with, size_t pos,
                             size_t len, bool ignoreCase) {
  // The backward form searches through RFind, so ignoreCase uses this string's locale as well.
  std::string result = ReplaceBackward(
      *this, what, with, pos, len,
      [&](const std::string& w, size_t from) { return RFind(w, from, ignoreCase); });
  std::string::operator=(std::move(result));
  return *this;
}

kaString kaString::rReplaceCopy(const std::string& what, const std::string& with, size_t pos,
                                size_t len, bool ignoreCase) const {
  kaString copy(*this);
  return copy.rReplace(what, with, pos, len, ignoreCase);
}

kaString& kaString::rRemove(const std::string& what, size_t pos, size_t len) {
  return rReplace(what, "", pos, len, false);
}

kaString kaString::rRemoveCopy(const std::string& what, size_t pos, size_t len) const {
  return rReplaceCopy(what, "", pos, len, false);
}

std::string kaString::rReplaceIn(const std::string& text, const std::string& what,
                                 const std::string& with, size_t pos, size_t len) {
  return ReplaceBackward(text, what, with, pos, len,
                         [&](const std::string& w, size_t from) { return text.rfind(w, from); });
}

// RaiseNotAvailable never returns, so these bodies need no return statement.
kaString& kaString::Replace(char, char, size_t, size_t, int, bool) {
  RaiseNotAvailable("kaString::Replace", __LINE__);
}
kaString kaString::ReplaceCopy(char, char, size_t, size_t, int, bool) const {
  RaiseNotAvailable("kaString::Replace", __LINE__);
}
kaString& kaString::rReplace(char, char, size_t, size_t, int, bool) {
  RaiseNotAvailable("kaString::rReplace", __LINE__);
}
kaString kaString::rReplaceCopy(char, char, size_t, size_t, int, bool) const {
  RaiseNotAvailable("kaString::rReplace", __LINE__);
}

// ---- Searching and splitting ---------------------------------------------------------------

size_t kaString::Find(const std::string& what, size_t start, bool ignoreCase) const {
  if (!ignoreCase) return find(what, start);
  const std::locale loc = Locale();
  // Both texts are upper-cased with the own locale, or the global one. The position found in the
  // upper-cased copy is returned as a position in this string.
  return UpperWith(*this, loc).find(UpperWith(what, loc), start);
}

size_t kaString::RFind(const std::string& what, size_t start, bool ignoreCase) const {
  if (!ignoreCase) return rfind(what, start);
  const std::locale loc = Locale();
  return UpperWith(*this, loc).rfind(UpperWith(what, loc), start);
}

// An empty string skips the loop and appends no pieces.
void kaString::Split(std::vector<std::string>& out, const std::string& sep, bool upper) const {
  size_t start = 0;
  while (start < size()) {
    // An empty separator never matches, so the whole string becomes one piece.
    const size_t at = sep.empty() ? npos : find(sep, start);
    const size_t end = at == npos ? size() : at;
    std::string piece = substr(start, end - start);
    out.push_back(upper && !piece.empty() ? UpperC(piece) : piece);
    if (at == npos) return;
    start = at + sep.size();
    // The loop stops at the end of the string, so a trailing separator would otherwise add no last
    // piece. For example, "a,b," gives "a", "b" and "". Adjacent separators give an empty piece
    // between them.
    if (start == size()) out.emplace_back();  // a trailing separator ends with an empty piece
  }
}

void kaString::Split(std::vector<std::string>& out, char sep, bool upper) const {
  // The character form splits by a one-character text.
  Split(out, std::string(1, sep), upper);
}

// ---- Assignment and appending --------------------------------------------------------------

kaString& kaString::operator=(const std::string& text) {
  // Only the text changes; the own locale stays.
  std::string::operator=(text);
  return *this;
}
kaString& kaString::operator=(const char* text) {
  // A null text assigns an empty string.
  std::string::operator=(text ? text : "");
  return *this;
}
kaString& kaString::operator=(char c) {
  std::string::operator=(c);
  return *this;
}
// The number forms assign their decimal text through operator=(std::string), so the own locale
// stays.
kaString& kaString::operator=(short v) { return *this = IntToString(v, 10); }
kaString& kaString::operator=(unsigned short v) { return *this = IntToString(v, 10); }
kaString& kaString::operator=(int v) { return *this = IntToString(v, 10); }
kaString& kaString::operator=(unsigned int v) { return *this = ULongToString(v, 10); }
kaString& kaString::operator=(long v) { return *this = LongToString(v, 10); }
kaString& kaString::operator=(unsigned long v) { return *this = ULongToText(v, 10); }
kaString& kaString::operator=(double v) { return *this = ToString(v, -1); }

kaString& kaString::operator+=(const kaString& text) {
  append(text);
  return *this;
}
kaString& kaString::operator+=(const std::string& text) {
  append(text);
  return *this;
}
kaString& kaString::operator+=(const char* text) {
  if (text) append(text);
  return *this;
}
kaString& kaString::operator+=(short v) { return *this += IntToString(v, 10); }
kaString& kaString::operator+=(unsigned short v) { return *this += IntToString(v, 10); }
kaString& kaString::operator+=(int v) { return *this += IntToString(v, 10); }
kaString& kaString::operator+=(unsigned int v) { return *this += ULongToString(v, 10); }
kaString& kaString::operator+=(long v) { return *this += LongToString(v, 10); }
kaString& kaString::operator+=(unsigned long v) { return *this += ULongToText(v, 10); }
kaString& kaString::operator+=(double v) { return *this += ToString(v, 2); }

// ---- Conversion ----------------------------------------------------------------------------

short kaString::ToShort() const { return static_cast<short>(std::atoi(c_str())); }
// Conversion to an unsigned type is modulo its range. For example, "70000" gives 4464.
unsigned short kaString::ToUShort() const {
  return static_cast<unsigned short>(std::atoi(c_str()));
}
int32_t kaString::ToInt() const { return static_cast<int32_t>(std::atoi(c_str())); }
// A negative number wraps. For example, "-1" gives 4294967295.
uint32_t kaString::ToUInt() const { return static_cast<uint32_t>(std::atoi(c_str())); }
// The original's long is 32 bits: the value wraps as it did there.
int32_t kaString::ToLong() const { return Atol32(c_str()); }
uint32_t kaString::ToULong() const { return static_cast<uint32_t>(Atol32(c_str())); }
double kaString::ToDouble() const { return std::atof(c_str()); }

// ---- Comparison ----------------------------------------------------------------------------

int kaString::Compare(const std::string& a, const std::string& b, bool ignoreCase) {
  // With ignoreCase, both texts are upper-cased by the C runtime. strcmp stops at the first NUL,
  // and its result is reduced to -1, 0 or 1.
  const int r = ignoreCase ? std::strcmp(UpperC(a).c_str(), UpperC(b).c_str())
                           : std::strcmp(a.c_str(), b.c_str());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int kaString::CompareLocale(const std::string& a, const std::string& b, const std::locale& locale,
                            bool ignoreCase) {
  // With ignoreCase, both texts are upper-cased with the given locale before the collate compare.
  const std::string x = ignoreCase ? UpperWith(a, locale) : a;
  const std::string y = ignoreCase ? UpperWith(b, locale) : b;
  return std::use_facet<std::collate<char>>(locale).compare(x.data(), x.data() + x.size(), y.data(),
                                                            y.data() + y.size());
}

// The comparison is only true when both strings have equal locales, own or global, and collate as
// equal under them.
bool kaString::operator==(const kaString& other) const {
  const std::locale mine = Locale();
  return mine == other.Locale() && CompareLocale(*this, other, mine) == 0;
}

bool kaString::operator!=(const kaString& other) const {
  // This comparison uses this string's locale; the other string's locale is not consulted.
  return CompareLocale(*this, other, Locale()) != 0;
}

// Different locales raise 4 with both locale names as arguments, before any compare.
bool kaString::operator<(const kaString& other) const {
  const std::locale mine = Locale(), theirs = other.Locale();
  if (mine != theirs)
    throw KavExceptBaseArg(
        kNotAllowed, KavErrPos(kModule, "operator <", __LINE__),
        StringVector() << "value1.locale: " << mine.name() << "  value2.locale: " << theirs.name());
  return CompareLocale(*this, other, mine) < 0;
}

bool kaString::operator>(const kaString& other) const {
  const std::locale mine = Locale(), theirs = other.Locale();
  if (mine != theirs)
    throw KavExceptBaseArg(
        kNotAllowed, KavErrPos(kModule, "operator >", __LINE__),
        StringVector() << "value1.locale: " << mine.name() << "  value2.locale: " << theirs.name());
  return CompareLocale(*this, other, mine) > 0;
}

bool kaString::operator==(const std::string& other) const {
  // A plain std::string has no locale, so this string's own or global one decides.
  return CompareLocale(*this, other, Locale()) == 0;
}
// The text is compared through the std::string form.
bool kaString::operator==(const char* other) const { return *this == std::string(other); }
bool kaString::operator<(const std::string& other) const {
  return CompareLocale(*this, other, Locale()) < 0;
}
bool kaString::operator>(const std::string& other) const {
  return CompareLocale(*this, other, Locale()) > 0;
}
