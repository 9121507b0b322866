#include "KavExcept.h"

#include <array>
#include <cstdio>

#include "Cp1250.h"

KavErrPos::KavErrPos(const char* f, const char* p, int l)
    : file(f ? f : ""), procedure(p ? p : ""), line(l) {}

StringVector::StringVector(const char* text) { push_back(text ? text : ""); }
StringVector::StringVector(const std::string& text) { push_back(text); }

StringVector& StringVector::operator<<(const char* text) {
  push_back(text ? text : "");
  return *this;
}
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

const char* KavExceptBase::StandardText(int code) {
  if (code >= 0 && code < 20) return GeneralTexts()[static_cast<size_t>(code)].c_str();
  if (code == 250) return InitAbortedText().c_str();
  return GeneralTexts()[1].c_str();
}

const char* KavExceptBase::what() const noexcept {
  try {
    const char* text = GetMessage();
    if (text && *text) return text;
    return KavExceptBase::GetMessage();
  } catch (...) {
    return "";
  }
}

bool KavExceptBase::IsFailure() const { return IsError() || code_ < 250 || code_ > 499; }

bool KavExceptBase::IsError() const {
  if (IsCritical() || code_ < 0 || code_ > 249) return true;
  switch (code_) {
    case 1: case 2: case 3: case 4: case 8: case 9:
      return true;
    default:
      return false;
  }
}

bool KavExceptBase::IsCritical() const { return false; }

std::string KavExceptBase::GetCategory() const { return "generic"; }

const char* KavExceptBase::GetMessage() const {
  return ownText_.empty() ? StandardText(code_) : ownText_.c_str();
}

std::string KavExceptBase::PosAsString(const char* format) const {
  if (pos_.file.empty() || !format) return {};
  char buf[260] = {};
  std::snprintf(buf, sizeof buf, format, pos_.file.c_str(), pos_.procedure.c_str(), pos_.line);
  return buf;
}

KavExceptBaseArg::KavExceptBaseArg(int code, const KavErrPos& pos, const StringVector& args)
    : KavExceptBase(code, pos), args_(args) {}

const char* KavExceptBaseArg::what() const noexcept {
  try {
    const char* raw = GetMessage();
    if (!raw || !*raw) raw = KavExceptBase::GetMessage();
    formatted_ = InsertArgs(raw);
    return formatted_.c_str();
  } catch (...) {
    return "";
  }
}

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
