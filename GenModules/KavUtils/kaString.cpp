#include "kaString.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

kaString::kaString(const kaString& other)
    : std::string(other), locale_(other.locale_ ? new std::locale(*other.locale_) : nullptr) {}

kaString& kaString::operator=(const kaString& other) {
  if (this == &other) return *this;
  std::locale* copy = other.locale_ ? new std::locale(*other.locale_) : nullptr;
  std::string::operator=(other);
  delete locale_;
  locale_ = copy;
  return *this;
}

kaString::~kaString() { delete locale_; }

kaString& kaString::Format(const char* format, ...) {
  if (!format) {
    clear();
    return *this;
  }
  // The first pass only measures; a va_list is spent by one pass, so the second gets a copy.
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    clear();
    return *this;
  }
  std::vector<char> buf(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(buf.data(), buf.size(), format, again);
  va_end(again);
  assign(buf.data(), static_cast<size_t>(length));
  return *this;
}
