// Fitting tables to the text width of a page: a table wider than the text would run off the paper,
// its far columns neither shown nor printed. The reader, the editor and the print copy all fit with
// these, each against the page the table is laid out on. GUI thread, like every QTextDocument.
#pragma once

class QTextDocument;
class QTextTableFormat;

namespace kavrich {

// Fits a table's format to a text `textWidthPx` document pixels wide: a given table width beyond
// it becomes 100 %, and when its columns together are wider than the text they become shares of it
// in their proportions (in fiftieths of a percent adding up to the whole, as RTF keeps them), so
// the table fits this page and any other. A table that fits keeps its widths; a writer's rounding
// of its cell edges (20 twips) is no excess. True when the format changed.
bool FitTableFormat(QTextTableFormat* format, double textWidthPx);

// FitTableFormat on every table of the document, nested ones too. Each change is an edit of the
// document as any other (undo and the modified flag record it as the document is set to). True
// when a table changed. Call it outside any edit block: inside one, the document does not yet
// list the tables the block added.
bool FitTables(QTextDocument* document, double textWidthPx);

// True when FitTables would change nothing.
bool TablesFit(const QTextDocument& document, double textWidthPx);

}  // namespace kavrich
