// KavRichEdit's formatting beyond single character attributes: the style sheet's styles, the font
// dialog's choice, pictures' sizes, paragraph and cell fills, and the page's background.
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

#include "KavRichEdit.h"
#include "RichFormats.h"
#include "RichImages.h"
#include "RichStyles.h"

namespace kavrich {
namespace {

// Calls `change(cursor, format)` for each run of equal character format inside the selection, the
// cursor selecting that run.
template <class Change>
void ForEachRun(const QTextCursor& selection, Change&& change) {
  QTextDocument* document = selection.document();
  const int start = selection.selectionStart();
  const int end = selection.selectionEnd();
  // Walks the paragraphs from the one holding the selection's start, stopping at the first one
  // that starts at or after its end, and clips each fragment to the selection. For example, a
  // selection 5-12 and a fragment at 3-8 give the run 5-8.
  for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int from = std::max(start, fragment.position());
      const int to = std::min(end, fragment.position() + fragment.length());
      // Fragments lying wholly before or after the selection clip to an empty range and are
      // skipped.
      if (from >= to) continue;
      // A cursor of its own for each run, so that the caller's setCharFormat touches only that
      // run.
      QTextCursor run(document);
      run.setPosition(from);
      run.setPosition(to, QTextCursor::KeepAnchor);
      change(run, fragment.charFormat());
    }
  }
}

// Calls `change(cursor, block)` for each paragraph the selection touches.
template <class Change>
void ForEachBlock(const QTextCursor& selection, Change&& change) {
  QTextDocument* document = selection.document();
  // The last paragraph is found first, and the loop stops after it. A caret without a selection
  // has equal start and end, so it visits exactly one paragraph. A selection ending at a
  // paragraph's start still includes that paragraph.
  const QTextBlock last = document->findBlock(selection.selectionEnd());
  for (QTextBlock block = document->findBlock(selection.selectionStart()); block.isValid();
       block = block.next()) {
    // A cursor in the paragraph is enough: setBlockFormat applies to the whole paragraph it stands
    // in.
    QTextCursor at(block);
    change(at, block);
    if (block == last) break;
  }
}

QTextCharFormat StyledFormat(QTextCharFormat format, const TextStyle& style) {
  // A merge, so the run's own properties that the style does not name (a data field's, for one)
  // survive.
  format.merge(TextStyleFormat(style));
  // The normal text style leaves no style name on the text, and CurrentTextStyle reports an empty
  // name as kNormalTextStyle.
  if (QLatin1String(style.name) == QLatin1String(kNormalTextStyle))
    format.clearProperty(kTextStyleProperty);
  return format;
}

// The pixel of the picture plane (tiles laid from the page's top-left corner) under `offset`.
QPoint TileOffset(const QPoint& planePoint, const QSize& tile) {
  // The remainder is made non-negative, so points left of or above the origin still fall inside a
  // tile. For example, value -5 with size 100 gives (-5 + 100) % 100 = 95.
  const auto wrap = [](int value, int size) { return ((value % size) + size) % size; };
  return QPoint(wrap(planePoint.x(), tile.width()), wrap(planePoint.y(), tile.height()));
}

}  // namespace

