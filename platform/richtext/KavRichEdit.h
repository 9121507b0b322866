// The rich-text editor widget of the letter templates: a QTextEdit that loads and saves RTF, holds
// data fields as atomic objects, shows its text as wide as the paper's text width (so lines break
// on screen as on paper) and prints a paginated copy of its document. GUI thread.
//
// The widget owns its document. The page layout is the caller's truth (a template record's
// columns): loading RTF never changes it. The inherited QTextEdit operations stay usable (undo,
// redo, cut, copy, paste, setAlignment, ...); the operations below are the ones the template
// editor form uses. Page breaks keep to the rules of RichPages.h: a break belongs to its
// paragraph. What is cut, copied or dragged carries the page breaks of the paragraphs it holds
// from their start, and a paste or drop puts them back (RtfFragment::InsertAt), so a paragraph
// moved elsewhere takes its break along; keys, pastes and the operations below remove a selection
// as RemoveSelectedText does. No paragraph in a table cell asks for a break (none is inserted or
// pasted there). "Modified" is the document's modified flag:
// every edit sets it (the document's modificationChanged signal reports it); loading and
// SetModified(false) clear it.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>

#include "RichPage.h"
#include "RichPages.h"
#include "RtfReader.h"

class QPrinter;
class QTextTable;
class QTextTableCellFormat;

namespace kavrich {

// Clipboard type of a selection copied from the editor: RTF bytes written by WriteRtf.
inline constexpr const char* kRichTextMimeType = "application/x-kav-richtext";

// Makes the usual Windows font names resolve to the metric-compatible fonts of this machine
// ("Arial" -> Liberation Sans, ...); the documents keep the names they were given. Idempotent.
void InstallFontSubstitutes();

// True when the family is installed or resolves to an installed one (InstallFontSubstitutes).
bool IsKnownFontFamily(const QString& family);

// A font size typed by the user: "12", " 10.5 ", "10,5". Empty, not a number, or outside 1-1638
// points: nullopt.
std::optional<double> ParseFontSize(const QString& text);

class KavRichEdit : public QTextEdit {
  Q_OBJECT

 public:
  explicit KavRichEdit(QWidget* parent = nullptr);
  ~KavRichEdit() override;

  // Replaces the content with the RTF (a closing zero byte ends it); the undo history is
  // emptied and the document is unmodified afterwards. Tables are fitted to the current page,
  // not to the one the RTF names. Never throws: bad RTF gives what could be read (the result
  // says whether it was complete and which page the RTF names).
  RtfReadResult LoadRtf(QByteArrayView rtf);
  // The content as RTF in code page 1250, with the current page layout.
  QByteArray SaveRtf() const;
  // Empties the document (undo history too); unmodified afterwards.
  void ClearDocument();

  // Inserts the data field `name` at the caret, replacing the selection, as one undo step.
  // False (nothing inserted) when the name is no field name (IsDataFieldName).
  bool InsertDataField(const QString& name);
  // Inserts a picture from its encoded bytes (PNG, JPEG, ...), at most as wide as the text.
  // False when the bytes are no picture or too large.
  bool InsertImage(const QByteArray& encoded);
  // False with the caret or the selection's start in a table: no page starts inside a cell.
  bool CanInsertPageBreak() const;
  // The paragraph at the caret starts a new page (split at the caret when inside a paragraph, as
  // Enter splits it), as one undo step. Before the document's first paragraph a break would start
  // no page (RichPages.h): there this only removes the selection. Refused (nothing changed) where
  // CanInsertPageBreak is false.
  void InsertPageBreak();
  // The paragraph at the caret (that one only) no longer starts a new page.
  void RemovePageBreak();
  // Enter: the paragraph is split at the caret (the selection removed first), as one undo step.
  // The paragraph made never takes a page break over: the break stays with the text that had it,
  // so at the very start of a paragraph the empty one goes before it, on the page before. In the
  // document's first paragraph the break stands before its own text, and text typed or pasted
  // there goes before the break: split at that point, the paragraph's own text starts a page.
  void SplitParagraph();
  // Cuts the selection to the clipboard, removed as RemoveSelectedText does (Ctrl+X does this;
  // QTextEdit::cut would leave Qt's removal). Nothing without a selection or when read-only.
  void Cut();
  // A table with thin borders across the text width, the caret in its first cell; returns it
  // (owned by the document).
  QTextTable* InsertTable(int rows, int columns);
  // True when the paragraph at the caret starts a new page.
  bool HasPageBreak() const;

