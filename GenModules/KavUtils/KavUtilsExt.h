// Further free utilities of the console side: numbers from text with either decimal character,
// the platform family, a loaded module by name, case copies with or without a locale, replacing
// every occurrence within a range, and the range normalisation shared with kaString.
// Pure functions apart from IsWinNT and GetModuleHandleByName; any thread.
#pragma once
#include <locale>
#include <string>

#include "KavUtils.h"

// Every "," read as "."; then atof (0 for text that is no number).
double StrToDouble(std::string text);

// True on the NT family of the original platform, which this one stands for unless the machine
// facts say otherwise.
bool IsWinNT();

// A loaded module by its file name ("libc.so.6", or "libc" before ".so"); the running program for
// an empty name; null when no such module is loaded. The handle serves GetModulePath.
KavModuleHandle GetModuleHandleByName(const std::string& name);

// A lower-cased copy by the C runtime (only A to Z change).
std::string LowerCase(const std::string& text);
// Copies with each character converted by the locale's ctype.
std::string UpperCase(const std::string& text, const std::locale& locale);
std::string LowerCase(const std::string& text, const std::locale& locale);

// Every occurrence of what that ends within pos..pos+len replaced by with, the search going on
// after each inserted text. A range short of the text's end keeps that end fixed before the first
// replacement; a range to the end covers the whole result. An empty what changes nothing.
// Raises 10 ("pos, size: ", pos, size) when pos exceeds the size.
std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with,
                       size_t pos = 0, size_t len = std::string::npos);

// Forward range: 10 ("pos, size: ", pos, size) when pos exceeds the size; len cut to the end.
void CheckRange(const std::string& text, size_t pos, size_t& len);
// Backward range counted from pos towards the start: npos means the size; 10 when pos exceeds
// the size; len cut to pos.
void CheckRangeBack(const std::string& text, size_t& pos, size_t& len);

// Lower-cases a zero-terminated text in place by the C runtime; null is left alone.
void StrLwr(char* text);
