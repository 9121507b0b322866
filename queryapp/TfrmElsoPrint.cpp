/*
 * Builds the register report from one column table. The constructor adds the row store's fields in
 * table order, then lays out an A4 landscape report: a title, a framed column header, a wrapping
 * detail row and a page-number footer. Finally it binds the report to the store. Columns()
 * reorders the same table by each entry's place to get the printed order. Title() and Columns()
 * convert their cp1250 texts once and keep them. The interval and mode captions are filled later,
 * by name, into two title labels that start empty.
 */
#include "TfrmElsoPrint.h"

#include <iterator>

#include "Cp1250.h"

using kavreport::Band;
using kavreport::BandKind;
using kavreport::FieldType;
using kavreport::ReportFont;

TfrmElsoPrint* frmElsoPrint = nullptr;

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// Converts a UTF-8 literal to cp1250, the encoding all of the report's texts are kept in.
std::string Cp(const char* utf8) { return kav::Utf8ToCp1250(utf8); }

// The register's columns in the order of the row store, each with its place in the printed
// layout: the store and the layout are both built from this one table. 277 mm in all: A4
// landscape less the 10 mm margins.
struct ElsoColumn {
  const char* field;
  FieldType type;
  int size;
  size_t place;
  const char* title;  // UTF-8
  const char* subtitle;
  double width;
  Qt::Alignment alignment;
};
// `size` is the text length of a kText field and 0 for integer fields; `place` is the index in the
// printed layout. For example, RENDSZAM is last in the store but has place 1, so it prints second,
// right after Nr.
constexpr ElsoColumn kElsoColumns[] = {
    {"NUM", FieldType::kInteger, 0, 0, "Nr.", "", 10, kRight},
    {"GYARTMANY", FieldType::kText, 15, 2, "Gyártmány", "", 24, kLeft},
    {"KIVITEL", FieldType::kText, 60, 3, "Kivitel", "", 53, kLeft},
    {"GYART_EV", FieldType::kText, 4, 4, "Gy. év", "", 11, kCentre},
    {"FORG_HELY_EV", FieldType::kInteger, 0, 5, "Forg. h.", "éve", 12, kCentre},
    {"ALVAZSZAM", FieldType::kText, 30, 6, "Alvázszám", "", 38, kLeft},
    {"MOTORKOD", FieldType::kText, 30, 7, "Motorkód", "", 25, kLeft},
    {"GYARI_ADAT", FieldType::kText, 30, 8, "Gyári CO", "alap / emelt", 22, kCentre},
    {"RENDELETI_ERTEK", FieldType::kText, 30, 9, "Rendeleti CO", "alap / emelt", 22, kCentre},
    {"MERT_BENZIN", FieldType::kText, 30, 10, "Mért CO", "alap / emelt", 22, kCentre},
    {"MERT_GAZ", FieldType::kText, 30, 11, "Gázos CO", "alap / emelt", 22, kCentre},
    {"RENDSZAM", FieldType::kText, 8, 1, "Rendszám", "", 16, kLeft},
};

// Checks at compile time that each place from 0 to n-1 is held by exactly one column. A duplicated
// or out-of-range place leaves some place with no holder, so the build fails. This lets Columns()
// fill every slot of its vector with no slot written twice.
constexpr bool EachPlaceOnce() {
  for (size_t place = 0; place < std::size(kElsoColumns); ++place) {
    int holders = 0;
    for (const ElsoColumn& c : kElsoColumns) holders += c.place == place ? 1 : 0;
    if (holders != 1) return false;
  }
  return true;
}
static_assert(EachPlaceOnce(), "every place of the layout holds exactly one column");

}  // namespace

// Converted on the first call only; later calls return the same string.
const std::string& TfrmElsoPrint::Title() {
  static const std::string title =
      Cp("5/2002. KFF. Szabályzat 5. paragrafus (9) bekezdés szerinti nyilvántartás");
  return title;
}

