#include "KavRichEdit.h"

#include <QDropEvent>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "DataField.h"
#include "RichFormats.h"
#include "RichImages.h"
#include "RichStyles.h"
#include "RichTableFit.h"
#include "RtfWriter.h"

namespace kavrich {
namespace {

constexpr double kMinFontSize = 1;
constexpr double kMaxFontSize = 1638;

constexpr const char* kSubstitutes[][2] = {{"Arial", "Liberation Sans"},
                                           {"Helvetica", "Liberation Sans"},
                                           {"Times New Roman", "Liberation Serif"},
                                           {"Courier New", "Liberation Mono"}};

// The copy of [start, end) of `source` in `piece` carries the page breaks of the paragraphs it
// holds from their start: Qt leaves out the break of the first one, and gives the empty
// paragraph a selection ends in the break of the paragraph after it, which stays behind.
void KeepPageBreaks(const QTextDocument& source, int start, int end, QTextDocument* piece) {
  if (start >= end) return;
  const QTextBlock first = source.findBlock(start);
  if (first.position() == start && AsksPageBreak(first) && !QTextCursor(first).currentTable()) {
    SetPageBreak(piece->firstBlock(), true);
  }
  const QTextBlock after = source.findBlock(end);
  if (after.position() == end && piece->blockCount() > 1 && piece->lastBlock().text().isEmpty()) {
    SetPageBreak(piece->lastBlock(), false);
  }
}

}  // namespace

void InstallFontSubstitutes() {
  for (const auto& pair : kSubstitutes) {
    const QString from = QString::fromLatin1(pair[0]);
    if (!QFont::substitutes(from).contains(QString::fromLatin1(pair[1]))) {
      QFont::insertSubstitution(from, QString::fromLatin1(pair[1]));
    }
  }
}

bool IsKnownFontFamily(const QString& family) {
  const QStringList installed = QFontDatabase::families();
  if (installed.contains(family, Qt::CaseInsensitive)) return true;
  for (const QString& substitute : QFont::substitutes(family)) {
    if (installed.contains(substitute, Qt::CaseInsensitive)) return true;
  }
  return false;
}

std::optional<double> ParseFontSize(const QString& text) {
  QString cleaned = text.trimmed();
  cleaned.replace(u',', u'.');
  bool ok = false;
  const double value = cleaned.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < kMinFontSize || value > kMaxFontSize) {
    return std::nullopt;
  }
  return value;
}

KavRichEdit::KavRichEdit(QWidget* parent) : QTextEdit(parent) {
  InstallFontSubstitutes();
  setAcceptRichText(true);
  setTabChangesFocus(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  // The margins around the text are the page's, drawn as paper around the viewport.
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);  // its own, not one inherited from a container
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  setPalette(palette);
  defaultPaper_ = palette.color(QPalette::Base);
  QTextDocument* doc = document();
  doc->setUndoRedoEnabled(false);
  doc->setDocumentMargin(0);
  doc->setDefaultFont(QFont(QStringLiteral("Arial"), 12));
  doc->setUndoRedoEnabled(true);
  EnableDataFields(doc);
  doc->setModified(false);
  connect(this, &QTextEdit::currentCharFormatChanged, this, &KavRichEdit::KeepInsertFormatPlain);
  // Loading, clearing and undo change the page's background as well as the actions do.
  connect(doc, &QTextDocument::contentsChanged, this, &KavRichEdit::ShowPageBackground);
  connect(doc, &QTextDocument::contentsChanged, this, [this] {
    if (selectedCell_.first >= 0) {
      selectedCell_ = {};
      viewport()->update();
    }
  });
  connect(doc, &QTextDocument::contentsChanged, this, &KavRichEdit::TrackLeadingBreak);
  connect(this, &QTextEdit::cursorPositionChanged, this, &KavRichEdit::ForgetSelectedCell);
  connect(this, &QTextEdit::selectionChanged, this, &KavRichEdit::ForgetSelectedCell);
  SetPageLayout(page_);
}

KavRichEdit::~KavRichEdit() = default;

RtfReadResult KavRichEdit::LoadRtf(QByteArrayView rtf) {
  const RtfReadResult result = ReadRtf(rtf, document());
  FitTablesToPage();
  document()->setModified(false);
  moveCursor(QTextCursor::Start);
  return result;
}

QByteArray KavRichEdit::SaveRtf() const { return WriteRtf(*document(), page_); }

void KavRichEdit::ClearDocument() {
  QTextDocument* doc = document();
  doc->setUndoRedoEnabled(false);
  doc->clear();
  doc->setUndoRedoEnabled(true);
  EnableDataFields(doc);
  doc->setModified(false);
}

