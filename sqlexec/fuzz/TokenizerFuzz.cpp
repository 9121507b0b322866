// SQL script text: any bytes tokenize into statements or raise the system's error.
#include <cstdint>

#include "KavExcept.h"
#include "TqlSqlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TqlSqlParser parser;
  TqlSqlStatements statements;
  try {
    parser.Parse(reinterpret_cast<const char*>(data), size, statements);
  } catch (const KavExceptBase&) {}
  return 0;
}
