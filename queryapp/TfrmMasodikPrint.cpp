/*
 * Builds the list of expiring green cards as a band report. Its row store gets one text field per
 * column, and the report is laid out on an A4 portrait page. The title band holds the title and an
 * empty interval label, the header and detail bands hold the columns side by side across the
 * content width, and the page footer holds the page number and a credit line. SetInterval later
 * fills the interval label by its name "qrlIntervall", so that name must stay the same in both
 * places.
 */
#include "TfrmMasodikPrint.h"

#include "Cp1250.h"

using kavreport::Band;
using kavreport::BandKind;
using kavreport::FieldType;
using kavreport::ReportFont;

TfrmMasodikPrint* frmMasodikPrint = nullptr;

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// The report and the row store work in code page 1250, so the UTF-8 literals of this file are
// converted before use.
std::string Cp(const char* utf8) { return kav::Utf8ToCp1250(utf8); }

// One column of the report: its field in the row store (a text of `size` bytes), its header
// and its width.
struct Column {
  const char* field;
  int size;
  const char* title;  // UTF-8
  double width;       // mm; the four fill the 190 mm of A4 portrait within the margins
};

// The entries' order is the left-to-right order of the columns. The widths 58 + 84 + 24 + 24 add
// up to 190 mm, so the columns start at x = 0, 58, 142 and 166.
const Column kColumns[] = {
    {"NEV", 80, "Ügyfél neve", 58},
    {"CIM", 100, "Ügyfél címe", 84},
    {"RENDSZAM", 10, "Rendszám", 24},
    {"DATUM", 15, "ZK lejár", 24},
};

}  // namespace

const std::string& TfrmMasodikPrint::Title() {
  // Converted once, on the first call; the constructor and the callers then share the same text.
  static const std::string title = Cp("Lejáró zöldkártyák listája");
  return title;
}

TfrmMasodikPrint::TfrmMasodikPrint() {
  for (const Column& c : kColumns) cds.AddField(c.field, FieldType::kText, c.size);

  QuickRep1.Page() = kavreport::PageGeometry::A4(kavreport::Orientation::kPortrait);
  QuickRep1.SetReportTitle(Title());
  const double width = QuickRep1.Page().ContentWidth();

  Band& title = QuickRep1.AddBand(BandKind::kTitle, kTitleHeight);
  title.AddLabel(Title(), 0, 1, width, 8, ReportFont{14, true, true}, kCentre);
  // Empty until SetInterval; the name set here is the key that SetCaption looks up.
  title.AddLabel("", 0, 10, width, 6, ReportFont{12, true, true}, kLeft).name = "qrlIntervall";

  Band& header = QuickRep1.AddBand(BandKind::kColumnHeader, kHeaderHeight, /*framed=*/true);
  Band& detail = QuickRep1.AddBand(BandKind::kDetail, kDetailHeight);
  const ReportFont headerFont{8, true, false};
  const ReportFont detailFont{8, false, false};
  double x = 0;
  // The header label and the detail field of a column share its x and width, so each header sits
  // above its values; x then moves on by the column's width.
  for (const Column& c : kColumns) {
    header.AddLabel(Cp(c.title), x, 0, c.width, kHeaderHeight, headerFont, kLeft);
    detail.AddField(c.field, x, 0, c.width, kDetailHeight, detailFont, kLeft);
    x += c.width;
  }

  Band& footer = QuickRep1.AddBand(BandKind::kPageFooter, kFooterHeight);
  footer.AddPageNumber(0, 0, width, 4, detailFont, kCentre);
  footer.AddLabel(Cp("Készült a Quenor Környezetvédelmi lekérdező programjával"), 0, 4, width, 4,
                  ReportFont{6, false, false}, Qt::AlignRight | Qt::AlignVCenter);

  // The detail band's fields read the fields of the same names from cds.
  QuickRep1.SetDataSet(&cds);
}

void TfrmMasodikPrint::SetInterval(const QDate& begin, const QDate& end) {
  QuickRep1.SetCaption("qrlIntervall", kavreport::FormatDate(begin) + " - " +
                                           kavreport::FormatDate(end) +
                                           Cp(" tartó intervallumban:"));
}
