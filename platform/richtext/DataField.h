// Data fields of a letter template: a field is one inline object in the document, drawn as
// "<<NAME>>" in the text's font, and written to RTF as that literal, unbroken text so a merge can
// replace it in the stored bytes. GUI thread (documents and their layouts are not thread-safe).
//
// In a QTextDocument a field is the object replacement character U+FFFC with a character format
// whose object type is kDataFieldObjectType and whose kDataFieldNameProperty holds the name; so
// one backspace removes it and undo brings it back.
#pragma once
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;

namespace kavrich {

inline constexpr int kDataFieldObjectType = QTextFormat::UserObject + 1;
inline constexpr int kDataFieldNameProperty = QTextFormat::UserProperty + 1;
inline constexpr int kMaxDataFieldNameLength = 64;

// A field name: 1 to 64 characters, upper-case letters of code page 1250, digits and '_', not
// starting with a digit ("UGYFEL_NEV", "CÍM2").
bool IsDataFieldName(const QString& name);

// "<<" + name + ">>".
QString DataFieldMarker(const QString& name);

// `base` (font, size, colour of the surrounding text) made into the format of the field `name`.
QTextCharFormat DataFieldFormat(const QTextCharFormat& base, const QString& name);

bool IsDataField(const QTextFormat& format);
// The field's name, empty when the format is no field.
QString DataFieldName(const QTextFormat& format);

// Registers the drawing of fields with the document's layout (once per layout; calling again is
// harmless). Every document that shows or prints fields needs it; the reader and the editor call
// it.
void EnableDataFields(QTextDocument* document);

// Inserts the field at the cursor (replacing its selection) in the cursor's character format, as
// one undoable step. Returns false and changes nothing when the name is no field name.
bool InsertDataField(QTextCursor& cursor, const QString& name);

// The document's text with each field written as its marker and each other object (picture)
// dropped; paragraphs end with '\n' (no trailing one), table cells are separated by '\n' too.
QString PlainTextWithFields(const QTextDocument& document);

}  // namespace kavrich
