/*
 * Writes code page 1250 text to one stream, converting it to UTF-8 only when it holds a byte above
 * 0x7F. Cells, the usage lines and the error block all go through Write. ExitStatus folds a result
 * code into one byte.
 */
#include "TqlSqlConsole.h"

#include <algorithm>

#include "Cp1250.h"

namespace {

// Code page 1250 texts.
constexpr char kPositionFormat[] = "Modul: %s\nElj\xE1r\xE1s: %s\nSor: %d";
// Split so that "d" is not read as part of the \xF3 escape.
constexpr char kCodeLabel[] =
    "\nK\xF3"
    "d: ";
constexpr char kMessageLabel[] = "\n\xDCzenet: ";

}  // namespace

TqlSqlConsole::TqlSqlConsole(std::FILE* out) : out_(out) {}

void TqlSqlConsole::Write(std::string_view cp1250) {
  // ASCII reads the same in both, and most of what is printed is ASCII.
  const bool ascii = std::all_of(cp1250.begin(), cp1250.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::fwrite(cp1250.data(), 1, cp1250.size(), out_);
    return;
  }
  const std::string utf8 = kav::Cp1250ToUtf8(cp1250);
  std::fwrite(utf8.data(), 1, utf8.size(), out_);
}

void TqlSqlConsole::WriteCell(std::string_view cp1250, size_t width) {
  static constexpr char kBlanks[] =
      "                                                                ";
  Write(cp1250);
  // One byte of code page 1250 is one character, so bytes count the width.
  for (size_t pad = (cp1250.size() < width ? width - cp1250.size() : 0) + 1; pad > 0;) {
    // Blanks are written in chunks no longer than kBlanks, so any width works.
    const size_t n = std::min(pad, sizeof kBlanks - 1);
    std::fwrite(kBlanks, 1, n, out_);
    pad -= n;
  }
}

void TqlSqlConsole::WriteUsage() {
  static const char* const kLines[] = {
      ("Haszn\xE1lat m\xF3"
       "dja:\n"),  // split: "d" would continue the \xF3 escape
      "tqlsql user/password@connection @file ahol\n",
      "   user:      az adatb\xE1zisba bejelentkez\xF5 felhaszn\xE1l\xF3\n",
      "   password:  felhaszn\xE1l\xF3 jelszava\n",
      "   conection: adatb\xE1zis neve\n",
      "   file:      feldolgozand\xF3 sql f\xE1jl.\n",
  };
  for (const char* line : kLines) Write(line);
}

void TqlSqlConsole::WriteError(const KavExceptBase& error) { Write(ErrorBlock(error)); }

void TqlSqlConsole::Flush() { std::fflush(out_); }

std::string TqlSqlConsole::ErrorBlock(const KavExceptBase& error) {
  return error.PosAsString(kPositionFormat) + kCodeLabel + std::to_string(error.GetCode()) +
         kMessageLabel + error.what();
}

int TqlSqlConsole::ExitStatus(int code) {
  const int low = code & 0xFF;
  // For example, 256 gives 255, while 10014 gives 30 (10014 & 0xFF).
  return low == 0 && code != 0 ? 255 : low;
}
