/*
 * Tests BandReport end to end. A fixture builds a landscape A4 report with a title, a framed
 * header, a three-field detail band and a page-number footer over a three-field store. It prints
 * the report to PDF and reads the pages back with PdfInfo and PdfText. The cases cover paging,
 * page ranges, copies and page order, error messages, the raster page image, and papers other than
 * A4.
 */
#include "BandReport.h"

#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include "PdfText.h"
#include "QtApp.h"
#include "ReportError.h"

namespace kavreport {
namespace {

using testing::EnsureApp;
using testing::PdfInfo;
using testing::PdfText;
using testing::TestDir;

// A landscape report: title, framed column header, one detail row per store row, page numbers.
class BandReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    data_.AddField("NUM", FieldType::kInteger);
    // NAME holds 12 characters, and the tests rely on this to see each text cut before "cut-here".
    data_.AddField("NAME", FieldType::kText, 12);
    data_.AddField("WHEN", FieldType::kDate);
    // Landscape A4 is 297 × 210 mm with the default 10 mm margins, so the content is 277 mm wide
    // and 190 mm high; the 277-wide labels fill that width.
    report_.Page() = PageGeometry::A4(Orientation::kLandscape);
    Band& title = report_.AddBand(BandKind::kTitle, 20);
    title.AddLabel("Teszt \xE1rv\xEDzt\xFBr\xF5", 0, 2, 277, 8, {12, true, false}, Qt::AlignCenter);
    // An empty label with a name, so a test can set its caption later with SetCaption.
    title.AddLabel("", 0, 12, 100, 6).name = "qrlWhat";
    Band& header = report_.AddBand(BandKind::kColumnHeader, 8, true);
    header.AddLabel("Sorsz", 0, 0, 20, 8);
    header.AddLabel("Megnevez\xE9s", 20, 0, 60, 8);
    header.AddLabel("D\xE1tum", 80, 0, 40, 8);
    Band& detail = report_.AddBand(BandKind::kDetail, 5);
    detail.AddField("NUM", 0, 0, 20, 5, {}, Qt::AlignRight | Qt::AlignVCenter);
    detail.AddVerticalRule(20, 0, 5);
    detail.AddField("NAME", 20, 0, 60, 5);
    detail.AddVerticalRule(80, 0, 5);
    detail.AddField("WHEN", 80, 0, 40, 5);
    Band& footer = report_.AddBand(BandKind::kPageFooter, 8);
    // The page number is the last text on each page of the PDF, and the tests read it to tell the
    // sheets apart.
    footer.AddPageNumber(0, 0, 277, 8);
    report_.SetDataSet(&data_);
  }

  void Fill(int rows) {
    for (int i = 1; i <= rows; ++i) {
      data_.Append();
      data_.SetInteger("NUM", i);
      // Every text is longer than the field's 12 characters, so for a one-digit n only "Sor<n>-"
      // and the word after it reach the page.
      data_.SetText("NAME", "Sor" + std::to_string(i) + "-\xF5r\xFCl\xE9s-cut-here");
      data_.SetDate("WHEN", QDate(2026, 3, 1).addDays(i));
    }
  }

  QString PrintToPdf(const char* name) {
    const QString path = TestDir() + "/" + name;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The page order comes from order_, so a case can print the last page first.
    printer.setPageOrder(order_);
    report_.Print(printer);
    return path;
  }

  KavDataSet data_;
  QPrinter::PageOrder order_ = QPrinter::FirstPageFirst;
  BandReport report_;
};

