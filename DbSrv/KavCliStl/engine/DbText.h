// Text and number conversions of the database client. Text is code page 1250 bytes; nothing here
// depends on the process locale, so a program that sets one (Qt does) reads and writes the same
// values as one that does not.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "DbBytes.h"

// A copy with a-z upper-cased and every other byte kept (names are compared this way).
std::string DbUpper(std::string_view text);

// Leading white space, an optional sign, then decimal digits accumulated into 32 bits with
// wrap-around until the first non-digit. No digits give 0. Never reads past the terminator.
int32_t DbAtol(const char* text);

// Whether a number text, read as a field of the type letter reads it, gives a value the field
// holds: s, i, l and d read the text as DbAtol does (white space, sign, digits up to the first
// other character) but without wrap-around, and hold what their bytes give back (s 16 bits,
// unsigned with the flag; i 32 bits signed; l 32 bits, unsigned with the flag; d 32 bits
// unsigned); f and F read it as DbStrtod does and refuse a number the type would hold only as
// infinity (finite, rounding beyond the type's largest) or only as 0 (not 0, rounding below the
// type's smallest denormal): 1e39 and 1e-50 for f, 1e400 and 1e-400 for F. A number rounded to a
// nearby value of the type fits (3.4028235e38 is the largest float), as do "inf" and 0 as
// written. Any other type letter: true.
bool DbNumberFits(char type, bool isUnsigned, const char* text);

// Leading white space, sign, digits, fraction, exponent (also "inf", "nan", hex floats): the
// longest prefix that is a number, with '.' as the decimal point whatever the locale. None gives 0.
double DbStrtod(const char* text);

// Decimal texts: a leading "-" for negatives, no padding.
std::string DbIntText(int32_t value);
std::string DbUIntText(uint32_t value);

// A double in %g form with at most 16 significant digits and the decimal point '.', without a
// trailing point (100.0 gives "100", 0.1 gives "0.1").
std::string DbDoubleText(double value);
// printf's "%g" (six significant digits) whatever the process locale.
std::string DbGeneralText(double value);

// Case-insensitive order of two texts: a-z folded to A-Z, then bytes compared unsigned. Returns
// below, equal to or above 0.
int DbFoldCompare(const char* a, const char* b);
