// The steps of the TqlSql program: the command line "user/password@connection @file", the login
// without a dialog, opening the tablespaces, running the script and the result codes. Everything
// is printed through one console. The program's main only adds the exit status mapping.
// One thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "TqlSqlConsole.h"

// The pieces of the first argument; a missing piece is empty.
struct TqlSqlLoginArg {
  std::string user;        // up to the first "/"
  std::string password;    // then up to the next "@"
  std::string connection;  // then up to the next blank
};

// Splits the first argument as a tokenizer that reads a run of delimiters as one: so
// "scott/@conn" has the password "conn" and no connection, and a password may hold "/".
TqlSqlLoginArg SplitLoginArg(std::string_view arg);
// The script's name from the second argument: after any leading "@", up to the next "@".
std::string FileNameArg(std::string_view arg);

// Logs in, then runs the script; returns 0, 3 for a missing piece (after its message), 10014
// when the login is refused ("Cannot create connection"), or the code of an error of the
// system's own family (printed as the error block). loginArg is code page 1250; fileArg the
// second argument as given (its file name is used as the path bytes).
int RunCommandLine(TqlSqlConsole& console, const std::string& loginArg, const std::string& fileArg);
// Opens SYSDB and the tablespaces it lists on the handle and runs the file, printing each
// statement's result. Nothing runs when SYSDB cannot be opened for a fault of the service: the
// library's code is raised with its name (10065 for a damaged one); nor when the service holds no
// SYSDB or it lists none: 10004. A listed tablespace that cannot be opened is skipped. Also raises
// 10011 when the file cannot be read, and the tokenizer's errors.
int RunScript(TqlSqlConsole& console, const std::string& fileName, int32_t handle);

// The program: the usage text (code 1) for no argument, one argument or "-?" / "/?" alone; else
// the command line. Arguments are external text (UTF-8 when valid, else code page 1250).
int TqlSqlMain(TqlSqlConsole& console, int argc, const char* const* argv);

// Runs body; an error of the system's own family that escapes it is printed as the error block,
// any other exception with its text, and both give code 2.
int RunGuarded(TqlSqlConsole& console, const std::function<int()>& body);
