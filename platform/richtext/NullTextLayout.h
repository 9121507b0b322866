// NullTextLayout: a text document layout that lays out nothing. A document being built holds it, so
// that an insertion costs no layout work (a document's own layout lays out every change at once,
// which makes big tables and long merges quadratic). Owned by the document it is set on.
#pragma once
#include <QAbstractTextDocumentLayout>

namespace kavrich {

class NullTextLayout : public QAbstractTextDocumentLayout {
 public:
  explicit NullTextLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}
  void draw(QPainter*, const PaintContext&) override {}
  int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
  int pageCount() const override { return 1; }
  QSizeF documentSize() const override { return QSizeF(); }
  QRectF frameBoundingRect(QTextFrame*) const override { return QRectF(); }
  QRectF blockBoundingRect(const QTextBlock&) const override { return QRectF(); }

 protected:
  void documentChanged(int, int, int) override {}
};

}  // namespace kavrich
