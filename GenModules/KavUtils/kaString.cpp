// kaString: copying and the printf-style formatting.
#include "kaString.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

kaString::kaString(const kaString& other)
    : std::string(other),
      locale_(other.locale_ ? std::make_unique<std::locale>(*other.locale_) : nullptr) {}

kaString& kaString::operator=(const kaString& other) {
  if (this == &other) return *this;
  auto copy = other.locale_ ? std::make_unique<std::locale>(*other.locale_) : nullptr;
  std::string::operator=(other);
  locale_ = std::move(copy);
  return *this;
}

kaString::~kaString() = default;

namespace {

// printf into out; false when the format cannot be expanded. The first pass only measures; a
// va_list is spent by one pass, so the second gets a copy.
bool FormatV(std::string& out, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  if (length >= 0) {
    std::vector<char> buf(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(buf.data(), buf.size(), format, again);
    out.assign(buf.data(), static_cast<size_t>(length));
  }
  va_end(again);
  return length >= 0;
}

}  // namespace

kaString& kaString::Format(const char* format, ...) {
  if (!format) {
    clear();
    return *this;
  }
  // Formatted apart first: an argument may point into this string.
  std::string text;
  va_list args;
  va_start(args, format);
  const bool ok = FormatV(text, format, args);
  va_end(args);
  if (ok) {
    assign(text);
  } else {
    clear();
  }
  return *this;
}

kaString& kaString::AppendFormat(const char* format, ...) {
  if (!format) return *this;
  std::string text;
  va_list args;
  va_start(args, format);
  if (FormatV(text, format, args)) append(text);
  va_end(args);
  return *this;
}