  // The picture the caret is at: the one selected alone, else the one right after or right
  // before the caret. A cursor selecting it; a null cursor when there is none.
  QTextCursor PictureAtCaret() const;
  // The size the picture at the caret is drawn at, in document pixels (empty when none).
  QSizeF PictureSize() const;
  // Draws the picture at the caret at `size` (document pixels, each side at least 1 and at most
  // kMaxPictureSidePx). False, nothing changed, when there is no picture or the size is outside.
  bool SetPictureSize(const QSizeF& size);
  static constexpr double kMaxPictureSidePx = 10000;

  // The page's background colour (invalid: none) and picture (the root frame's format).
  QColor PageColor() const;
  void SetPageColor(const QColor& color);
  // The page's background picture (a null image when none).
  QImage PageImage() const;
  // Sets it from encoded bytes; false, nothing changed, when they are no picture (RichImages).
  bool SetPageImage(const QByteArray& encoded);
  void ClearPageImage();

  // The fill of the selected table cells (the caret's cell when no cells are selected) inside a
  // table, else of the selected paragraphs; an invalid colour removes it. FillColor: the fill at
  // the caret (invalid when none).
  void ApplyFillColor(const QColor& color);
  QColor FillColor() const;

  // The named styles of the style sheet (RichStyles.h): the look and the name of the style go to
  // the selection's characters, or to what is typed next; to the selected paragraphs. Data fields
  // stay fields. False, nothing changed, for a name the sheet does not offer.
  bool ApplyTextStyle(const QString& name);
  bool ApplyParagraphStyle(const QString& name);
  // The style names at the caret ("Normal text" and "Paragraph Style" when none is named).
  QString CurrentTextStyle() const;
  QString CurrentParagraphStyle() const;

  // Tables. Every operation works on the table at the caret (on its selected cells where it says
  // so), as one undo step, and does nothing outside a table.
  QTextTable* CurrentTable() const;
  // Removes the table at the caret.
  void DeleteTable();
  // Width in percent of the text width (1-100), cell padding and spacing in document pixels
  // (0-100). Cells with spacing between them stand apart, each drawn with the table's border;
  // without it they touch and share their borders (SetCellBorders makes them touch).
  struct TableProperties {
    double widthPercent = 100;
    double padding = 4;
    double spacing = 0;
  };
  TableProperties GetTableProperties() const;
  void SetTableProperties(const TableProperties& properties);
  // Grid: every cell edge drawn with a thin line (the table's border), or none.
  bool HasTableGrid() const;
  void SetTableGrid(bool on);
  // The borders of the selected cells (the caret's cell): a width in document pixels (0: none)
  // for each side that `sides` names.
  enum CellSide { kTopSide = 1, kLeftSide = 2, kBottomSide = 4, kRightSide = 8 };
  void SetCellBorders(int sides, double width);
  // Columns and rows: inserted one beside (before or after) the selected ones or the caret's;
  // deleting takes the selected ones or the caret's (the whole table when none is left).
  void InsertColumn(bool after);
  void DeleteColumns();
  void InsertRow(bool after);
  void DeleteRows();
  // The vertical alignment of the selected cells (the caret's): AlignTop, AlignMiddle, AlignBottom.
  void SetCellVerticalAlignment(QTextCharFormat::VerticalAlignment alignment);
  QTextCharFormat::VerticalAlignment CellVerticalAlignment() const;
  // Selects the whole table, the caret's cell, or whole columns or rows across the selection.
  // The caret's cell is selected as a cell: its text is selected and the cell is shown selected
  // (an empty one too) until the caret moves or the document changes.
  void SelectTable();
  void SelectCell();
  void SelectColumns();
  void SelectRows();
  // Merging takes the selected cells (at least two); splitting gives a merged cell at the caret
  // back its single cells.
  bool CanMergeCells() const;
  void MergeCells();
  bool CanSplitCell() const;
  void SplitCell();