bool KavRichEdit::InsertDataField(const QString& name) {
  if (!IsDataFieldName(name)) return false;
  QTextCursor cursor = textCursor();
  // The field takes the data-field style; what is typed after it, the format before it.
  QTextCharFormat before = currentCharFormat();
  before.setObjectType(QTextFormat::NoObject);
  before.clearProperty(kDataFieldNameProperty);
  QTextCharFormat field = before;
  field.merge(TextStyleFormat(*FindTextStyle(QString::fromLatin1(kDataFieldStyle))));
  cursor.beginEditBlock();
  RemoveSelectedText(cursor);
  cursor.setCharFormat(field);
  kavrich::InsertDataField(cursor, name);
  cursor.endEditBlock();
  cursor.setCharFormat(before);
  setTextCursor(cursor);
  return true;
}

bool KavRichEdit::InsertImage(const QByteArray& encoded) {
  const QString name = AddImage(document(), encoded);
  if (name.isEmpty()) return false;
  const QImage image = ImageOf(*document(), name);
  QTextImageFormat format;
  format.setName(name);
  double width = image.width();
  double height = image.height();
  const double textWidth = MmToPx(page_.TextWidthMm());
  if (width > textWidth) {
    height = height * textWidth / width;
    width = textWidth;
  }
  format.setWidth(width);
  format.setHeight(height);
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  RemoveSelectedText(cursor);
  cursor.insertImage(format);
  cursor.endEditBlock();
  setTextCursor(cursor);
  return true;
}

bool KavRichEdit::CanInsertPageBreak() const {
  const QTextCursor caret = textCursor();
  const QTextBlock start = document()->findBlock(caret.selectionStart());
  return !caret.currentTable() && !QTextCursor(start).currentTable();
}

void KavRichEdit::InsertPageBreak() {
  if (!CanInsertPageBreak()) return;
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  RemoveSelectedText(cursor);
  if (!cursor.atBlockStart()) Split(cursor);
  // Before the first paragraph a break would start no page (RichPages.h): nothing to do there.
  if (cursor.block() != document()->firstBlock()) SetPageBreak(cursor.block(), true);
  cursor.endEditBlock();
  setTextCursor(cursor);
}

void KavRichEdit::RemovePageBreak() {
  // A cursor without a selection: a selection would give its format to every paragraph in it.
  QTextCursor cursor(textCursor().block());
  QTextBlockFormat format = cursor.blockFormat();
  format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
  cursor.setBlockFormat(format);
}