bool KavRichEdit::HasPageBreak() const {
  // A bit test, so a policy that also holds other flags still counts as a break.
  return textCursor().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

QTextCursor KavRichEdit::PictureAtCaret() const {
  const QTextCursor caret = textCursor();
  QTextCursor probe(document());
  const auto pictureAt = [&](int position) {
    // Both ends of the one-character probe must stay inside the document's character count.
    if (position < 0 || position + 1 >= document()->characterCount()) return false;
    probe.setPosition(position);
    probe.setPosition(position + 1, QTextCursor::KeepAnchor);
    // With the probe selecting [position, position+1), its char format is the format of the
    // character at `position`.
    return probe.charFormat().isImageFormat();
  };
  // With a selection, only a selection of exactly one character that is a picture counts; any
  // other selection gives a null cursor.
  if (caret.hasSelection()) {
    if (caret.selectionEnd() - caret.selectionStart() == 1 && pictureAt(caret.selectionStart()))
      return probe;
    return QTextCursor();
  }
  // The character after the caret is tried first. Because || short-circuits, the probe keeps the
  // first match.
  if (pictureAt(caret.position()) || pictureAt(caret.position() - 1)) return probe;
  return QTextCursor();
}

QSizeF KavRichEdit::PictureSize() const {
  const QTextCursor picture = PictureAtCaret();
  if (picture.isNull()) return QSizeF();
  const QTextImageFormat format = picture.charFormat().toImageFormat();
  QSizeF size(format.width(), format.height());
  const QImage image = ImageOf(*document(), format.name());
  // A side the format does not set (0 or less) takes the image's natural size, each side on its
  // own. For example, width 200 with no height on a 400x300 image gives 200x300.
  if (size.width() <= 0) size.setWidth(image.width());
  if (size.height() <= 0) size.setHeight(image.height());
  return size;
}

bool KavRichEdit::SetPictureSize(const QSizeF& size) {
  QTextCursor picture = PictureAtCaret();
  // Written as !(in range), so a NaN side fails the test too.
  if (picture.isNull() || !(size.width() >= 1 && size.width() <= kMaxPictureSidePx) ||
      !(size.height() >= 1 && size.height() <= kMaxPictureSidePx))
    return false;
  QTextImageFormat format = picture.charFormat().toImageFormat();
  format.setWidth(size.width());
  format.setHeight(size.height());
  // Setting the format on the cursor that selects the picture character makes the resize an
  // undoable edit.
  picture.setCharFormat(format);
  return true;
}

QColor KavRichEdit::PageColor() const {
  const QBrush brush = document()->rootFrame()->frameFormat().background();
  // A page without a brush reports an invalid colour, which SetPageColor turns back into no
  // background.
  return brush.style() == Qt::NoBrush ? QColor() : brush.color();
}

void KavRichEdit::SetPageColor(const QColor& color) {
  QTextFrameFormat format = document()->rootFrame()->frameFormat();
  if (color.isValid()) {
    format.setBackground(color);
  } else {
    format.clearBackground();
  }
  document()->rootFrame()->setFrameFormat(format);
  // The palette follows the document's format, so the widget shows the change at once.
  ShowPageBackground();
}

QImage KavRichEdit::PageImage() const {
  const QString name =
      document()->rootFrame()->frameFormat().stringProperty(kPageBackgroundImageProperty);
  return name.isEmpty() ? QImage() : ImageOf(*document(), name);
}

bool KavRichEdit::SetPageImage(const QByteArray& encoded) {
  const QString name = AddImage(document(), encoded);
  // An empty name from AddImage means the bytes were no picture; the frame format is left
  // untouched.
  if (name.isEmpty()) return false;
  QTextFrameFormat format = document()->rootFrame()->frameFormat();
  format.setProperty(kPageBackgroundImageProperty, name);
  document()->rootFrame()->setFrameFormat(format);
  ShowPageBackground();
  return true;
}

void KavRichEdit::ClearPageImage() {
  QTextFrameFormat format = document()->rootFrame()->frameFormat();
  // Without a picture there is nothing to clear, and no frame-format change or repaint is made.
  if (!format.hasProperty(kPageBackgroundImageProperty)) return;
  format.clearProperty(kPageBackgroundImageProperty);
  document()->rootFrame()->setFrameFormat(format);
  ShowPageBackground();
}

void KavRichEdit::ShowPageBackground() {
  const QColor color = PageColor();
  const QString name =
      document()->rootFrame()->frameFormat().stringProperty(kPageBackgroundImageProperty);
  // A page without its own colour shows defaultPaper_.
  const QColor paper = color.isValid() ? color : defaultPaper_;
  // Nothing to do when the palette already shows this paper and the same picture is loaded. This
  // skips a palette change and a fresh decode of the picture.
  if (paper == palette().color(QPalette::Base) && name == pageImageName_) return;
  QPalette shown = palette();
  shown.setColor(QPalette::Base, paper);
  // Window as well as Base, so the area around the viewport takes the paper colour too.
  shown.setColor(QPalette::Window, paper);
  setPalette(shown);
  pageImageName_ = name;
  // The picture is decoded once for each change and reused by every paint.
  pagePicture_ = name.isEmpty() ? QPixmap() : QPixmap::fromImage(ImageOf(*document(), name));
  update();
  viewport()->update();
}

// The page's picture lies under the text: multiplied into what the text layer drew, so text stays
// readable on it and white shows the picture.
void KavRichEdit::PaintPagePicture(QWidget* on, const QRegion& region) {
  if (pagePicture_.isNull()) return;
  const QMargins margins = viewportMargins();
  // The page's top-left corner in widget coordinates: the viewport's offset, less the viewport
  // margins and the scroll positions. For example, a viewport at (10,10), left margin 20 and
  // vertical scroll 50 give (-10,-40).
  QPoint origin = viewport()->mapTo(this, QPoint(0, 0)) -
                  QPoint(margins.left() + horizontalScrollBar()->value(),
                         margins.top() + verticalScrollBar()->value());
  // Painting on the viewport uses its own coordinates, so its offset comes off again. The example
  // above becomes (-20,-50).
  if (on == viewport()) origin -= viewport()->mapTo(this, QPoint(0, 0));
  QPainter painter(on);
  painter.setClipRegion(region);
  // Multiply keeps dark text dark, and white text-layer pixels take the picture's colour.
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  const QRect area = region.boundingRect();
  // The tile offset is measured from the page origin, so tiles line up across separate repaints of
  // different areas and scroll positions.
  painter.drawTiledPixmap(area, pagePicture_,
                          TileOffset(area.topLeft() - origin, pagePicture_.size()));
}

void KavRichEdit::paintEvent(QPaintEvent* event) {
  // The order matters: the text layer is drawn first, the picture is multiplied over it, and the
  // selected-cell highlight goes on top.
  QTextEdit::paintEvent(event);
  PaintPagePicture(viewport(), event->region());
  PaintSelectedCell();
}

bool KavRichEdit::event(QEvent* event) {
  const bool handled = QTextEdit::event(event);
  if (event->type() == QEvent::Paint && !pagePicture_.isNull()) {
    // The margins around the viewport are part of the page too.
    const QScrollBar* bar = verticalScrollBar();
    // The paint region less the viewport and the vertical scroll bar: what remains are the margins
    // of the widget itself.
    const QRegion margins = static_cast<QPaintEvent*>(event)->region() -
                            QRegion(viewport()->geometry()) -
                            QRegion(QRect(bar->mapTo(this, QPoint(0, 0)), bar->size()));
    PaintPagePicture(this, margins);
  }
  return handled;
}

bool KavRichEdit::ApplyTextStyle(const QString& name) {
  const TextStyle* style = FindTextStyle(name);
  // Names the sheet knows but does not offer are refused like unknown ones.
  if (!style || !style->offered) return false;
  QTextCursor cursor = textCursor();
  if (!cursor.hasSelection()) {
    // Without a selection, only the format for what is typed next changes; the document is not
    // edited.
    setCurrentCharFormat(StyledFormat(currentCharFormat(), *style));
    return true;
  }
  // All runs change within one edit block, so a single undo reverts the whole style.
  cursor.beginEditBlock();
  ForEachRun(cursor, [&](QTextCursor& run, const QTextCharFormat& format) {
    run.setCharFormat(StyledFormat(format, *style));
  });
  cursor.endEditBlock();
  return true;
}

bool KavRichEdit::ApplyParagraphStyle(const QString& name) {
  const ParagraphStyle* style = FindParagraphStyle(name);
  if (!style) return false;
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  ForEachBlock(cursor, [&](QTextCursor& at, const QTextBlock& block) {
    QTextBlockFormat format = block.blockFormat();
    format.merge(ParagraphStyleFormat(*style));
    // A merge would keep a background the paragraph already had, so a style without one removes it
    // explicitly.
    if (!style->background) format.clearBackground();
    // The sheet's first style leaves no style name on the paragraph, which CurrentParagraphStyle
    // reports as kNormalParagraphStyle.
    if (style == &ParagraphStyles()[0]) format.clearProperty(kParagraphStyleProperty);
    at.setBlockFormat(format);
  });
  cursor.endEditBlock();
  return true;
}

QString KavRichEdit::CurrentTextStyle() const {
  const QString name = TextStyleName(currentCharFormat());
  return name.isEmpty() ? QString::fromLatin1(kNormalTextStyle) : name;
}

QString KavRichEdit::CurrentParagraphStyle() const {
  const QString name = ParagraphStyleName(textCursor().blockFormat());
  return name.isEmpty() ? QString::fromLatin1(kNormalParagraphStyle) : name;
}

bool KavRichEdit::ApplyFont(const QFont& font, const QColor& color) {
  const double size = font.pointSizeF();
  // The same checks as the single-attribute operations. The negated range test also rejects NaN
  // and the -1 that pointSizeF gives for a font sized in pixels.
  if (!IsKnownFontFamily(font.family()) || !(size >= 1 && size <= 1638)) return false;
  QTextCharFormat format;
  format.setFontFamilies({font.family()});
  format.setFontPointSize(size);
  // Only two weights are set: a semi-bold choice becomes Bold, and anything else not bold becomes
  // Normal.
  format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
  format.setFontItalic(font.italic());
  format.setFontUnderline(font.underline());
  format.setFontStrikeOut(font.strikeOut());
  if (color.isValid()) format.setForeground(color);
  // A merge applies the choice to the selection, or to what is typed next, while keeping the
  // properties not set here.
  mergeCurrentCharFormat(format);
  return true;
}

void KavRichEdit::ApplyFillColor(const QColor& color) {
  // The lambda takes a QTextFormat&, so one fill serves both cell formats and paragraph formats.
  const auto fill = [&](QTextFormat& format) {
    if (color.isValid()) {
      format.setBackground(color);
    } else {
      format.clearBackground();
    }
  };
  // Inside a table, the cells take the fill and the paragraphs are left as they are.
  if (ChangeSelectedCells(fill)) return;
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  ForEachBlock(cursor, [&](QTextCursor& at, const QTextBlock& block) {
    QTextBlockFormat format = block.blockFormat();
    fill(format);
    at.setBlockFormat(format);
  });
  cursor.endEditBlock();
}

QColor KavRichEdit::FillColor() const {
  QTextTable* table = CurrentTable();
  // Only the caret's own cell or paragraph is read, not the rest of the selection.
  const QBrush brush = table ? table->cellAt(textCursor()).format().background()
                             : textCursor().blockFormat().background();
  return brush.style() == Qt::NoBrush ? QColor() : brush.color();
}

}  // namespace kavrich