  // Paper, orientation and margins: the text width on screen becomes the paper's text width,
  // and the widget's width becomes the paper's (plus frame and scroll bar); tables wider than
  // the new text are fitted to it (FitTablesToPage). Not an edit.
  void SetPageLayout(const PageLayout& page);
  const PageLayout& GetPageLayout() const { return page_; }
  // Fits every table wider than the page's text to it (RichTableFit.h), however it came in.
  // Not an edit: the modified flag stays as it was; when a table changed, the undo history is
  // emptied, since undoing past the fit would bring the table back wider than the page. True
  // when a table changed. Loading, pasting and SetPageLayout do this themselves; a caller that
  // puts content into document() some other way calls it afterwards, outside any edit block
  // (inside one the document does not yet list the tables it added).
  bool FitTablesToPage();

  // Character formatting of the selection, or of what is typed next at the caret.
  // ApplyFontFamily: false and nothing applied when the family is unknown (IsKnownFontFamily).
  bool ApplyFontFamily(const QString& family);
  // False and nothing applied when the size is outside 1-1638 points.
  bool ApplyFontSize(double points);
  void ApplyBold(bool on);
  void ApplyItalic(bool on);
  void ApplyUnderline(bool on);
  void ApplyStrikeOut(bool on);
  void ApplyTextColor(const QColor& color);
  // The font dialog's choice: family, size, weight, slant, underline, strike-out, and the colour
  // when it is valid. False, nothing changed, when the family or size is refused (as above).
  bool ApplyFont(const QFont& font, const QColor& color);
  // The paragraphs of the selection: Qt::AlignLeft, AlignRight, AlignHCenter or AlignJustify.
  void ApplyAlignment(Qt::Alignment alignment);
  // The font family (as named in the document, e.g. "Arial") and size at the caret.
  QString CurrentFontFamily() const;
  double CurrentFontSize() const;

  bool IsModified() const;
  void SetModified(bool modified);

  // The document's text with fields as "<<NAME>>" (pictures dropped).
  QString PlainText() const;

  // A paginated copy of the document on the current page layout, for the preview.
  std::unique_ptr<RichPages> PagedCopy() const;
  // Prints a paginated copy (never the editor's own document) on the current page layout;
  // false when the printer could not start.
  bool Print(QPrinter* printer) const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A move of text inside the editor removes it where it was as RemoveSelectedText does.
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void KeepInsertFormatPlain(const QTextCharFormat& format);
  // Enter's split at the cursor (SplitParagraph), inside the caller's edit block.
  void Split(QTextCursor& cursor);
  // Puts leadingBreak_ at the start of the first paragraph when that one comes to ask for a
  // break, and otherwise leaves the cursor be: QTextDocument::clear() reports its change while it
  // holds its list of cursors aside, so a cursor freed then would stay listed, and be written to.
  void TrackLeadingBreak();
  // True when the cursor stands where the first paragraph's break stands in it.
  bool AtLeadingBreak(const QTextCursor& cursor) const;
  // The page's colour and picture as the background around and under the text.
  void ShowPageBackground();
  void PaintPagePicture(QWidget* on, const QRegion& region);
  // The selected cells of the table at the caret, else the caret's cell: first row, row count,
  // first column, column count. False outside a table.
  bool CellRange(int* row, int* rows, int* column, int* columns) const;
  // Calls `change` on the format of each of those cells and sets it back, as one undo step; false
  // outside a table.
  bool ChangeSelectedCells(const std::function<void(QTextTableCellFormat&)>& change);

  PageLayout page_;
  QColor defaultPaper_;    // the page without a colour of its own
  QString pageImageName_;  // the page picture shown, by its resource name
  QPixmap pagePicture_;
  // Where the break of the first paragraph stands in it, while leadingAsks_: its start when the
  // first paragraph came to ask for one; Qt moves the cursor on past text typed or pasted there.
  QTextCursor leadingBreak_;
  bool leadingAsks_ = false;
  // The cell SelectCell selected, by its first position, and the caret it left (anchor and
  // position); -1 when no cell is selected so.
  struct {
    int first = -1, anchor = -1, position = -1;
  } selectedCell_;
  void ForgetSelectedCell();
  void PaintSelectedCell();
};

}  // namespace kavrich
