/*
 * Provides the exception types of the program and the text they report. KavExceptBase holds a
 * code, an optional text of its own and a source position. Its message is that text if one is set,
 * otherwise a standard text chosen by the code. KavExceptBaseArg puts the text items gathered by
 * StringVector's operator<< into the message's %s places when what() is called. KavExceptSys looks
 * its text up through a process-wide message source that can be replaced, and KavFileExcept
 * supplies texts for the codes 700..714. Standard texts are converted through kav::Utf8ToCp1250
 * once and kept in function-local statics, so the pointers returned stay valid until the program
 * ends.
 */
#include "KavExcept.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Cp1250.h"

// A null file or procedure pointer is stored as an empty string.
KavErrPos::KavErrPos(const char* f, const char* p, int l)
    : file(f ? f : ""), procedure(p ? p : ""), line(l) {}

StringVector::StringVector(const char* text) { push_back(text ? text : ""); }
StringVector::StringVector(const std::string& text) { push_back(text); }

StringVector& StringVector::operator<<(const char* text) {
  push_back(text ? text : "");
  return *this;
}
StringVector& StringVector::operator<<(char* text) {
  return *this << static_cast<const char*>(text);
}
// A char is added as a one-character string, not as its number, while short and unsigned short are
// widened and printed as numbers.
StringVector& StringVector::operator<<(char v) { return *this << std::string(1, v); }
StringVector& StringVector::operator<<(short v) { return *this << static_cast<int>(v); }
StringVector& StringVector::operator<<(unsigned short v) {
  return *this << static_cast<unsigned int>(v);
}
StringVector& StringVector::operator<<(double v) {
  char buf[64] = {};  // 16 digits, sign, point and a four-digit exponent fit easily
  // gcvt writes up to 16 significant digits and switches to exponent form when needed.
  gcvt(v, 16, buf);
  return *this << static_cast<const char*>(buf);
}
StringVector& StringVector::operator<<(float v) { return *this << static_cast<double>(v); }
StringVector& StringVector::operator<<(const std::string& text) {
  push_back(text);
  return *this;
}
StringVector& StringVector::operator<<(int v) { return *this << std::to_string(v); }
StringVector& StringVector::operator<<(unsigned int v) { return *this << std::to_string(v); }
StringVector& StringVector::operator<<(long v) { return *this << std::to_string(v); }
StringVector& StringVector::operator<<(unsigned long v) { return *this << std::to_string(v); }
StringVector& StringVector::operator<<(long long v) { return *this << std::to_string(v); }
StringVector& StringVector::operator<<(unsigned long long v) { return *this << std::to_string(v); }

namespace {

// Standard texts of the general codes 0..19; kept as they stand (some lack the "!").
const std::array<std::string, 20>& GeneralTexts() {
  // The table is built on the first call only, and later calls return the same converted strings.
  static const std::array<std::string, 20> texts = [] {
    const char* utf8[20] = {
        "Nincs hiba!",
        "Ismeretlen hiba!",
        "Nincs elég memória!",
        "Hibás adatméret!",
        "Nem megengedett művelet!",
        "Ez a funkció még nem működőképes!",
        "Modul betöltése sikertelen!",
        "Modul leválasztása sikertelen!",
        "Hiányzó objektum!",
        "Érvénytelen objektum!",
        "Az érték túl nagy!",
        "Az érték túl kicsi!",
        "Az érték nem megengedett!",
        "Érvénytelen paraméter",
        "Nem megengedett konverzió",
        "Az objektum már létezik!",
        "Az adat már létezik",
        "Az adat nem található",
        "Érvénytelen adat",
        "Adattípus ütközés",
    };
    std::array<std::string, 20> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = kav::Utf8ToCp1250(utf8[i]);
    return out;
  }();
  return texts;
}

const std::string& InitAbortedText() {
  static const std::string text = kav::Utf8ToCp1250("Inicializáció megszakadt");
  return text;
}

}  // namespace

KavExceptBase::KavExceptBase(int code) : code_(code) {}
KavExceptBase::KavExceptBase(int code, const KavErrPos& pos) : code_(code), pos_(pos) {}
// Text constructors set the code to -1, which IsError counts as an error.
KavExceptBase::KavExceptBase(const char* text) : ownText_(text ? text : ""), code_(-1) {}
KavExceptBase::KavExceptBase(const char* text, const KavErrPos& pos)
    : ownText_(text ? text : ""), code_(-1), pos_(pos) {}