// (190 - 20 - 8 - 8) / 5 = 30 rows on page 1, (190 - 8 - 8) / 5 = 34 after.
TEST_F(BandReportTest, PrintedPdfHoldsTitleOnceHeaderEveryPageRowsAndPageNumbers) {
  // 70 rows give 30 on page 1, 34 on page 2 and the remaining 6 on page 3.
  Fill(70);
  report_.SetCaption("qrlWhat", "K\xE9rd\xE9s");
  report_.Prepare();
  ASSERT_EQ(report_.PageCount(), 3);
  EXPECT_EQ(report_.Pages()[1].firstRow, 30);
  EXPECT_EQ(report_.Pages()[2].rowCount, 6);

  const QString pdf = PrintToPdf("three.pdf");
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
  // 842 × 595 points is A4 landscape, which shows the printer got the report's paper and
  // orientation.
  EXPECT_TRUE(PdfInfo(pdf, "Page size").startsWith("842 x 595 pts"))
      << PdfInfo(pdf, "Page size").toStdString();

  const QString page1 = PdfText(pdf, 1, 1);
  EXPECT_TRUE(page1.contains(QString::fromUtf8("Teszt árvíztűrő")));
  EXPECT_TRUE(page1.contains(QString::fromUtf8("Kérdés")));
  EXPECT_TRUE(page1.contains(QString::fromUtf8("Sor1-őrülés-")));
  EXPECT_FALSE(page1.contains("cut-here")) << "text is cut to the field size";
  EXPECT_TRUE(page1.contains("2026.03.02."));
  EXPECT_TRUE(page1.contains("Sor30-")) << page1.toStdString();
  EXPECT_FALSE(page1.contains("Sor31-"));
  for (int p = 1; p <= 3; ++p) {
    const QString text = PdfText(pdf, p, p);
    EXPECT_EQ(text.contains(QString::fromUtf8("árvíztűrő")), p == 1) << "page " << p;
    EXPECT_TRUE(text.contains(QString::fromUtf8("Megnevezés"))) << "page " << p;
    // The footer's page number is the last line of each page's text.
    EXPECT_EQ(text.trimmed().split('\n').last().trimmed(), QString::number(p)) << "page " << p;
  }
  const QString page3 = PdfText(pdf, 3, 3);
  EXPECT_TRUE(page3.contains("Sor65-"));
  EXPECT_TRUE(page3.contains("Sor70-"));
}

TEST_F(BandReportTest, EmptyStorePrintsOnePageWithTitleAndHeader) {
  // Print prepares the unprepared report itself, so the page count is read only after printing.
  const QString pdf = PrintToPdf("empty.pdf");
  EXPECT_EQ(report_.PageCount(), 1);
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QString::fromUtf8("Megnevezés")));
  EXPECT_FALSE(text.contains("Sor1-"));
}

TEST_F(BandReportTest, PageRangeAndCopiesDecideThePagesPrinted) {
  Fill(70);
  struct Case {
    int first, last, copies;
    bool collate;
    QPrinter::PageOrder order;
    std::vector<int> pages;  // the page numbers printed, in order
  } cases[] = {
      {0, 0, 1, false, QPrinter::FirstPageFirst, {1, 2, 3}},
      {2, 3, 1, false, QPrinter::FirstPageFirst, {2, 3}},
      {2, 9, 1, false, QPrinter::FirstPageFirst, {2, 3}},  // cut to the pages there are
      {1, 2, 2, false, QPrinter::FirstPageFirst, {1, 1, 2, 2}},
      {1, 2, 2, true, QPrinter::FirstPageFirst, {1, 2, 1, 2}},
      {0, 0, 1, false, QPrinter::LastPageFirst, {3, 2, 1}},
      {1, 2, 2, true, QPrinter::LastPageFirst, {2, 1, 2, 1}},
      {1, 2, 2, false, QPrinter::LastPageFirst, {2, 2, 1, 1}},
  };
  int n = 0;
  for (const Case& c : cases) {
    report_.Settings().firstPage = c.first;
    report_.Settings().lastPage = c.last;
    report_.Settings().copies = c.copies;
    report_.Settings().collate = c.collate;
    order_ = c.order;
    const QString pdf = PrintToPdf(("range" + std::to_string(n++) + ".pdf").c_str());
    // The expected counts give every copy a sheet of its own, so the copies are expected to come
    // from Print's loop rather than the PDF printer.
    ASSERT_EQ(PdfInfo(pdf, "Pages"), QString::number(c.pages.size())) << c.first << "-" << c.last;
    for (size_t i = 0; i < c.pages.size(); ++i) {
      const int sheet = static_cast<int>(i) + 1;
      // Each sheet is identified by its footer page number, the last line of its text.
      const QString last = PdfText(pdf, sheet, sheet).trimmed().split('\n').last().trimmed();
      EXPECT_EQ(last, QString::number(c.pages[i])) << "case " << n - 1 << " sheet " << sheet;
    }
  }
}

