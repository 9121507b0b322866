// The rich-text editor widget of the letter templates: a QTextEdit that loads and saves RTF, holds
// data fields as atomic objects, shows its text as wide as the paper's text width (so lines break
// on screen as on paper) and prints a paginated copy of its document. GUI thread.
//
// The widget owns its document. The page layout is the caller's truth (a template record's
// columns): loading RTF never changes it. The inherited QTextEdit operations stay usable (undo,
// redo, cut, copy, paste, setAlignment, ...); the operations below are the ones the template
// editor form uses. "Modified" is the document's modified flag: every edit sets it (the document's
// modificationChanged signal reports it); loading and SetModified(false) clear it.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QString>
#include <QTextEdit>
#include <memory>
#include <optional>

#include "RichPage.h"
#include "RichPages.h"
#include "RtfReader.h"

class QPrinter;
class QTextTable;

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
  // emptied and the document is unmodified afterwards. Never throws: bad RTF gives what could
  // be read (the result says whether it was complete and which page the RTF names).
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
  // The paragraph at the caret starts a new page (split at the caret when inside a paragraph).
  void InsertPageBreak();
  // The paragraph at the caret no longer starts a new page.
  void RemovePageBreak();
  // A table with thin borders across the text width; returns it (owned by the document).
  QTextTable* InsertTable(int rows, int columns);

  // Paper, orientation and margins: the text width on screen becomes the paper's text width,
  // and the widget's width becomes the paper's (plus frame and scroll bar). Not an edit.
  void SetPageLayout(const PageLayout& page);
  const PageLayout& GetPageLayout() const { return page_; }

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
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void KeepInsertFormatPlain(const QTextCharFormat& format);

  PageLayout page_;
};

}  // namespace kavrich
