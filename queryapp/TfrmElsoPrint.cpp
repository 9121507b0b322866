#include "TfrmElsoPrint.h"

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

std::string Cp(const char* utf8) {
  return kav::Utf8ToCp1250(utf8);
}

}  // namespace

const std::string& TfrmElsoPrint::Title() {
  static const std::string title =
      Cp("5/2002. KFF. Szabályzat 5. paragrafus (9) bekezdés szerinti nyilvántartás");
  return title;
}

const std::vector<TfrmElsoPrint::Column>& TfrmElsoPrint::Columns() {
  // 277 mm in all: A4 landscape less the 10 mm margins.
  static const std::vector<Column> columns = {
      {Cp("Nr."), "", "NUM", 10, kRight},
      {Cp("Rendszám"), "", "RENDSZAM", 16, kLeft},
      {Cp("Gyártmány"), "", "GYARTMANY", 24, kLeft},
      {Cp("Kivitel"), "", "KIVITEL", 53, kLeft},
      {Cp("Gy. év"), "", "GYART_EV", 11, kCentre},
      {Cp("Forg. h."), Cp("éve"), "FORG_HELY_EV", 12, kCentre},
      {Cp("Alvázszám"), "", "ALVAZSZAM", 38, kLeft},
      {Cp("Motorkód"), "", "MOTORKOD", 25, kLeft},
      {Cp("Gyári CO"), Cp("alap / emelt"), "GYARI_ADAT", 22, kCentre},
      {Cp("Rendeleti CO"), Cp("alap / emelt"), "RENDELETI_ERTEK", 22, kCentre},
      {Cp("Mért CO"), Cp("alap / emelt"), "MERT_BENZIN", 22, kCentre},
      {Cp("Gázos CO"), Cp("alap / emelt"), "MERT_GAZ", 22, kCentre},
  };
  return columns;
}

TfrmElsoPrint::TfrmElsoPrint() {
  cds.AddField("NUM", FieldType::kInteger);
  cds.AddField("GYARTMANY", FieldType::kText, 15);
  cds.AddField("KIVITEL", FieldType::kText, 60);
  cds.AddField("GYART_EV", FieldType::kText, 4);
  cds.AddField("FORG_HELY_EV", FieldType::kInteger);
  cds.AddField("ALVAZSZAM", FieldType::kText, 30);
  cds.AddField("MOTORKOD", FieldType::kText, 30);
  cds.AddField("GYARI_ADAT", FieldType::kText, 30);
  cds.AddField("RENDELETI_ERTEK", FieldType::kText, 30);
  cds.AddField("MERT_BENZIN", FieldType::kText, 30);
  cds.AddField("MERT_GAZ", FieldType::kText, 30);
  cds.AddField("RENDSZAM", FieldType::kText, 8);

  QuickRep1.Page() = kavreport::PageGeometry::A4(kavreport::Orientation::kLandscape);
  QuickRep1.SetReportTitle(Title());
  const double width = QuickRep1.Page().ContentWidth();

  Band& title = QuickRep1.AddBand(BandKind::kTitle, kTitleHeight);
  title.AddLabel(Title(), 0, 2, width, 7, ReportFont{12, true, false}, kCentre);
  const ReportFont caption{10, false, false};
  const ReportFont value{10, true, true};
  title.AddLabel(Cp("Lekérdezési intervallum:"), 0, 11, 45, 5, caption);
  title.AddLabel("", 45, 11, width - 45, 5, value).name = "qrlDtm";
  title.AddLabel(Cp("Használat módja:"), 0, 17, 45, 5, caption);
  title.AddLabel("", 45, 17, width - 45, 5, value).name = "qrlHmod";

  Band& header = QuickRep1.AddBand(BandKind::kColumnHeader, kHeaderHeight, /*framed=*/true);
  Band& detail = QuickRep1.AddBand(BandKind::kDetail, kDetailHeight);
  const ReportFont headerFont{kDetailPoints, true, false};
  const ReportFont detailFont{kDetailPoints, false, false};
  double x = 0;
  for (const Column& c : Columns()) {
    if (x > 0) {
      header.AddVerticalRule(x, 0, kHeaderHeight);
      detail.AddVerticalRule(x, 0, kDetailHeight);
    }
    const std::string text = c.subtitle.empty() ? c.title : c.title + "\n" + c.subtitle;
    header.AddLabel(text, x, 0, c.width, kHeaderHeight, headerFont, kCentre);
    detail.AddField(c.field, x, 0, c.width, kDetailHeight, detailFont, c.alignment).wordWrap = true;
    x += c.width;
  }

  Band& footer = QuickRep1.AddBand(BandKind::kPageFooter, kFooterHeight);
  footer.AddPageNumber(0, 1, width, kFooterHeight - 1, detailFont, kCentre);

  QuickRep1.SetDataSet(&cds);
}

void TfrmElsoPrint::SetInterval(const QDate& begin, const QDate& end) {
  QuickRep1.SetCaption("qrlDtm", kavreport::FormatDate(begin) + " - " + kavreport::FormatDate(end));
}

void TfrmElsoPrint::SetModeName(const std::string& name) {
  QuickRep1.SetCaption("qrlHmod", name);
}

void TfrmElsoPrint::AddEmptyRowIfNone() {
  if (!cds.IsEmpty()) return;
  cds.Append();
  cds.SetInteger("NUM", 1);
}