// Codes outside 0..19, other than 250, get the text of code 1. Example: code 42 returns
// GeneralTexts()[1].
const char* KavExceptBase::StandardText(int code) {
  if (code >= 0 && code < 20) return GeneralTexts()[static_cast<size_t>(code)].c_str();
  if (code == 250) return InitAbortedText().c_str();
  return GeneralTexts()[1].c_str();
}

// A derived GetMessage that returns null or empty falls back to the base text. Any exception
// thrown while building the text turns into an empty string, so what() itself never throws.
const char* KavExceptBase::what() const noexcept {
  try {
    const char* text = GetMessage();
    if (text && *text) return text;
    return KavExceptBase::GetMessage();
  } catch (...) {
    return "";
  }
}

// Codes 250..499 are the only ones that are not failures, unless IsError says otherwise. Example:
// code 300 is not a failure, while code 5 is a failure but not an error.
bool KavExceptBase::IsFailure() const { return IsError() || code_ < 250 || code_ > 499; }

bool KavExceptBase::IsError() const {
  // Besides critical and out-of-range codes, only the general codes 1, 2, 3, 4, 8 and 9 count as
  // errors.
  if (IsCritical() || code_ < 0 || code_ > 249) return true;
  switch (code_) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
    case 9: return true;
    default: return false;
  }
}

bool KavExceptBase::IsCritical() const { return false; }

std::string KavExceptBase::GetCategory() const { return "generic"; }

const char* KavExceptBase::GetMessage() const {
  return ownText_.empty() ? StandardText(code_) : ownText_.c_str();
}

// The format receives the file, procedure and line in that order. The result is empty when no file
// was recorded, and longer output is cut to 259 characters.
std::string KavExceptBase::PosAsString(const char* format) const {
  if (pos_.file.empty() || !format) return {};
  char buf[260] = {};
  std::snprintf(buf, sizeof buf, format, pos_.file.c_str(), pos_.procedure.c_str(), pos_.line);
  return buf;
}

std::string KavExceptBase::PosAsString(bool multiLine) const {
  return PosAsString(multiLine ? "file:\t%s\nfunction:\t%s\nline:\t%d"
                               : "file: %s, function: %s, line: %d");
}

// Copies the position into `pos` and returns that same reference.
KavErrPos& KavExceptBase::GetErrPos(KavErrPos& pos) const {
  pos = pos_;
  return pos;
}

KavExceptBaseArg::KavExceptBaseArg(int code, const KavErrPos& pos, const StringVector& args)
    : KavExceptBase(code, pos), args_(args) {}
KavExceptBaseArg::KavExceptBaseArg(int code, const StringVector& args)
    : KavExceptBase(code), args_(args) {}
KavExceptBaseArg::KavExceptBaseArg(const char* text, const StringVector& args)
    : KavExceptBase(text), args_(args) {}
KavExceptBaseArg::KavExceptBaseArg(const char* text, const KavErrPos& pos, const StringVector& args)
    : KavExceptBase(text, pos), args_(args) {}

const char* KavExceptBaseArg::what() const noexcept {
  try {
    const char* raw = GetMessage();
    if (!raw || !*raw) raw = KavExceptBase::GetMessage();
    // The text is rebuilt on every call, so the returned pointer is valid only until the next
    // what() on this object.
    formatted_ = InsertArgs(raw);
    return formatted_.c_str();
  } catch (...) {
    return "";
  }
}

// Fills each %s in turn with the next argument, and any arguments left over are appended in
// parentheses. Example: "A %s x" with the arguments a, b and c gives "A a x\n (b, c)".
std::string KavExceptBaseArg::InsertArgs(const std::string& text) const {
  std::string out = text;
  size_t next = 0;
  for (; next < args_.size(); ++next) {
    size_t at = out.find("%s");
    if (at == std::string::npos) break;
    out.replace(at, 2, args_[next]);
  }
  if (next < args_.size()) {
    out += "\n (";
    for (size_t k = next; k < args_.size(); ++k) {
      if (k > next) out += ", ";
      out += args_[k];
    }
    out += ")";
  }
  return out;
}

// ---- System errors -------------------------------------------------------------------------

