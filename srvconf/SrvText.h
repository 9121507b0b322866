// Text helpers of the server configuration library. Case rules are ASCII only (the C runtime's
// in the "C" locale), as names are code page 1250 bytes.
#pragma once
#include <string>
#include <string_view>

// A copy with A-Z turned to a-z; other bytes unchanged.
std::string LowerAscii(std::string_view text);

// Equal when equal after LowerAscii.
bool EqualsNoCase(std::string_view a, std::string_view b);
