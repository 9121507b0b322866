// TqlSql: the console SQL executor. "TqlSql user/password@connection @file" logs in through the
// registry connection, opens the tablespaces, runs the script file and prints each statement's
// result to standard output as UTF-8. The exit status is the result code's low byte (255 when
// that byte is 0 for a failure).
#include <cstdio>

#include "TqlSqlApp.h"
#include "TqlSqlConsole.h"

int main(int argc, char** argv) {
  TqlSqlConsole console(stdout);
  const int code = TqlSqlMain(console, argc, argv);
  console.Flush();
  return TqlSqlConsole::ExitStatus(code);
}
