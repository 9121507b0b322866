// The paginated print copy: what every page shows besides the text.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <vector>

#include "RichFormats.h"
#include "RichImages.h"
#include "RichPages.h"
#include "RichTestSupport.h"
#include "RtfReader.h"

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

// A break asked before the first paragraph starts no page (no blank first page); later breaks
// do. The copy is paged so, the source keeps what it holds.
TEST(RichPages, ABreakBeforeTheFirstParagraphStartsNoPage) {
  testing::EnsureApp();
  const struct {
    std::vector<bool> breaks;  // per paragraph: a break asked before it
    int pages;
  } cases[] = {
      {{true}, 1},        {{true, false}, 1},       {{true, true}, 2},
      {{false, true}, 2}, {{true, false, true}, 2},
  };
  for (const auto& c : cases) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    for (size_t i = 0; i < c.breaks.size(); ++i) {
      QTextBlockFormat format;
      if (c.breaks[i]) format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      if (i > 0) cursor.insertBlock();
      cursor.setBlockFormat(format);
      cursor.insertText(QString("paragraph %1").arg(i));
    }
    const RichPages pages(doc, PageLayout());
    EXPECT_EQ(pages.PageCount(), c.pages) << c.breaks.size();
    int i = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++i) {
      EXPECT_EQ(StartsNewPage(b), c.breaks[i] && i > 0) << i;
      EXPECT_EQ(bool(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore),
                bool(c.breaks[i]))
          << "the source keeps its formats";
    }
  }
}

// A document read from a landscape page keeps the widths its table fits there; the copy for a
// portrait page fits them to its text, so every column is printed, and the source is left as read.
TEST(RichPages, ATableWiderThanThePageIsFittedInTheCopy) {
  testing::EnsureApp();
  QTextDocument doc;
  ReadRtf(testing::LandscapeTableRtf(8, 2), &doc);
  const auto* source = qobject_cast<QTextTable*>(doc.rootFrame()->childFrames().value(0));
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->format().columnWidthConstraints().value(0).type(), QTextLength::FixedLength);

  const PageLayout page;
  const RichPages pages(doc, page);
  const double left = MmToPx(page.leftMm);
  EXPECT_EQ(testing::CellsOutside(pages.Document(), left, left + MmToPx(page.TextWidthMm())), "");
  EXPECT_EQ(source->format().columnWidthConstraints().value(0).type(), QTextLength::FixedLength);
}

}  // namespace
}  // namespace kavrich