TEST_F(BandReportTest, MisuseRaises) {
  // Without rows the report has one page, so from = 5 and to = 1 leave the range empty.
  report_.Settings().firstPage = 5;
  EXPECT_THROW(PrintToPdf("none.pdf"), ReportError);  // one page only
  report_.Settings().firstPage = 0;
  QPrinter unwritable(QPrinter::HighResolution);
  unwritable.setOutputFormat(QPrinter::PdfFormat);
  // The missing directory makes painter.begin fail, and the message must name the output file.
  unwritable.setOutputFileName(TestDir() + "/no/such/dir/out.pdf");
  try {
    report_.Print(unwritable);
    ADD_FAILURE() << "printed into a missing directory";
  } catch (const ReportError& e) {
    EXPECT_NE(std::string(e.what()).find("no/such/dir/out.pdf"), std::string::npos) << e.what();
  }
  // Neither a printer nor a file: the message has no empty name in it.
  QPrinter nowhere(QPrinter::HighResolution);
  nowhere.setOutputFormat(QPrinter::PdfFormat);
  nowhere.setOutputFileName("");
  try {
    report_.Print(nowhere);
    ADD_FAILURE() << "printed without a printer or a file";
  } catch (const ReportError& e) {
    // rfind at 0 checks that the message starts with its first sentence followed directly by the
    // second, with no target in between.
    EXPECT_EQ(std::string(e.what()).rfind("A nyomtat\xE1s nem indult el. ", 0), 0u) << e.what();
    EXPECT_EQ(std::string(e.what()).find("()"), std::string::npos) << e.what();
  }
  EXPECT_THROW(report_.SetCaption("nothing", "x"), ReportError);
  // The fixture already has a detail band, and adding another throws.
  EXPECT_THROW(report_.AddBand(BandKind::kDetail, 5), ReportError);
  // A field naming no store column is accepted here, but it makes Prepare throw.
  report_.FindBand(BandKind::kDetail)->AddField("MISSING", 0, 0, 10, 5);
  EXPECT_THROW(report_.Prepare(), ReportError);

  QImage image(10, 10, QImage::Format_RGB32);
  QPainter painter(&image);
  // The failed Prepare leaves the report unprepared, so RenderPage throws.
  EXPECT_THROW(report_.RenderPage(painter, 1), ReportError);  // not prepared
}

TEST_F(BandReportTest, PageImageHasThePaperSizeAtTheResolution) {
  Fill(3);
  report_.Prepare();
  // At 25.4 dpi one dot is one millimetre, so landscape A4 gives a 297 × 210 image.
  const QImage image = report_.PageImage(1, 25.4);  // one dot per millimetre
  EXPECT_EQ(image.width(), 297);
  EXPECT_EQ(image.height(), 210);
  // Something was drawn: the image is not all white.
  bool ink = false;
  for (int y = 0; y < image.height() && !ink; ++y)
    for (int x = 0; x < image.width() && !ink; ++x) ink = image.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_TRUE(ink);
}

// The paper is the report's own, not always A4: the printer gets its size and orientation, and
// the footer lands at the bottom of the larger page.
TEST_F(BandReportTest, PrintsOnTheReportsOwnPaperSize) {
  struct Case {
    double width, height;
    const char* pageSize;  // pdfinfo's size in points, rounded
  } cases[] = {
      {420, 297, "1191 x 842 pts"},  // A3 landscape
      {148, 210, "420 x 595 pts"},   // A5 portrait
  };
  int n = 0;
  for (const Case& c : cases) {
    report_.Page().paperWidth = c.width;
    report_.Page().paperHeight = c.height;
    // Fill appends two more rows on each pass; the row count does not affect the paper size
    // checked here.
    Fill(2);
    const QString pdf = PrintToPdf(("paper" + std::to_string(n++) + ".pdf").c_str());
    EXPECT_TRUE(PdfInfo(pdf, "Page size").startsWith(c.pageSize))
        << PdfInfo(pdf, "Page size").toStdString();
    // At one dot per millimetre the image size equals the paper in millimetres, which checks that
    // PageImage reads the changed paper.
    EXPECT_EQ(report_.PageImage(1, 25.4).size(),
              QSize(static_cast<int>(c.width), static_cast<int>(c.height)));
  }
}

}  // namespace
}  // namespace kavreport