const std::vector<TfrmElsoPrint::Column>& TfrmElsoPrint::Columns() {
  // The vector starts with one default entry per column, and each column is written at its
  // `place`. The result is therefore in print order rather than store order.
  static const std::vector<Column> columns = [] {
    std::vector<Column> out(std::size(kElsoColumns));
    for (const ElsoColumn& c : kElsoColumns)
      out.at(c.place) = {Cp(c.title), Cp(c.subtitle), c.field, c.width, c.alignment};
    return out;
  }();
  return columns;
}

TfrmElsoPrint::TfrmElsoPrint() {
  // Fields are added in table order, which is the store's order, not the printed order.
  for (const ElsoColumn& c : kElsoColumns) cds.AddField(c.field, c.type, c.size);

  QuickRep1.Page() = kavreport::PageGeometry::A4(kavreport::Orientation::kLandscape);
  QuickRep1.SetReportTitle(Title());
  const double width = QuickRep1.Page().ContentWidth();

  Band& title = QuickRep1.AddBand(BandKind::kTitle, kTitleHeight);
  title.AddLabel(Title(), 0, 2, width, 7, ReportFont{12, true, false}, kCentre);
  const ReportFont caption{10, false, false};
  const ReportFont value{10, true, true};
  title.AddLabel(Cp("Lekérdezési intervallum:"), 0, 11, 45, 5, caption);
  // These two empty labels are found by their names "qrlDtm" and "qrlHmod": SetInterval and
  // SetModeName set their captions through SetCaption.
  title.AddLabel("", 45, 11, width - 45, 5, value).name = "qrlDtm";
  title.AddLabel(Cp("Használat módja:"), 0, 17, 45, 5, caption);
  title.AddLabel("", 45, 17, width - 45, 5, value).name = "qrlHmod";

  Band& header = QuickRep1.AddBand(BandKind::kColumnHeader, kHeaderHeight, /*framed=*/true);
  Band& detail = QuickRep1.AddBand(BandKind::kDetail, kDetailHeight);
  const ReportFont headerFont{kDetailPoints, true, false};
  const ReportFont detailFont{kDetailPoints, false, false};
  // x is the left edge of each column in print order. A vertical rule goes at every inner boundary
  // but not at x == 0, and the header and detail rules share the same x so the lines run on
  // unbroken. With the table's widths the last column ends at 277 mm.
  double x = 0;
  for (const Column& c : Columns()) {
    if (x > 0) {
      header.AddVerticalRule(x, 0, kHeaderHeight);
      detail.AddVerticalRule(x, 0, kDetailHeight);
    }
    // A column with a subtitle gets a two-line header, for example "Forg. h." above "éve".
    const std::string text = c.subtitle.empty() ? c.title : c.title + "\n" + c.subtitle;
    header.AddLabel(text, x, 0, c.width, kHeaderHeight, headerFont, kCentre);
    // Word wrap lets long values use the second line that the 7 mm row has room for.
    detail.AddField(c.field, x, 0, c.width, kDetailHeight, detailFont, c.alignment).wordWrap = true;
    x += c.width;
  }

  Band& footer = QuickRep1.AddBand(BandKind::kPageFooter, kFooterHeight);
  footer.AddPageNumber(0, 1, width, kFooterHeight - 1, detailFont, kCentre);

  // Bound last, once the bands exist. Rows are appended to cds later by the register panel.
  QuickRep1.SetDataSet(&cds);
}

void TfrmElsoPrint::SetInterval(const QDate& begin, const QDate& end) {
  QuickRep1.SetCaption("qrlDtm", kavreport::FormatDate(begin) + " - " + kavreport::FormatDate(end));
}

void TfrmElsoPrint::SetModeName(const std::string& name) { QuickRep1.SetCaption("qrlHmod", name); }

void TfrmElsoPrint::AddEmptyRowIfNone() {
  if (!cds.IsEmpty()) return;
  cds.Append();
  cds.SetInteger("NUM", 1);
}
