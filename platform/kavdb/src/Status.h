// Failure of an engine operation: a status code of the library table, carried out to the C
// boundary. Inside the engine every failure is thrown as DbFailure; the exported functions turn it
// into the code.
#pragma once
#include <cstdint>

#include "kavdbcli.h"

namespace kavdb {

struct DbFailure {
  int32_t code;
};

[[noreturn]] inline void Fail(int32_t code) { throw DbFailure{code}; }

// Maps an SQLite result code to a library code (busy: timeout, damaged: 10065, ...).
int32_t CodeOfSqlite(int rc);
[[noreturn]] void FailSqlite(int rc);

}  // namespace kavdb
