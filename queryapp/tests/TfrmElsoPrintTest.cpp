/*
 * Tests the register report form: the field layout of its row store, whether its column widths
 * fill the landscape page and fit their widest values, and what the printed PDF holds. Text is
 * measured against a 1×1 image set to the printer's 1200 dpi, so wrapping and line heights match
 * what the report lays out on paper. A fixture fills the store row by row with AddVehicle and
 * prints through QuickRep1 to a PDF in the test directory. PdfInfo and PdfText then read that file
 * back page by page.
 */
#include "TfrmElsoPrint.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPrinter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "Cp1250.h"
#include "PdfText.h"
#include "QtApp.h"
#include "QtText.h"

namespace {

using kavreport::FieldType;
using kavreport::testing::EnsureApp;
using kavreport::testing::PdfInfo;
using kavreport::testing::PdfText;
using kavreport::testing::TestDir;

constexpr double kDpi = 1200;  // the PDF printer's resolution
// Millimetres to device pixels at kDpi, e.g. 25.4 mm gives 1200 px.
double Px(double mm) { return mm * kDpi / 25.4; }

// Lines `text` takes in a cell `widthMm` wide, wrapped as the report wraps.
int LinesNeeded(const QFont& font, const QString& text, double widthMm) {
  QImage device(1, 1, QImage::Format_RGB32);
  // 1200 / 0.0254 truncates to 47244 dots per metre, so the layout scales fonts as the printer
  // does.
  device.setDotsPerMeterX(static_cast<int>(kDpi / 0.0254));
  device.setDotsPerMeterY(static_cast<int>(kDpi / 0.0254));
  QTextLayout layout(text, font, &device);
  QTextOption option;
  // A word wider than the cell breaks inside the word, so an unbroken run of digits still gives a
  // finite line count.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  // createLine returns an invalid line once all text is placed; each valid line gets the cell
  // width less the padding on both sides, so the count is the number of wrapped lines.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(Px(widthMm - 2 * kavreport::kTextPaddingMm));
    ++lines;
  }
  layout.endLayout();
  return lines;
}

double LineHeightMm(const QFont& font) {
  QImage device(1, 1, QImage::Format_RGB32);
  device.setDotsPerMeterX(static_cast<int>(kDpi / 0.0254));
  device.setDotsPerMeterY(static_cast<int>(kDpi / 0.0254));
  // Pixel spacing back to millimetres, e.g. 50 px × 25.4 / 1200 ≈ 1.06 mm.
  return QFontMetricsF(font, &device).lineSpacing() * 25.4 / kDpi;
}

TEST(TfrmElsoPrint, StoreHoldsTheRegisterFieldsInOrder) {
  TfrmElsoPrint form;
  const struct {
    const char* name;
    FieldType type;
    int size;
  } expected[] = {
      {"NUM", FieldType::kInteger, 0},           {"GYARTMANY", FieldType::kText, 15},
      {"KIVITEL", FieldType::kText, 60},         {"GYART_EV", FieldType::kText, 4},
      {"FORG_HELY_EV", FieldType::kInteger, 0},  {"ALVAZSZAM", FieldType::kText, 30},
      {"MOTORKOD", FieldType::kText, 30},        {"GYARI_ADAT", FieldType::kText, 30},
      {"RENDELETI_ERTEK", FieldType::kText, 30}, {"MERT_BENZIN", FieldType::kText, 30},
      {"MERT_GAZ", FieldType::kText, 30},        {"RENDSZAM", FieldType::kText, 8},
  };
  ASSERT_EQ(form.cds.FieldCount(), 12);
  // The store's order must match the table exactly: name, type and size per position.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(form.cds.Field(i).name, expected[i].name);
    EXPECT_EQ(form.cds.Field(i).type, expected[i].type) << expected[i].name;
    EXPECT_EQ(form.cds.Field(i).size, expected[i].size) << expected[i].name;
  }
  form.cds.Append();
  // RENDSZAM is sized 8, so the eleven characters are cut to "ABC-123-".
  form.cds.SetText("RENDSZAM", "ABC-123-XYZ");
  EXPECT_EQ(form.cds.AsText("RENDSZAM"), "ABC-123-");
}

