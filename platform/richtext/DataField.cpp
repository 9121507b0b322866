/*
 * Data fields of a rich-text document, each a U+FFFC character with a field character format. The
 * public functions validate names, build and recognise that format, and insert a field at a cursor
 * as one undo step. EnableDataFields registers DataFieldHandler, which sizes and draws each field
 * as its "<<NAME>>" marker in the field's font. PlainTextWithFields walks frames and blocks,
 * writing markers in place of fields and dropping other objects.
 */
#include "DataField.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QObject>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>

#include "Cp1250.h"

namespace kavrich {
namespace {

// Draws a field as its marker in the field's own font, sitting on the text's baseline.
class DataFieldHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  // The parent, the document layout in EnableDataFields, owns and deletes the handler.
  explicit DataFieldHandler(QObject* parent) : QObject(parent) {}

  // Width is the marker's advance in the device-adjusted font, and height is the ascent alone, so
  // the object rests on the baseline.
  QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override {
    const QFontMetricsF metrics(Font(doc, format));
    // An inline object stands on the baseline: its height is the ascent only.
    return QSizeF(metrics.horizontalAdvance(Marker(format)), metrics.ascent());
  }

  // Drawn through a text layout like the document's own text, so a painter scaled from the
  // document's pixels to a printer's draws it at the right size.
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                  const QTextFormat& format) override {
    const QTextCharFormat chars = format.toCharFormat();
    QTextLayout layout(Marker(format), Font(doc, format));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // An invalid line leaves nothing to draw, so the painter is not touched.
    if (!line.isValid()) return;
    // save and restore keep the pen change from reaching later drawing.
    painter->save();
    if (chars.foreground().style() != Qt::NoBrush) painter->setPen(chars.foreground().color());
    // rect's bottom is the baseline; moving up by the line's ascent puts the layout's top where
    // its baseline meets it.
    layout.draw(painter, QPointF(rect.left(), rect.bottom() - line.ascent()));
    painter->restore();
  }

 private:
  // The field's font as the document's layout measures its text.
  static QFont Font(QTextDocument* doc, const QTextFormat& format) {
    const QFont font = format.toCharFormat().font();
    QPaintDevice* device =
        doc && doc->documentLayout() ? doc->documentLayout()->paintDevice() : nullptr;
    // Binding the font to the layout's paint device gives it that device's metrics. Without a
    // layout or device, the plain format font is used.
    return device ? QFont(font, device) : font;
  }
  static QString Marker(const QTextFormat& format) {
    return DataFieldMarker(format.stringProperty(kDataFieldNameProperty));
  }
};

// '_' may appear anywhere, and ASCII digits anywhere but first. Letters must be upper case and
// accepted by the cp1250 mapping (result >= 0). For example, "A2" passes and "2A" fails.
bool IsNameChar(QChar c, bool first) {
  if (c == u'_') return true;
  if (c.isDigit()) return !first && c.unicode() < 128;
  return c.isUpper() && kav::UnicodeToCp1250(c.unicode()) >= 0;
}

// Declared ahead because frames and blocks recurse into each other.
void AppendFrameText(QTextFrame* frame, QString* out, bool* firstBlock);

// firstBlock is shared across the whole walk, so '\n' goes only between blocks, even across nested
// frames: "a" then "b" gives "a\nb".
void AppendBlockText(const QTextBlock& block, QString* out, bool* firstBlock) {
  if (!*firstBlock) out->append(u'\n');
  *firstBlock = false;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.isValid()) continue;
    const QTextCharFormat format = fragment.charFormat();
    QString text = fragment.text();
    // A fragment has one format, so every U+FFFC in it becomes the same thing: the marker for a
    // field, or nothing for any other object.
    if (text.contains(QChar::ObjectReplacementCharacter)) {
      const QString replacement =
          IsDataField(format) ? DataFieldMarker(DataFieldName(format)) : QString();
      text.replace(QChar::ObjectReplacementCharacter, replacement);
    }
    // Soft line breaks within a paragraph come out as '\n' too.
    text.replace(QChar::LineSeparator, u'\n');
    out->append(text);
  }
}

void AppendFrameText(QTextFrame* frame, QString* out, bool* firstBlock) {
  for (auto it = frame->begin(); !it.atEnd(); ++it) {
    // Tables are child frames, so their cells recurse and each cell block adds its own '\n'.
    if (QTextFrame* child = it.currentFrame()) {
      AppendFrameText(child, out, firstBlock);
    } else {
      AppendBlockText(it.currentBlock(), out, firstBlock);
    }
  }
}

}  // namespace

bool IsDataFieldName(const QString& name) {
  if (name.isEmpty() || name.size() > kMaxDataFieldNameLength) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (!IsNameChar(name[i], i == 0)) return false;
  }
  return true;
}

QString DataFieldMarker(const QString& name) {
  return QStringLiteral("<<") + name + QStringLiteral(">>");
}

// Object index and image name from the base are cleared, so a base taken from an image does not
// carry them into the field.
QTextCharFormat DataFieldFormat(const QTextCharFormat& base, const QString& name) {
  QTextCharFormat format = base;
  format.clearProperty(QTextFormat::ObjectIndex);
  format.clearProperty(QTextFormat::ImageName);
  format.setObjectType(kDataFieldObjectType);
  format.setProperty(kDataFieldNameProperty, name);
  return format;
}

bool IsDataField(const QTextFormat& format) {
  return format.objectType() == kDataFieldObjectType && format.hasProperty(kDataFieldNameProperty);
}

QString DataFieldName(const QTextFormat& format) {
  return IsDataField(format) ? format.stringProperty(kDataFieldNameProperty) : QString();
}

void EnableDataFields(QTextDocument* document) {
  QAbstractTextDocumentLayout* layout = document->documentLayout();
  // A handler already registered for the type is kept, so repeated calls add nothing.
  if (layout->handlerForObject(kDataFieldObjectType) != nullptr) return;
  layout->registerHandler(kDataFieldObjectType, new DataFieldHandler(layout));
}

bool InsertDataField(QTextCursor& cursor, const QString& name) {
  // An invalid name or null cursor returns before the document or cursor is touched.
  if (!IsDataFieldName(name) || cursor.isNull()) return false;
  EnableDataFields(cursor.document());
  QTextCharFormat base = cursor.charFormat();
  // The base loses any field identity, so it can serve as the format for text typed afterwards.
  base.clearProperty(kDataFieldNameProperty);
  base.setObjectType(QTextFormat::NoObject);
  // The edit block makes the insertion, including the removal of any selection, a single undo
  // step.
  cursor.beginEditBlock();
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), DataFieldFormat(base, name));
  cursor.endEditBlock();
  // Text typed after the field takes the surrounding format, not the field's.
  cursor.setCharFormat(base);
  return true;
}

QString PlainTextWithFields(const QTextDocument& document) {
  QString out;
  // Starting true means the first block gets no leading '\n'.
  bool firstBlock = true;
  AppendFrameText(document.rootFrame(), &out, &firstBlock);
  return out;
}

}  // namespace kavrich

#include "DataField.moc"
