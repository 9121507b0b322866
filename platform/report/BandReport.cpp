/*
 * Builds band layouts and draws them page by page onto any QPainter, converting millimetre
 * positions into the device's pixels. The Band adders append items to a band; BandReport keeps its
 * bands in a deque, one per kind, and looks up bands by kind and items by name. Prepare produces
 * two pieces of state that RenderPage reads: detailFields_, one data-set column index per detail
 * item in item order, and pages_, the page plans from PlanPages. RenderPage therefore needs a
 * prepared report, and AddBand drops any preparation because the set of bands has changed.
 */
#include "BandReport.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QTextOption>

#include <algorithm>

#include "Cp1250.h"
#include "QtText.h"
#include "ReportError.h"

namespace kavreport {
namespace {

// Millimetres per inch; MmMapper divides by it to turn millimetres into inches before scaling by
// dots per inch.
constexpr double kMmPerInch = 25.4;
// Stroke width for frames and vertical rules; at 300 dpi it is 0.2 * 300 / 25.4, about 2.4 pixels.
constexpr double kLineWidthMm = 0.2;

// Millimetres to the pixels of one paint device.
struct MmMapper {
  // Logical dots per inch of the paint device, kept per axis so that millimetres stay true on
  // devices whose horizontal and vertical resolutions differ.
  double dpiX, dpiY;
  double X(double mm) const { return mm * dpiX / kMmPerInch; }
  double Y(double mm) const { return mm * dpiY / kMmPerInch; }
  // Width goes through X and height through Y, so a 10 x 5 mm box at 300 dpi becomes about 118.1 x
  // 59.1 pixels.
  QRectF Rect(double left, double top, double width, double height) const {
    return QRectF(X(left), Y(top), X(width), Y(height));
  }
};

}  // namespace

// The sans family is listed first and the fallback second, so Qt uses the fallback only when the
// first family is missing; the size is in points, which keeps text the same physical size on every
// device.
QFont MakeFont(const ReportFont& f) {
  QFont font;
  font.setFamilies({QString::fromLatin1(kSansFamily), QString::fromLatin1(kFallbackFamily)});
  font.setPointSizeF(f.pointSize);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  return font;
}

namespace {

// Shared body of the Band adders: it copies the settings into a new item at the end of the band's
// vector and returns a reference to that element, which a later push_back may move.
ReportItem& AddItem(Band& band, ItemKind kind, const std::string& text, double left, double top,
                    double width, double height, ReportFont font, Qt::Alignment alignment) {
  ReportItem item;
  item.kind = kind;
  item.text = text;
  item.left = left;
  item.top = top;
  item.width = width;
  item.height = height;
  item.font = font;
  item.alignment = alignment;
  band.items.push_back(item);
  return band.items.back();
}

// Item positions are relative to the band, so the band's page offsets are added before the
// rectangle is mapped to pixels.
void DrawText(QPainter& painter, const MmMapper& mm, const ReportItem& item, double bandLeft,
              double bandTop, const QString& text) {
  // Null fields and empty captions draw nothing, which also skips the font setup and the save and
  // restore.
  if (text.isEmpty()) return;
  const QRectF box = mm.Rect(bandLeft + item.left, bandTop + item.top, item.width, item.height);
  // The box shrinks only horizontally, by kTextPaddingMm on each side (about 7 pixels at 300 dpi),
  // so text clears rules drawn on the box edges, while the clip still uses the full box.
  const QRectF inner = box.adjusted(mm.X(kTextPaddingMm), 0, -mm.X(kTextPaddingMm), 0);
  painter.save();
  // Clipping to the box keeps long text from painting over neighbouring items; the save and
  // restore around it undo the clip and font before the next item.
  painter.setClipRect(box);
  painter.setFont(MakeFont(item.font));
  QTextOption option(item.alignment);
  option.setWrapMode(item.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                   : QTextOption::NoWrap);
  painter.drawText(inner, text, option);
  painter.restore();
}

}  // namespace

ReportItem& Band::AddLabel(const std::string& caption, double left, double top, double width,
                           double height, ReportFont font, Qt::Alignment alignment) {
  return AddItem(*this, ItemKind::kLabel, caption, left, top, width, height, font, alignment);
}

ReportItem& Band::AddField(const std::string& field, double left, double top, double width,
                           double height, ReportFont font, Qt::Alignment alignment) {
  return AddItem(*this, ItemKind::kField, field, left, top, width, height, font, alignment);
}

ReportItem& Band::AddPageNumber(double left, double top, double width, double height,
                                ReportFont font, Qt::Alignment alignment) {
  return AddItem(*this, ItemKind::kPageNumber, std::string(), left, top, width, height, font,
                 alignment);
}

ReportItem& Band::AddVerticalRule(double left, double top, double height) {
  // A rule has no width or font; drawing reads only its left, top and height.
  return AddItem(*this, ItemKind::kVerticalRule, std::string(), left, top, 0, height, {},
                 Qt::AlignLeft);
}

BandReport::BandReport() : page_(PageGeometry::A4(Orientation::kPortrait)) {}

Band& BandReport::AddBand(BandKind kind, double height, bool framed) {
  // At most one band per kind is allowed, because FindBand and RenderPage use the first band that
  // matches.
  if (FindBand(kind)) throw ReportError("band added twice");
  Band band;
  band.kind = kind;
  band.height = height;
  band.framed = framed;
  bands_.push_back(band);
  // The set of bands has changed, so any existing page plan is out of date.
  Unprepare();
  // The deque keeps this reference valid as later bands are added.
  return bands_.back();
}

Band* BandReport::FindBand(BandKind kind) {
  for (Band& b : bands_)
    if (b.kind == kind) return &b;
  return nullptr;
}

const Band* BandReport::FindBand(BandKind kind) const {
  for (const Band& b : bands_)
    if (b.kind == kind) return &b;
  return nullptr;
}

ReportItem* BandReport::FindItem(const std::string& name) {
  // Unnamed items carry an empty name, so an empty query would match the first of them; it returns
  // null instead.
  if (name.empty()) return nullptr;
  for (Band& b : bands_)
    for (ReportItem& item : b.items)
      if (item.name == name) return &item;
  return nullptr;
}

void BandReport::SetCaption(const std::string& name, const std::string& caption) {
  ReportItem* item = FindItem(name);
  if (!item) throw ReportError("report item " + name + " not found");
  item->text = caption;
}

// Yields one entry per item of the detail band, in item order: the data set's column index for a
// field and -1 for any other item. RenderPage consumes the entries in that same order. Fields in
// any other band raise an error instead of being skipped.
std::vector<int> BandReport::BindFields() const {
  std::vector<int> bound;
  for (const Band& band : bands_) {
    for (const ReportItem& item : band.items) {
      if (item.kind != ItemKind::kField) {
        if (band.kind == BandKind::kDetail) bound.push_back(-1);
        continue;
      }
      if (band.kind != BandKind::kDetail)
        throw ReportError("data field " + item.text + " outside the detail band");
      if (!data_) throw ReportError("data field " + item.text + " without a row store");
      const int index = data_->FindField(item.text);
      if (index < 0) throw ReportError("field " + item.text + " not found");
      bound.push_back(index);
    }
  }
  return bound;
}

void BandReport::Prepare() {
  // Unpreparing first means that a ReportError from binding or planning leaves the report
  // unprepared, with no stale pages.
  Unprepare();
  detailFields_ = BindFields();
  // Kinds that have no band leave their BandHeights member at its default.
  BandHeights heights;
  for (const Band& b : bands_) {
    switch (b.kind) {
      case BandKind::kTitle: heights.title = b.height; break;
      case BandKind::kColumnHeader: heights.columnHeader = b.height; break;
      case BandKind::kDetail: heights.detail = b.height; break;
      case BandKind::kPageFooter: heights.pageFooter = b.height; break;
    }
  }
  // Without a data set the plan is made for zero rows.
  pages_ = PlanPages(page_, heights, data_ ? data_->Count() : 0);
  prepared_ = true;
}

void BandReport::RenderPage(QPainter& painter, int page) const {
  // Pages are numbered from 1, so page 1 draws pages_[0].
  if (!prepared_ || page < 1 || page > PageCount()) throw ReportError("page out of range");
  const PagePlan& plan = pages_[static_cast<size_t>(page - 1)];
  const MmMapper mm{static_cast<double>(painter.device()->logicalDpiX()),
                    static_cast<double>(painter.device()->logicalDpiY())};
  QPen pen(Qt::black);
  // The pen width is derived from millimetres, so lines have the same physical thickness on every
  // device.
  pen.setWidthF(mm.X(kLineWidthMm));
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const double left = page_.ContentLeft();
  const double width = page_.ContentWidth();

  // Draws one band at `top`; `row` is the detail row it shows, -1 for the other bands.
  auto drawBand = [&](const Band& band, double top, int row) {
    if (band.framed) painter.drawRect(mm.Rect(left, top, width, band.height));
    // Walks detailFields_ in step with the detail band's items; the index advances for every item,
    // not only for fields, which matches BindFields.
    size_t detailIndex = 0;
    for (const ReportItem& item : band.items) {
      const int field = band.kind == BandKind::kDetail ? detailFields_[detailIndex++] : -1;
      switch (item.kind) {
        case ItemKind::kVerticalRule: {
          const double x = mm.X(left + item.left);
          painter.drawLine(QPointF(x, mm.Y(top + item.top)),
                           QPointF(x, mm.Y(top + item.top + item.height)));
          break;
        }
        case ItemKind::kLabel:
          DrawText(painter, mm, item, left, top, Cp1250ToQString(item.text));
          break;
        // The item's text is a prefix: with the text "Page " the third page prints "Page 3".
        case ItemKind::kPageNumber:
          DrawText(painter, mm, item, left, top,
                   Cp1250ToQString(item.text) + QString::number(page));
          break;
        case ItemKind::kField:
          // Only detail rows pass a row, so fields are drawn only there, with the column index
          // that BindFields found.
          if (row >= 0)
            DrawText(painter, mm, item, left, top, Cp1250ToQString(data_->DisplayText(row, field)));
          break;
      }
    }
  };

  painter.save();
  // The title band appears only on pages whose plan asks for it.
  if (plan.hasTitle)
    if (const Band* b = FindBand(BandKind::kTitle)) drawBand(*b, plan.titleTop, -1);
  if (const Band* b = FindBand(BandKind::kColumnHeader)) drawBand(*b, plan.columnHeaderTop, -1);
  // Detail rows stack downward from firstDetailTop, one band height apart: with a 5 mm band, the
  // third row on a page sits 10 mm below the first and shows row firstRow + 2.
  if (const Band* b = FindBand(BandKind::kDetail))
    for (int i = 0; i < plan.rowCount; ++i)
      drawBand(*b, plan.firstDetailTop + i * b->height, plan.firstRow + i);
  if (const Band* b = FindBand(BandKind::kPageFooter)) drawBand(*b, plan.pageFooterTop, -1);
  painter.restore();
}

}  // namespace kavreport