void KavRichEdit::SplitParagraph() {
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  RemoveSelectedText(cursor);
  Split(cursor);
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

void KavRichEdit::Split(QTextCursor& cursor) {
  const QTextBlockFormat format = cursor.blockFormat();
  QTextFormat::PageBreakFlags policy = format.pageBreakPolicy();
  policy.setFlag(QTextFormat::PageBreak_AlwaysBefore, false);
  QTextBlockFormat unbroken = format;
  unbroken.setPageBreakPolicy(policy);
  // The half after the caret keeps the break when it holds all the text that had it: at the
  // paragraph's start, or where text was put before the first paragraph's break.
  const bool breakAfter = cursor.atBlockStart() || AtLeadingBreak(cursor);
  cursor.insertBlock(unbroken, cursor.charFormat());
  // Both halves set, whichever of them takes the break.
  QTextCursor(cursor.block().previous()).setBlockFormat(breakAfter ? unbroken : format);
  cursor.setBlockFormat(breakAfter ? format : unbroken);
}

void KavRichEdit::TrackLeadingBreak() {
  const QTextBlock first = document()->firstBlock();
  const bool asks = AsksPageBreak(first);
  if (asks && (!leadingAsks_ || leadingBreak_.block() != first)) leadingBreak_ = QTextCursor(first);
  leadingAsks_ = asks;
}

bool KavRichEdit::AtLeadingBreak(const QTextCursor& cursor) const {
  return leadingAsks_ && cursor.block() == document()->firstBlock() &&
         AsksPageBreak(cursor.block()) && cursor.position() == leadingBreak_.position();
}

void KavRichEdit::Cut() {
  QTextCursor cursor = textCursor();
  if (isReadOnly() || !cursor.hasSelection()) return;
  copy();
  RemoveSelectedText(cursor);
  setTextCursor(cursor);
  ensureCursorVisible();
}

// Enter splits the paragraph as word processors do (Qt's own Enter also drops the formats of an
// empty paragraph instead of making a new one, and hands a page break on to the new paragraph).
// What removes a selection removes it as RemoveSelectedText does: Qt's removal would leave what
// is left the page break of a paragraph whose start it deleted.
void KavRichEdit::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::InsertParagraphSeparator)) {
    SplitParagraph();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    Cut();
    event->accept();
    return;
  }
  QTextCursor cursor = textCursor();
  const bool deletion = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
  const QString text = event->text();
  const bool typing = (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == u'\t')) ||
                      event->matches(QKeySequence::InsertLineSeparator);
  if (cursor.hasSelection() && (deletion || typing)) {
    cursor.beginEditBlock();
    RemoveSelectedText(cursor);
    setTextCursor(cursor);
    if (typing) QTextEdit::keyPressEvent(event);  // what is typed goes in the same undo step
    cursor.endEditBlock();
    event->accept();
    ensureCursorVisible();
    return;
  }
  // Backspace at a paragraph's start deletes what stands before its text, its break with the
  // paragraph mark: the joined paragraph keeps the break of the one before, as it does when that
  // one holds text. Qt instead drops an empty paragraph before and leaves this one its own break.
  // Shift+Backspace is Backspace to Qt too.
  if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier) &&
      cursor.atBlockStart() && cursor.block().previous().isValid()) {
    const bool previousBreak = AsksPageBreak(cursor.block().previous());
    const int blocks = document()->blockCount();
    cursor.beginEditBlock();
    QTextEdit::keyPressEvent(event);
    if (document()->blockCount() < blocks) SetPageBreak(textCursor().block(), previousBreak);
    cursor.endEditBlock();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void KavRichEdit::dropEvent(QDropEvent* event) {
  // Qt's own drop would remove the dragged text by Qt's rule. The rest is as Qt drops: the text
  // goes where it was dropped, in the same undo step.
  const bool moveHere = event->source() == viewport() && event->dropAction() == Qt::MoveAction;
  if (!moveHere || isReadOnly() || !canInsertFromMimeData(event->mimeData())) {
    QTextEdit::dropEvent(event);
    return;
  }
  QTextCursor dragged = textCursor();
  QTextCursor at = cursorForPosition(event->position().toPoint());
  at.beginEditBlock();
  RemoveSelectedText(dragged);
  setTextCursor(at);
  insertFromMimeData(event->mimeData());
  at.endEditBlock();
  event->acceptProposedAction();
  // Ends the drag here as Qt's drop does: no caret left where the text was to go, no scrolling.
  QDragLeaveEvent leave;
  QTextEdit::dragLeaveEvent(&leave);
  ensureCursorVisible();
}

QTextTable* KavRichEdit::InsertTable(int rows, int columns) {
  rows = std::clamp(rows, 1, 1000);
  columns = std::clamp(columns, 1, 63);
  QTextTableFormat format;
  format.setBorderCollapse(true);
  format.setBorder(1);
  format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setBorderBrush(Qt::black);
  format.setCellSpacing(0);
  format.setCellPadding(4);
  QList<QTextLength> widths;
  for (int c = 0; c < columns; ++c) {
    widths.append(QTextLength(QTextLength::PercentageLength, 100.0 / columns));
  }
  format.setColumnWidthConstraints(widths);
  QTextCursor cursor = textCursor();
  QTextTable* table = cursor.insertTable(rows, columns, format);
  setTextCursor(cursor);  // in the first cell
  return table;
}

void KavRichEdit::SetPageLayout(const PageLayout& page) {
  page_ = page;
  const int left = static_cast<int>(std::lround(MmToPx(page.leftMm)));
  const int right = static_cast<int>(std::lround(MmToPx(page.rightMm)));
  const int top = static_cast<int>(std::lround(MmToPx(page.topMm)));
  const int bottom = static_cast<int>(std::lround(MmToPx(page.bottomMm)));
  const int text = static_cast<int>(std::lround(MmToPx(page.TextWidthMm())));
  // Qt lays a table as wide as the text out a pixel or so wider: the text area has that room, so
  // such a table scrolls nothing sideways, while lines still break at the text width.
  constexpr int kRoundingRoom = 2;
  setViewportMargins(left, top, std::max(0, right - kRoundingRoom), bottom);
  setLineWrapColumnOrWidth(text);
  setFixedWidth(left + text + right + 2 * frameWidth() + verticalScrollBar()->sizeHint().width());
  FitTablesToPage();
}

bool KavRichEdit::FitTablesToPage() {
  QTextDocument* doc = document();
  const double text = MmToPx(page_.TextWidthMm());
  if (TablesFit(*doc, text)) return false;
  const bool modified = doc->isModified();
  doc->setUndoRedoEnabled(false);
  FitTables(doc, text);
  doc->setUndoRedoEnabled(true);
  doc->setModified(modified);
  return true;
}

bool KavRichEdit::ApplyFontFamily(const QString& family) {
  if (family.trimmed().isEmpty() || !IsKnownFontFamily(family)) return false;
  QTextCharFormat format;
  format.setFontFamilies({family});
  mergeCurrentCharFormat(format);
  return true;
}

bool KavRichEdit::ApplyFontSize(double points) {
  if (!(points >= kMinFontSize && points <= kMaxFontSize)) return false;
  QTextCharFormat format;
  format.setFontPointSize(points);
  mergeCurrentCharFormat(format);
  return true;
}

void KavRichEdit::ApplyBold(bool on) {
  QTextCharFormat format;
  format.setFontWeight(on ? QFont::Bold : QFont::Normal);
  mergeCurrentCharFormat(format);
}

void KavRichEdit::ApplyItalic(bool on) {
  QTextCharFormat format;
  format.setFontItalic(on);
  mergeCurrentCharFormat(format);
}

void KavRichEdit::ApplyUnderline(bool on) {
  QTextCharFormat format;
  format.setFontUnderline(on);
  mergeCurrentCharFormat(format);
}

void KavRichEdit::ApplyStrikeOut(bool on) {
  QTextCharFormat format;
  format.setFontStrikeOut(on);
  mergeCurrentCharFormat(format);
}

void KavRichEdit::ApplyTextColor(const QColor& color) {
  QTextCharFormat format;
  format.setForeground(color);
  mergeCurrentCharFormat(format);
}

void KavRichEdit::ApplyAlignment(Qt::Alignment alignment) { setAlignment(alignment); }

QString KavRichEdit::CurrentFontFamily() const {
  const QStringList families = currentCharFormat().fontFamilies().toStringList();
  return families.isEmpty() ? document()->defaultFont().family() : families.first();
}

double KavRichEdit::CurrentFontSize() const {
  const double size = currentCharFormat().fontPointSize();
  return size > 0 ? size : document()->defaultFont().pointSizeF();
}

bool KavRichEdit::IsModified() const { return document()->isModified(); }
void KavRichEdit::SetModified(bool modified) { document()->setModified(modified); }

QString KavRichEdit::PlainText() const { return PlainTextWithFields(*document()); }

std::unique_ptr<RichPages> KavRichEdit::PagedCopy() const {
  return std::make_unique<RichPages>(*document(), page_);
}

bool KavRichEdit::Print(QPrinter* printer) const {
  return RichPages(*document(), page_).Print(printer);
}

QMimeData* KavRichEdit::createMimeDataFromSelection() const {
  const QTextCursor selection = textCursor();
  QTextDocument scratch;
  scratch.setDefaultFont(document()->defaultFont());
  QTextCursor(&scratch).insertFragment(selection.selection());
  CopyImageResources(*document(), &scratch);
  KeepPageBreaks(*document(), selection.selectionStart(), selection.selectionEnd(), &scratch);
  const QByteArray rtf = WriteRtf(scratch, page_);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kRichTextMimeType), rtf);
  data->setData(QStringLiteral("text/rtf"), rtf);
  data->setText(PlainTextWithFields(scratch));
  return data;
}

