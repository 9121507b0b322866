// TqlSqlConsole: the console side of TqlSql. Everything the program prints goes through it to
// one stream (standard output): texts of code page 1250 converted to UTF-8, written as they stand
// (never read as a format), padded to widths counted in characters. It also builds the console
// error block and maps the program's result codes to process exit statuses. One thread.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "KavExcept.h"

// The program's result codes besides the error codes of the system's exception family.
enum TqlSqlCode : int {
  kTqlSqlOk = 0,
  kTqlSqlUsage = 1,             // the usage text was shown
  kTqlSqlUnexpected = 2,        // an error that escaped everything else
  kTqlSqlBadParam = 3,          // the user, connection or file argument is missing
  kTqlSqlNoConnection = 10014,  // the login failed
};

class TqlSqlConsole {
 public:
  // Writes to out (not owned; standard output in the program).
  explicit TqlSqlConsole(std::FILE* out);
  TqlSqlConsole(const TqlSqlConsole&) = delete;
  TqlSqlConsole& operator=(const TqlSqlConsole&) = delete;
  virtual ~TqlSqlConsole() = default;

  // Writes the code page 1250 text as UTF-8.
  void Write(std::string_view cp1250);
  // Writes the text left-aligned and padded with blanks to width characters, then one blank; a
  // longer text is written whole.
  void WriteCell(std::string_view cp1250, size_t width);
  // The six lines of the usage text.
  void WriteUsage();
  // The console error block of the error, with no line end after it.
  void WriteError(const KavExceptBase& error);
  // Pushes everything written to the stream's file.
  void Flush();

  // "<position block>\nKód: <code>\nÜzenet: <message>", code page 1250; the position block
  // ("Modul: ..\nEljárás: ..\nSor: ..") is empty when the error carries no module.
  static std::string ErrorBlock(const KavExceptBase& error);
  // The process exit status of a result code: its low byte, except that a code whose low byte
  // is 0 gives 255, so that no failure reads as success.
  static int ExitStatus(int code);

 private:
  std::FILE* out_;
};