namespace {

// strerror_r (GNU form) answers "Unknown error N" for a code it has no text for; that counts as
// no text, and the lookup's own failure is EINVAL as the XSI form reports it.
bool StrerrorSource(int code, std::string& text, int& lookupError) {
  char buf[256] = {};
  const char* msg = strerror_r(code, buf, sizeof buf);
  // 13 is the length of "Unknown error".
  if (!msg || !*msg || std::strncmp(msg, "Unknown error", 13) == 0) {
    lookupError = EINVAL;
    return false;
  }
  text = msg;
  return true;
}

// One source serves every lookup in the process.
KavExceptSys::MessageSource g_messageSource = &StrerrorSource;

std::string Printf2(const char* format, int a, int b) {
  char buf[96] = {};  // the longest fallback with two negative codes is 54 characters
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

}  // namespace

void KavExceptSys::SetMessageSource(MessageSource source) {
  // Passing null restores the strerror_r source.
  g_messageSource = source ? source : &StrerrorSource;
}

bool KavExceptSys::LookupMessage(int code, std::string& text, int& lookupError) {
  return g_messageSource(code, text, lookupError);
}

// When a lookup fails with a different error code, the text for that code is used with the
// original code appended. Example: code 9999 fails with EINVAL, so the result is the EINVAL text
// followed by " (9999)". The recursion stops once a lookup fails with its own code.
std::string SysErrorText(int code) {
  std::string text;
  int last = 0;
  if (KavExceptSys::LookupMessage(code, text, last)) return text;
  if (last == code) return Printf2("System-error. Last ErrCode: %d (%d)", code, last);
  char tail[32] = {};
  std::snprintf(tail, sizeof tail, " (%d)", code);
  return SysErrorText(last) + tail;
}

KavExceptSys::KavExceptSys(int code, const KavErrPos& pos, const StringVector& args)
    : KavExceptBaseArg(code, pos, args) {
  std::string text;
  int last = 0;
  if (LookupMessage(code, text, last)) {
    ownText_ = text;
    return;
  }
  // When the failure code equals `code`, the arguments given to the constructor are kept.
  if (last != code) {
    std::string second;
    int again = 0;
    if (LookupMessage(last, second, again)) {
      ownText_ = second;
      // The arguments are replaced by the original code, so what() shows it either in a %s place
      // or in the trailing parentheses.
      args_.clear();
      args_ << code;
      return;
    }
    args_.clear();
  }
  ownText_ = Printf2("System-error. Last ErrCodes: %d (%d)", code, last);
}

std::string KavExceptSys::GetCategory() const { return ""; }

// ---- File errors ---------------------------------------------------------------------------

namespace {

// These are 15 codes, and each one's text sits at index code - 700.
constexpr int kFirstFileCode = 700;
constexpr int kLastFileCode = 714;

const std::array<std::string, kLastFileCode - kFirstFileCode + 1>& FileTexts() {
  static const std::array<std::string, kLastFileCode - kFirstFileCode + 1> texts = [] {
    const char* utf8[] = {
        "A %s megnyitása sikertelen",
        "A %s fájl olvasás sikertelen",
        "A %s fájl írása sikertelen",
        "A %s fájl módosítása sikertelen",
        "A %s fájl már létezik",
        "A %s fájl vagy könyvtár nem létezik",
        "A %s útvonalon nincs elég hely.\nSzükséges: %s; Rendelkezésre áll: %s",
        "A %s útvonalra nem lehet írni",
        "A %s fájl nem törölhető",
        "A %s könyvtár nem hozható létre",
        "A %s könyvtár nem törölhető",
        "A %s nem könyvtár",
        "A %s nem fájl",
        "A %s nem fájlnév",
        "A %s nem könyvtárnév",
    };
    std::array<std::string, kLastFileCode - kFirstFileCode + 1> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = kav::Utf8ToCp1250(utf8[i]);
    return out;
  }();
  return texts;
}

}  // namespace

KavFileExcept::KavFileExcept(int code, const StringVector& args) : KavExceptBaseArg(code, args) {}
KavFileExcept::KavFileExcept(int code, const KavErrPos& pos, const StringVector& args)
    : KavExceptBaseArg(code, pos, args) {}

const char* KavFileExcept::GetMessage() const {
  // Returning null makes what() fall back to the base message, which is the code-1 text for these
  // codes. Example: code 703 maps to index 3.
  if (code_ < kFirstFileCode || code_ > kLastFileCode) return nullptr;
  return FileTexts()[static_cast<size_t>(code_ - kFirstFileCode)].c_str();
}

// ---- Vector index --------------------------------------------------------------------------

KaVectorExcept::KaVectorExcept() : KavExceptBase(kav::Utf8ToCp1250("Hiányzó elem!").c_str()) {}

void ThrowKaVectorExcept() { throw KaVectorExcept(); }
