// Reads RTF into a QTextDocument: what the writer writes, and what other word processors write
// (\uN with \ucN, code pages by font charset, unknown {\*\...} groups skipped, \shppict preferred
// to \nonshppict, \bin data, field results, the page background shape). GUI thread, like every use
// of a QTextDocument.
//
// RTF bytes are outside input. Group depth, numbers, table sizes and pictures are bounded;
// truncated or malformed RTF gives what could be read and never throws or crashes. A NUL byte
// ends the input (stored templates carry a closing zero).
//
// Each "<<NAME>>" whose name is a field name (DataField.h) becomes a data-field object.
#pragma once
#include <QByteArray>
#include <QByteArrayView>

#include "RichPage.h"

class QTextCursor;
class QTextDocument;

namespace kavrich {

struct RtfReadResult {
  // The page the RTF names (\paperw, \margl, ..., \landscape); the defaults where it names none.
  PageLayout page;
  bool hasPage = false;  // true when the RTF names the paper size
  // False when the input was no RTF, ended inside a group, or a limit cut something off.
  bool complete = true;
};

// Replaces the document's content (and its resources) with the RTF, without an undo step; the
// page background (RichFormats.h) becomes the RTF's, or none.
RtfReadResult ReadRtf(QByteArrayView rtf, QTextDocument* document);

// Adds the RTF after the document's content, starting in a new paragraph unless the document is
// empty; with `pageBreakBefore` that paragraph starts a new page. An empty document also takes
// the RTF's page background. No undo step (a merge builds its letters this way).
RtfReadResult AppendRtf(QByteArrayView rtf, QTextDocument* document, bool pageBreakBefore);

// Inserts the RTF at the cursor (replacing its selection) as one undoable step; pastes use it.
// The page background stays as it is.
RtfReadResult InsertRtf(QByteArrayView rtf, QTextCursor& cursor);

}  // namespace kavrich
