// Writes a QTextDocument as RTF in code page 1250, the stored form of a letter template.
// Pure function over the document (GUI thread, like every use of a QTextDocument).
//
// What is written: the font and colour tables, the style sheet (the names of the paragraph and
// character styles the text uses), the page (paper and margins in twips,
// landscape), paragraphs (alignment, indents, spacing, line height, tab stops, page breaks before),
// characters (font, size, bold, italic, underline, strike-out, colours, super/subscript), tabs and
// line breaks, tables (column widths, borders, merged cells, vertical alignment, shading) and
// pictures as PNG (JPEG as it came). Text is `\'hh` for characters of code page 1250 and `\uN?` for
// the others. A data field is written as its literal, unbroken marker "<<NAME>>".
#pragma once
#include <QByteArray>

#include "RichPage.h"

class QTextDocument;

namespace kavrich {

// The whole document (or a piece copied out of one, for the clipboard) as RTF bytes (ASCII apart
// from the raw code-page bytes of field names). A page break is written as the paragraph's
// \pagebb, the first paragraph's too (RichPages.h); none in a table cell, where none starts.
QByteArray WriteRtf(const QTextDocument& document, const PageLayout& page);

}  // namespace kavrich