bool KavRichEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasFormat(QString::fromLatin1(kRichTextMimeType)) ||
         source->hasFormat(QStringLiteral("text/rtf")) || QTextEdit::canInsertFromMimeData(source);
}

void KavRichEdit::insertFromMimeData(const QMimeData* source) {
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  RemoveSelectedText(cursor);
  setTextCursor(cursor);
  QString type = QString::fromLatin1(kRichTextMimeType);
  if (!source->hasFormat(type)) type = QStringLiteral("text/rtf");
  if (!source->hasFormat(type)) {
    const int from = cursor.position();
    QTextEdit::insertFromMimeData(source);
    // HTML may ask for a break anywhere, in a table cell too (the RTF reader keeps none there).
    DropPageBreaksInTables(document(), from, textCursor().position());
  } else {
    InsertRtf(source->data(type), cursor);
    setTextCursor(cursor);
  }
  cursor.endEditBlock();
  // Pasted tables are fitted to this page in the paste's undo step: RTF was fitted to the page
  // it names, which may be wider, and HTML to none. Only once the paste's edit block has ended
  // does the document list the tables it brought.
  QTextCursor fit(document());
  fit.joinPreviousEditBlock();
  FitTables(document(), MmToPx(page_.TextWidthMm()));
  fit.endEditBlock();
  ensureCursorVisible();
}

// Text typed right after a field must not take the field's object format, nor its style's name.
void KavRichEdit::KeepInsertFormatPlain(const QTextCharFormat& format) {
  if (!IsDataField(format) || textCursor().hasSelection()) return;
  QTextCharFormat plain = format;
  plain.setObjectType(QTextFormat::NoObject);
  plain.clearProperty(kDataFieldNameProperty);
  if (TextStyleName(plain) == QLatin1String(kDataFieldStyle))
    plain.clearProperty(kTextStyleProperty);
  setCurrentCharFormat(plain);
}

}  // namespace kavrich