TEST(TfrmElsoPrint, ColumnsFillTheLandscapeWidthAndEveryColumnIsReadable) {
  EnsureApp();
  TfrmElsoPrint form;
  const auto& columns = TfrmElsoPrint::Columns();
  std::vector<std::string> fields;
  double total = 0;
  for (const auto& c : columns) {
    total += c.width;
    fields.push_back(c.field);
  }
  // The widths must add up to the page's content width, so the columns fill it with no gap.
  EXPECT_DOUBLE_EQ(total, form.QuickRep1.Page().ContentWidth());
  // The printed order differs from the store's: RENDSZAM comes second, right after NUM.
  EXPECT_EQ(fields, (std::vector<std::string>{"NUM", "RENDSZAM", "GYARTMANY", "KIVITEL", "GYART_EV",
                                              "FORG_HELY_EV", "ALVAZSZAM", "MOTORKOD", "GYARI_ADAT",
                                              "RENDELETI_ERTEK", "MERT_BENZIN", "MERT_GAZ"}));

  const QFont bold = kavreport::MakeFont({TfrmElsoPrint::kDetailPoints, true, false});
  const QFont plain = kavreport::MakeFont({TfrmElsoPrint::kDetailPoints, false, false});
  // Each band must hold two lines: a bold title with its subtitle in the header, and a value
  // wrapped once in the detail rows.
  EXPECT_LE(2 * LineHeightMm(bold), TfrmElsoPrint::kHeaderHeight);
  EXPECT_LE(2 * LineHeightMm(plain), TfrmElsoPrint::kDetailHeight);
  for (const auto& c : columns) {
    // Titles and subtitles must not wrap inside their own column.
    EXPECT_EQ(LinesNeeded(bold, Cp1250ToQString(c.title), c.width), 1) << c.field;
    if (!c.subtitle.empty()) {
      EXPECT_EQ(LinesNeeded(bold, Cp1250ToQString(c.subtitle), c.width), 1) << c.field;
    }
  }

  // The widest values each column must show whole: codes at the field's full size, a full-size
  // type text, CO readings with base and raised values.
  const std::string digits(60, '0');
  const struct {
    const char* field;
    QString value;
    int maxLines;
  } samples[] = {
      {"NUM", "99999", 1},
      {"RENDSZAM", "MMM-9999", 1},
      {"GYARTMANY", "MERCEDES-BENZ W", 2},
      {"GYARTMANY", QString(15, '0'), 2},
      {"KIVITEL", QString::fromUtf8("Sprinter 316 CDI zárt furgon, magas tető, hosszú tengelytáv"),
       2},
      {"KIVITEL", QString(60, '0'), 2},
      {"GYART_EV", "2024", 1},
      {"FORG_HELY_EV", "2024", 1},
      {"ALVAZSZAM", "WVWZZZ1JZXW000001", 1},
      // A maker code, then W (the widest letter) wherever a chassis number may hold a letter.
      {"ALVAZSZAM", "WVWWWWWW9WW999999", 1},
      {"MOTORKOD", "1SZ-FE", 1},
      {"ALVAZSZAM", QString(30, '0'), 2},
      {"MOTORKOD", QString(30, '0'), 2},
      {"GYARI_ADAT", "12,345/12,345", 1},
      {"RENDELETI_ERTEK", "12,345/12,345", 1},
      {"MERT_BENZIN", "12,345/12,345", 1},
      {"MERT_GAZ", "12,345/12,345", 1},
  };
  for (const auto& s : samples) {
    // A sample whose field has no column stops the test; otherwise its value is wrapped at that
    // column's width.
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [&](const auto& c) { return c.field == s.field; });
    ASSERT_NE(it, columns.end());
    EXPECT_LE(LinesNeeded(plain, s.value, it->width), s.maxLines)
        << s.field << ": " << s.value.toStdString();
  }
}

class TfrmElsoPrintPdf : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }

  // Only the number and plate change per row; MERT_GAZ is left unset.
  void AddVehicle(int num, const std::string& plate) {
    form_.cds.Append();
    form_.cds.SetInteger("NUM", num);
    form_.cds.SetText("RENDSZAM", plate);
    form_.cds.SetText("GYARTMANY", "OPEL");
    // The store holds CP1250 text, so the accented word is converted first.
    form_.cds.SetText("KIVITEL", kav::Utf8ToCp1250("Astra 1.6 ötajtós"));
    form_.cds.SetText("GYART_EV", "1998");
    form_.cds.SetText("FORG_HELY_EV", "1999");
    form_.cds.SetText("ALVAZSZAM", "W0L000051T2123456");
    form_.cds.SetText("MOTORKOD", "X16SZR");
    form_.cds.SetText("GYARI_ADAT", "0,5/0,3");
    form_.cds.SetText("RENDELETI_ERTEK", "3,5/0,5");
    form_.cds.SetText("MERT_BENZIN", "0,12/0,08");
  }

  QString Print() {
    const QString path = TestDir() + "/register.pdf";
    // HighResolution on a PDF printer gives the 1200 dpi that kDpi assumes.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    form_.QuickRep1.Print(printer);
    return path;
  }

  TfrmElsoPrint form_;
};

