/*
 * Prints each statement's result text on its own line and, when the result kind is rows and a row
 * printer was given, hands the rows to it. Attach registers the static Callback with this printer
 * as its pointer, and Callback casts it back. PrintViewRows walks a copy of the result view. It
 * sizes each column from its field type and its name, then writes a header line and one line per
 * fetched row.
 */
#include "TqlSqlResultPrinter.h"

#include <string>

#include "DbDescError.h"
#include "TqlView.h"

TqlSqlResultPrinter::TqlSqlResultPrinter(TqlFileImport& runner, TqlSqlConsole& console,
                                         RowPrinter rows)
    : runner_(runner), console_(console), rows_(std::move(rows)) {}

void TqlSqlResultPrinter::Attach() { runner_.SetCallback(this, &TqlSqlResultPrinter::Callback); }

void TqlSqlResultPrinter::Callback(void* printer) {
  static_cast<TqlSqlResultPrinter*>(printer)->PrintStatementResult();
}

void TqlSqlResultPrinter::PrintStatementResult() {
  const std::string text = runner_.GetResultText();
  console_.Write(text);
  console_.Write("\n");
  if (!rows_ || runner_.GetResultKind() != TqlSqlResultKind::kRows) return;
  try {
    rows_(runner_, console_);
  } catch (const KavExceptBase& e) {
    if (e.GetCode() != kDbErrNotInitialised) console_.Write(e.what());
  }
}

size_t TqlSqlResultPrinter::ColumnWidth(const FIELD_ENTRY_S& field, std::string_view name) {
  size_t width = 10;
  switch (field.type) {
    case 'F':
    case 'f': width = 16; break;
    case 'c': width = static_cast<size_t>(field.length > 0 ? field.length : 0) + 1; break;
    case 'i':
    case 'l': width = 12; break;
    case 's': width = 6; break;
    default: break;
  }
  // Example: type 'c' with length 5 gives 6, and the 7-byte name "ADDRESS" is not shorter than
  // that, so the width is 8.
  return name.size() >= width ? name.size() + 1 : width;
}

void TqlSqlResultPrinter::PrintViewRows(TqlFileImport& runner, TqlSqlConsole& console) {
  const TqlView* result = runner.GetExecutor().GetResultView();
  if (!result) return;
  TqlView view(*result);
  if (view.GetTableCount() == 0) return;
  const int columns = view.GetFldCount();
  std::vector<std::string> names;
  view.GetFldList(names);
  std::vector<size_t> widths;
  for (size_t i = 0; i < names.size(); ++i) {
    widths.push_back(
        ColumnWidth(view.FldByPos(static_cast<unsigned>(i)).GetFieldEntry(), names[i]));
    console.WriteCell(names[i], widths.back());
  }
  console.Write("\n");
  while (view.Fetch()) {
    for (int i = 0; i < columns; ++i) {
      // A column beyond the header's names falls back to width 10.
      const size_t width = static_cast<size_t>(i) < widths.size() ? widths[i] : 10;
      console.WriteCell(static_cast<std::string>(view.FldByPos(static_cast<unsigned>(i))), width);
    }
    console.Write("\n");
  }
}
