// A band report: bands of labels, data fields, page numbers and rules laid out on pages in
// millimetres, fed by a KavDataSet, drawn on any Qt paint device (preview image, printer, PDF).
// Single-threaded (GUI thread); the report does not own its row store, which must outlive it.
//
// Prepare binds the fields and plans the pages; the page count is known from then on. Drawing
// and printing need a prepared report and prepare it when it is not.
#pragma once
#include <QFont>
#include <QImage>
#include <QString>
#include <Qt>

#include <deque>
#include <string>
#include <vector>

#include "KavDataSet.h"
#include "PagedDocument.h"
#include "ReportLayout.h"

namespace kavreport {

enum class BandKind { kTitle, kColumnHeader, kDetail, kPageFooter };
enum class ItemKind { kLabel, kField, kPageNumber, kVerticalRule };

// The families every machine of this program has; Liberation Sans keeps Arial's widths.
inline constexpr const char* kSansFamily = "Liberation Sans";
inline constexpr const char* kFallbackFamily = "DejaVu Sans";

struct ReportFont {
  double pointSize = 8;
  bool bold = false;
  bool italic = false;
};

// Text keeps this much room from the left and right edges of its box (the rules beside it).
inline constexpr double kTextPaddingMm = 0.6;

// The Qt font of a report font: the sans families above at the size in points.
QFont MakeFont(const ReportFont& font);

struct ReportItem {
  ItemKind kind = ItemKind::kLabel;
  std::string name;  // how the form finds a label to set its caption; may be empty
  std::string text;  // label: the caption (cp1250); field: the field's name; page number: a prefix
  // Millimetres inside the band; a rule uses left, top and height.
  double left = 0, top = 0, width = 0, height = 0;
  ReportFont font;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  // Break at word boundaries, inside a word only when it is longer than a line.
  bool wordWrap = false;
};

struct Band {
  BandKind kind = BandKind::kDetail;
  double height = 0;    // mm
  bool framed = false;  // a box around the whole band across the printable width
  std::vector<ReportItem> items;

  // Adders return the new item for further settings (valid until the band gets another item).
  ReportItem& AddLabel(const std::string& caption, double left, double top, double width,
                       double height, ReportFont font = {},
                       Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
  ReportItem& AddField(const std::string& field, double left, double top, double width,
                       double height, ReportFont font = {},
                       Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
  ReportItem& AddPageNumber(double left, double top, double width, double height,
                            ReportFont font = {}, Qt::Alignment alignment = Qt::AlignCenter);
  ReportItem& AddVerticalRule(double left, double top, double height);
};

class BandReport : public PagedDocument {
 public:
  BandReport();

  PageGeometry& Page() { return page_; }
  const PageGeometry& Page() const { return page_; }

  // The report's title (cp1250), shown by the title band's label when the form puts it there.
  void SetReportTitle(const std::string& title) { reportTitle_ = title; }
  const std::string& ReportTitle() const { return reportTitle_; }

  // Adds the band of a kind; raises ReportError when the report has one already. The band stays
  // where it is for the report's life.
  Band& AddBand(BandKind kind, double height, bool framed = false);
  Band* FindBand(BandKind kind);
  const Band* FindBand(BandKind kind) const;

  // The label named `name` in any band, null when there is none.
  ReportItem* FindItem(const std::string& name);
  // Sets a named label's caption (cp1250); raises ReportError when there is no such item.
  void SetCaption(const std::string& name, const std::string& caption);

  void SetDataSet(const KavDataSet* data) { data_ = data; }
  const KavDataSet* DataSet() const { return data_; }

  // Binds every data field to the row store and plans the pages. Raises ReportError when a field
  // is not in the store, a data field has no store, or the bands cannot fit a page.
  void Prepare() override;
  bool IsPrepared() const override { return prepared_; }
  void Unprepare() override {
    prepared_ = false;
    pages_.clear();
  }
  int PageCount() const override { return static_cast<int>(pages_.size()); }
  QSizeF PaperSizeMm() const override { return QSizeF(page_.paperWidth, page_.paperHeight); }
  const std::vector<PagePlan>& Pages() const { return pages_; }

  void RenderPage(QPainter& painter, int page) const override;

 private:
  std::vector<int> BindFields() const;  // field index per item of the detail band, -1 for none

  PageGeometry page_;
  std::string reportTitle_;
  std::deque<Band> bands_;  // a deque: references AddBand hands out stay valid
  const KavDataSet* data_ = nullptr;
  bool prepared_ = false;
  std::vector<PagePlan> pages_;
  std::vector<int> detailFields_;
};

}  // namespace kavreport
