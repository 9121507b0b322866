// Conversion between code page 1250 (the text inside the libraries and the database) and UTF-8
// (everything outside: Qt, the console, files, the registry file). Pure functions, any thread.
#pragma once
#include <string>
#include <string_view>

namespace kav {

// Every byte maps to one character; the five bytes the code page leaves undefined map to the
// C1 control of the same value, so all 256 bytes survive a round trip.
std::string Cp1250ToUtf8(std::string_view cp1250);

// Characters the code page cannot hold become '?'; malformed UTF-8 sequences become '?' per byte.
std::string Utf8ToCp1250(std::string_view utf8);

// Decodes the UTF-8 sequence at s[i] into cp; returns its length, 0 when it is malformed or cut
// short by the end of s (an overlong form, a surrogate, beyond U+10FFFF).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Text from outside whose encoding is not declared (arguments, script files): UTF-8 when it is
// valid UTF-8, otherwise taken as code page 1250 already.
std::string ExternalToCp1250(std::string_view bytes);

// The Unicode code point of one cp1250 byte.
char32_t Cp1250ToUnicode(unsigned char byte);

// The cp1250 byte of a code point, or -1 when the code page has none.
int UnicodeToCp1250(char32_t cp);

}  // namespace kav