TEST_F(TfrmElsoPrintPdf, RegisterPrintsOnLandscapePagesWithTitleHeaderRowsAndPageNumbers) {
  // Fifty rows, ABC-101 to ABC-150, split 21 + 25 + 4 over three pages.
  for (int i = 1; i <= 50; ++i) AddVehicle(i, "ABC-" + std::to_string(100 + i));
  form_.SetInterval(QDate(2026, 1, 1), QDate(2026, 1, 31));
  form_.SetModeName(kav::Utf8ToCp1250("Magánhasználat"));
  const QString pdf = Print();

  // 21 rows on the first page (the title takes room), 25 on each after.
  EXPECT_EQ(form_.QuickRep1.PageCount(), 3);
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
  // 842 × 595 points is A4 turned to landscape.
  EXPECT_TRUE(PdfInfo(pdf, "Page size").startsWith("842 x 595 pts"))
      << PdfInfo(pdf, "Page size").toStdString();

  const QString first = PdfText(pdf, 1, 1);
  EXPECT_TRUE(first.contains(QString::fromUtf8(
      "5/2002. KFF. Szabályzat 5. paragrafus (9) bekezdés szerinti nyilvántartás")));
  EXPECT_TRUE(first.contains(QString::fromUtf8("Lekérdezési intervallum:")));
  EXPECT_TRUE(first.contains("2026.01.01. - 2026.01.31."));
  EXPECT_TRUE(first.contains(QString::fromUtf8("Magánhasználat")));
  EXPECT_TRUE(first.contains("ABC-101"));
  // Row 21 (ABC-121) is the last on page 1; ABC-122 opens page 2.
  EXPECT_TRUE(first.contains("ABC-121"));
  EXPECT_FALSE(first.contains("ABC-122"));
  EXPECT_TRUE(first.contains("W0L000051T2123456"));
  EXPECT_TRUE(first.contains("0,12/0,08"));
  EXPECT_TRUE(first.contains(QString::fromUtf8("ötajtós")));
  for (int p = 1; p <= 3; ++p) {
    const QString text = PdfText(pdf, p, p);
    for (const char* head :
         {"Nr.", "Rendszám", "Gyártmány", "Kivitel", "Gy. év", "Forg. h.", "Alvázszám", "Motorkód",
          "Gyári CO", "Rendeleti CO", "Mért CO", "Gázos CO", "alap / emelt"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(head))) << head << " on page " << p;
    // The regulation title appears on the first page only.
    EXPECT_EQ(text.contains("KFF."), p == 1) << "page " << p;
    // The last text line of every page is its page number.
    EXPECT_EQ(text.trimmed().split('\n').last().trimmed(), QString::number(p));
  }
  EXPECT_TRUE(PdfText(pdf, 3, 3).contains("ABC-150"));
}

TEST_F(TfrmElsoPrintPdf, QueryWithoutRowsPrintsOneNumberedEmptyLine) {
  // The store is empty, so one row is added, numbered 1, with its other fields null.
  form_.AddEmptyRowIfNone();
  ASSERT_EQ(form_.cds.Count(), 1);
  form_.cds.First();
  EXPECT_EQ(form_.cds.AsInteger("NUM"), 1);
  EXPECT_TRUE(form_.cds.IsNull("RENDSZAM"));
  const QString pdf = Print();
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  // Header, the line numbered 1, and the page number 1 below it.
  const QStringList lines = PdfText(pdf).split('\n', Qt::SkipEmptyParts);
  int ones = 0;
  // Exactly two lines read "1": the row number and the page number.
  for (const QString& l : lines) ones += l.trimmed() == "1";
  EXPECT_EQ(ones, 2) << PdfText(pdf).toStdString();

  // The store already has a row, so the count stays 1.
  form_.AddEmptyRowIfNone();  // a store with rows is left alone
  EXPECT_EQ(form_.cds.Count(), 1);
}

}  // namespace
