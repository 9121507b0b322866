// kaString: a std::string that may own a locale of its own, plus printf-style formatting.
// The owned locale (null when the string has none) serves the locale-aware members; a copy of a
// kaString gets its own copy of the locale, so each object frees only what it owns.
#pragma once
#include <locale>
#include <string>

class kaString : public std::string {
 public:
  // Empty text, no own locale.
  kaString() = default;
  // Copies the text and gives the copy its own copy of the locale.
  kaString(const kaString& other);
  // Text and locale of the other string; the old own locale is freed.
  kaString& operator=(const kaString& other);
  // Frees the owned locale.
  virtual ~kaString();

  // Replaces the text with the printf-style formatted text, whatever its length. Returns *this.
  // A format the C runtime rejects leaves the text empty.
  kaString& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

 protected:
  std::locale* locale_ = nullptr;  // owned; null: no own locale
};
