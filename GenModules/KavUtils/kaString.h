// kaString: a std::string that may own a locale of its own, plus printf-style formatting.
// The owned locale (null when the string has none) serves the locale-aware members; a copy of a
// kaString gets its own copy of the locale, so each object frees only what it owns.
//
// The full class adds number and character construction, the locale operations, case
// conversion, character classes, trimming, replacing, locale-aware search and comparison,
// splitting, assignment and appending of numbers, and conversion to numbers. Ranges are a
// position and a length (npos: to the end); a position past the end raises 10 ("pos, size: ",
// pos, size) as a KavExceptBaseArg without position. Case-insensitive work and comparisons use
// the own locale, or the global one when there is none.
#pragma once
#include <cstdint>
#include <locale>
#include <memory>
#include <string>
#include <vector>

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

  // ---- Construction (a locale given is copied; null gives none) ----
  explicit kaString(char c);
  kaString(const std::locale* locale, char c);
  kaString(const std::string& text);  // NOLINT: no locale
  kaString(const std::locale* locale, const std::string& text);
  // Numbers in a radix of 2 to 36 (lower-case letters); radix 10 writes negatives with "-",
  // other radixes write a negative value as its two's complement. Doubles with ToString and the
  // number of fraction digits (-1: none fixed).
  kaString(short value, int radix);
  kaString(unsigned short value, int radix);
  kaString(int value, int radix);
  kaString(unsigned int value, int radix);
  kaString(long value, int radix);
  kaString(unsigned long value, int radix);
  kaString(double value, int fractDigits);
  kaString(const std::locale* locale, short value, int radix);
  kaString(const std::locale* locale, unsigned short value, int radix);
  kaString(const std::locale* locale, int value, int radix);
  kaString(const std::locale* locale, unsigned int value, int radix);
  kaString(const std::locale* locale, long value, int radix);
  kaString(const std::locale* locale, unsigned long value, int radix);
  kaString(const std::locale* locale, double value, int fractDigits);

  // ---- Locale ----
  // A copy of locale becomes the own one; null removes it.
  void SetLocale(const std::locale* locale);
  // The own locale, or the global one.
  std::locale GetLocale() const;
  // Installs locale as the own one and returns the previous own locale (the global one if none).
  std::locale ExchangeLocale(const std::locale& locale);

  // ---- Case (useLocale: the locale's ctype; otherwise the C runtime) ----
  kaString& ToUpper(size_t pos = 0, size_t len = npos, bool useLocale = false);
  kaString& ToLower(size_t pos = 0, size_t len = npos, bool useLocale = false);
  kaString UpperCopy(size_t pos = 0, size_t len = npos, bool useLocale = false) const;
  kaString LowerCopy(size_t pos = 0, size_t len = npos, bool useLocale = false) const;

  // True when every character of the range is of the class (a std::ctype_base mask); an empty
  // range gives true. A mask of several classes accepts a character of any of them.
  bool IsClass(std::ctype_base::mask mask, size_t pos = 0, size_t len = npos) const;

  // ---- Trimming: in place (returning *this) and as copies ----
  kaString& TrimLeft(char c);
  kaString& TrimRight(char c);
  kaString& Trim(char c);
  kaString& TrimLeft(const std::string& set);  // any character of the set
  kaString& TrimRight(const std::string& set);
  kaString& Trim(const std::string& set);
  kaString& TrimLeftText(const std::string& text);  // the whole text, repeated
  kaString& TrimRightText(const std::string& text);
  kaString& TrimText(const std::string& text);
  kaString& TrimLeft(const std::vector<std::string>& texts);  // any of the whole texts
  kaString& TrimRight(const std::vector<std::string>& texts);
  kaString& Trim(const std::vector<std::string>& texts);
  kaString TrimLeftCopy(char c) const;
  kaString TrimRightCopy(char c) const;
  kaString TrimCopy(char c) const;
  kaString TrimLeftCopy(const std::string& set) const;
  kaString TrimRightCopy(const std::string& set) const;
  kaString TrimCopy(const std::string& set) const;
  kaString TrimLeftTextCopy(const std::string& text) const;
  kaString TrimRightTextCopy(const std::string& text) const;
  kaString TrimTextCopy(const std::string& text) const;
  kaString TrimLeftCopy(const std::vector<std::string>& texts) const;
  kaString TrimRightCopy(const std::vector<std::string>& texts) const;
  kaString TrimCopy(const std::vector<std::string>& texts) const;

  // ---- Replacing and removing ----
  // Every occurrence of what lying wholly inside the range replaced by with; the text outside the
  // range is kept. An empty what replaces nothing.
  kaString& Replace(const std::string& what, const std::string& with, size_t pos = 0,
                    size_t len = npos, bool ignoreCase = false);
  kaString ReplaceCopy(const std::string& what, const std::string& with, size_t pos = 0,
                       size_t len = npos, bool ignoreCase = false) const;
  kaString& Remove(const std::string& what, size_t pos = 0, size_t len = npos);
  kaString RemoveCopy(const std::string& what, size_t pos = 0, size_t len = npos) const;
  static std::string ReplaceIn(const std::string& text, const std::string& what,
                               const std::string& with, size_t pos = 0, size_t len = npos);
  // Backward: the occurrences lying wholly inside pos - len .. pos (pos npos: the end).
  kaString& rReplace(const std::string& what, const std::string& with, size_t pos = npos,
                     size_t len = npos, bool ignoreCase = false);
  kaString rReplaceCopy(const std::string& what, const std::string& with, size_t pos = npos,
                        size_t len = npos, bool ignoreCase = false) const;
  kaString& rRemove(const std::string& what, size_t pos = npos, size_t len = npos);
  kaString rRemoveCopy(const std::string& what, size_t pos = npos, size_t len = npos) const;
  static std::string rReplaceIn(const std::string& text, const std::string& what,
                                const std::string& with, size_t pos = npos, size_t len = npos);
  // The character forms are not available: they raise 5 ("Ez a funkció még nem működőképes!").
  kaString& Replace(char what, char with, size_t pos, size_t len, int count, bool ignoreCase);
  kaString ReplaceCopy(char what, char with, size_t pos, size_t len, int count,
                       bool ignoreCase) const;
  kaString& rReplace(char what, char with, size_t pos, size_t len, int count, bool ignoreCase);
  kaString rReplaceCopy(char what, char with, size_t pos, size_t len, int count,
                        bool ignoreCase) const;

  // ---- Searching: the position, or npos ----
  size_t Find(const std::string& what, size_t start = 0, bool ignoreCase = false) const;
  size_t RFind(const std::string& what, size_t start = npos, bool ignoreCase = false) const;

  // Appends the pieces between separators to out (not cleared): an empty string gives none, a
  // leading or trailing separator an empty piece. With upper non-empty pieces are upper-cased
  // by the C runtime. An empty separator gives the whole string as one piece.
  void Split(std::vector<std::string>& out, char sep, bool upper = false) const;
  void Split(std::vector<std::string>& out, const std::string& sep, bool upper = false) const;

  // ---- Assignment and appending (texts keep the own locale) ----
  kaString& operator=(const std::string& text);
  kaString& operator=(const char* text);
  kaString& operator=(char c);
  kaString& operator=(short value);  // decimal
  kaString& operator=(unsigned short value);
  kaString& operator=(int value);
  kaString& operator=(unsigned int value);
  kaString& operator=(long value);
  kaString& operator=(unsigned long value);
  kaString& operator=(double value);  // 16 significant digits
  using std::string::operator+=;      // characters and initializer lists as std::string has them
  kaString& operator+=(const kaString& text);  // the text only
  kaString& operator+=(const std::string& text);
  kaString& operator+=(const char* text);
  kaString& operator+=(short value);  // decimal
  kaString& operator+=(unsigned short value);
  kaString& operator+=(int value);
  kaString& operator+=(unsigned int value);
  kaString& operator+=(long value);
  kaString& operator+=(unsigned long value);
  kaString& operator+=(double value);  // two fraction digits
  kaString& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // ---- Conversion to numbers (the C runtime's atoi/atol/atof; 0 for no number) ----
  short ToShort() const;
  unsigned short ToUShort() const;
  int32_t ToInt() const;
  uint32_t ToUInt() const;
  int32_t ToLong() const;
  uint32_t ToULong() const;
  double ToDouble() const;

  // ---- Comparison ----
  // strcmp's sign, with ignoreCase of the texts upper-cased by the C runtime.
  static int Compare(const std::string& a, const std::string& b, bool ignoreCase = false);
  // The locale's collate compare, with ignoreCase of the texts upper-cased with that locale.
  static int CompareLocale(const std::string& a, const std::string& b, const std::locale& locale,
                           bool ignoreCase = false);
  // False when the two strings' locales differ; otherwise the collate compare gives 0.
  bool operator==(const kaString& other) const;
  bool operator!=(const kaString& other) const;
  // Raise 4 ("Nem megengedett művelet!") when the locales differ.
  bool operator<(const kaString& other) const;
  bool operator>(const kaString& other) const;
  bool operator==(const std::string& other) const;
  // The same as against a std::string; without it a text literal would match the standard
  // library's byte compare as well, and the call would be ambiguous.
  bool operator==(const char* other) const;
  bool operator<(const std::string& other) const;
  bool operator>(const std::string& other) const;

 protected:
  std::unique_ptr<std::locale> locale_;  // null: no own locale

 private:
  // The own locale, or the global one.
  std::locale Locale() const { return locale_ ? *locale_ : std::locale(); }
  void Convert(size_t pos, size_t len, bool useLocale, bool upper);
};
