// TqlSqlResultPrinter: prints each statement's result for the console: the result text on a line
// of its own, and after a query the rows of its result view as a text table. The runner calls it
// through its per-statement callback. One thread.
#pragma once
#include <functional>
#include <string_view>

#include "DbStruct.h"
#include "TqlFileImport.h"
#include "TqlSqlConsole.h"

class TqlSqlResultPrinter {
 public:
  // Prints the rows of the runner's last query (header line, then one line per row) with
  // WriteCell and ColumnWidth. It may raise errors of the system's own family.
  using RowPrinter = std::function<void(TqlFileImport& runner, TqlSqlConsole& console)>;

  // Prints for runner onto console (neither owned); rows may be empty, and then a query prints
  // its result text only.
  TqlSqlResultPrinter(TqlFileImport& runner, TqlSqlConsole& console, RowPrinter rows);
  TqlSqlResultPrinter(const TqlSqlResultPrinter&) = delete;
  TqlSqlResultPrinter& operator=(const TqlSqlResultPrinter&) = delete;
  virtual ~TqlSqlResultPrinter() = default;

  // Registers the printer as the runner's per-statement callback.
  void Attach();
  // The result text and "\n"; when the statement's result kind is rows, the rows. An error of the
  // system's own family while the rows print is caught: its message is printed (no line end) unless
  // its code is 2011 (a view without a table), and the script goes on.
  void PrintStatementResult();

  // The width of a result column: by the field's type letter ("F", "f": 16; "c": its length plus
  // 1; "i", "l": 12; "s": 6; any other: 10), or the name's length plus 1 when the name is at
  // least that long.
  static size_t ColumnWidth(const FIELD_ENTRY_S& field, std::string_view name);
  // The rows of the runner's result view: the header line of its columns, then one line per row,
  // read from a copy so the view itself stays where it is. Nothing without a view; a view
  // without a table raises 2011.
  static void PrintViewRows(TqlFileImport& runner, TqlSqlConsole& console);

 private:
  static void Callback(void* printer);

  TqlFileImport& runner_;
  TqlSqlConsole& console_;
  RowPrinter rows_;
};
