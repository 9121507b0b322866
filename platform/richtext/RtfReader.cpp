#include "RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <algorithm>

#include "DataField.h"
#include "NullTextLayout.h"
#include "RichFormats.h"
#include "RichImages.h"
#include "RichPages.h"
#include "RtfModel.h"

namespace kavrich {
namespace {

RtfReadResult ResultOf(const rtf::Document& model) {
  RtfReadResult result;
  result.complete = model.complete;
  if (model.paperWidth > 0 && model.paperHeight > 0) {
    result.hasPage = true;
    result.page.paperWidthMm = std::clamp(TwipsToMm(model.paperWidth), 10, 2000);
    result.page.paperHeightMm = std::clamp(TwipsToMm(model.paperHeight), 10, 2000);
  }
  int* margins[4] = {&result.page.topMm, &result.page.leftMm, &result.page.bottomMm,
                     &result.page.rightMm};
  for (int i = 0; i < 4; ++i) {
    if (model.margins[i] >= 0) *margins[i] = std::clamp(TwipsToMm(model.margins[i]), 0, 1000);
  }
  result.page.landscape = model.landscape;
  return result;
}

// Loading is no edit: the undo history neither records it nor survives it.
class NoUndo {
 public:
  explicit NoUndo(QTextDocument* document) : doc_(document), was_(document->isUndoRedoEnabled()) {
    doc_->setUndoRedoEnabled(false);
  }
  ~NoUndo() { doc_->setUndoRedoEnabled(was_); }
  NoUndo(const NoUndo&) = delete;
  NoUndo& operator=(const NoUndo&) = delete;

 private:
  QTextDocument* doc_;
  bool was_;
};

// Gives `document` the page background the model names, or none.
void SetPageBackground(const rtf::Document& model, QTextDocument* document) {
  QTextFrameFormat root = document->rootFrame()->frameFormat();
  if (model.pageColor.isValid()) {
    root.setBackground(model.pageColor);
  } else {
    root.clearBackground();
  }
  const QString image = model.pageImage.isEmpty() ? QString() : AddImage(document, model.pageImage);
  if (!image.isEmpty()) {
    root.setProperty(kPageBackgroundImageProperty, image);
  } else {
    root.clearProperty(kPageBackgroundImageProperty);
  }
  document->rootFrame()->setFrameFormat(root);
}

}  // namespace

struct RtfFragment::Impl {
  rtf::Document model;
  QTextDocument doc;
  QStringList pictures;  // the names of the pictures the text refers to
};

RtfFragment::RtfFragment(QByteArrayView rtf) : impl_(std::make_unique<Impl>()) {
  impl_->model = rtf::Parse(rtf);
  QTextDocument& doc = impl_->doc;
  doc.setUndoRedoEnabled(false);
  doc.setDocumentLayout(new NullTextLayout(&doc));
  EnableDataFields(&doc);
  QTextCursor cursor(&doc);
  impl_->pictures = rtf::Build(impl_->model, cursor);
  result_ = ResultOf(impl_->model);
}

RtfFragment::~RtfFragment() = default;

QString RtfFragment::PlainText() const { return PlainTextWithFields(impl_->doc); }

void RtfFragment::InsertAt(QTextCursor& cursor) const {
  QTextDocument* target = cursor.document();
  EnableDataFields(target);
  cursor.beginEditBlock();
  RemoveSelectedText(cursor);
  // Qt gives the paragraph at the caret the text's first paragraph, and its format to the last
  // one; the page breaks follow the text instead. At a paragraph's start the text's first
  // paragraph comes in whole, before it: it brings its break, and the paragraph at the caret
  // keeps its own. Inside a paragraph, or a table, the paragraph keeps its break at its start.
  const QTextBlock at = cursor.block();
  const bool whole = cursor.atBlockStart() && !cursor.currentTable();
  const bool atBreak = AsksPageBreak(at);
  const int first = at.blockNumber();
  const int from = cursor.position();
  cursor.insertFragment(QTextDocumentFragment(&impl_->doc));
  const QTextBlock last = cursor.block();
  if (whole && last.blockNumber() != first) {
    SetPageBreak(cursor.document()->findBlockByNumber(first),
                 AsksPageBreak(impl_->doc.firstBlock()));
    SetPageBreak(last, AsksPageBreak(impl_->doc.lastBlock()) || atBreak);
  }
  DropPageBreaksInTables(target, from, cursor.position());
  cursor.endEditBlock();
  // Its own pictures only: walking the whole target per insertion would make a merge quadratic.
  for (const QString& name : impl_->pictures) CopyImageResource(impl_->doc, target, name);
}

void RtfFragment::AppendTo(QTextDocument* document, bool pageBreakBefore) const {
  NoUndo noUndo(document);
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  if (document->isEmpty()) {
    SetPageBackground(impl_->model, document);
  } else {
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  }
  const int start = cursor.block().blockNumber();
  InsertAt(cursor);
  // The first letter of a merge starts with no break, whatever its text asks there.
  SetPageBreak(document->findBlockByNumber(start), start != 0 && pageBreakBefore);
}

RtfReadResult ReadRtf(QByteArrayView rtf, QTextDocument* document) {
  const rtf::Document model = rtf::Parse(rtf);
  NoUndo noUndo(document);
  document->clear();
  EnableDataFields(document);
  // Built in place as one edit: the document's layout sees one change, and no copy is made.
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  rtf::Build(model, cursor);
  cursor.endEditBlock();
  SetPageBackground(model, document);
  return ResultOf(model);
}

RtfReadResult AppendRtf(QByteArrayView rtf, QTextDocument* document, bool pageBreakBefore) {
  const RtfFragment fragment(rtf);
  fragment.AppendTo(document, pageBreakBefore);
  return fragment.Result();
}

RtfReadResult InsertRtf(QByteArrayView rtf, QTextCursor& cursor) {
  const RtfFragment fragment(rtf);
  fragment.InsertAt(cursor);
  return fragment.Result();
}

}  // namespace kavrich
