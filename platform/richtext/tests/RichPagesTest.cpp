// The paginated print copy: what every page shows besides the text.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include "RichFormats.h"
#include "RichImages.h"
#include "RichPages.h"
#include "RichTestSupport.h"

namespace kavrich {
namespace {

// Page `index` drawn at one pixel per document pixel.
QImage Painted(const RichPages& pages, int index) {
  const QSizeF paper = PaperSizePx(pages.Page());
  QImage image(paper.toSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  pages.PaintPage(&painter, index, QRectF(QPointF(0, 0), paper));
  painter.end();
  return image;
}

// The colour covers the whole paper, margins too; the picture is tiled from the paper's corner
// and multiplied into the colour; on the second page as on the first.
TEST(RichPages, EveryPageShowsThePageBackground) {
  testing::EnsureApp();
  QImage tile(2, 2, QImage::Format_RGB32);
  tile.fill(Qt::white);
  tile.setPixel(0, 0, qRgb(255, 0, 0));
  tile.setPixel(1, 1, qRgb(255, 0, 0));
  QTextDocument doc;
  QTextCursor cursor(&doc);
  cursor.insertText("first");
  QTextBlockFormat breakBefore;
  breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  cursor.insertBlock(breakBefore);
  cursor.insertText("second");
  QTextFrameFormat root = doc.rootFrame()->frameFormat();
  root.setBackground(QColor(255, 255, 0));
  root.setProperty(kPageBackgroundImageProperty, AddImage(&doc, testing::Encoded(tile, "PNG")));
  doc.rootFrame()->setFrameFormat(root);

  const RichPages pages(doc, PageLayout());
  ASSERT_EQ(pages.PageCount(), 2);
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    const QImage image = Painted(pages, page);
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0)) << "red times yellow";
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 0)) << "white times yellow";
    EXPECT_EQ(image.pixel(201, 301), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(792, 1121), qRgb(255, 255, 0)) << "in the bottom margin";
  }
}

}  // namespace
}  // namespace kavrich
