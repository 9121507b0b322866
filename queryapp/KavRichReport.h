// A rich-text document on pages, for the print preview and the printer: a paginated copy of the
// document on an explicit page, taken when it is prepared, so the document shown in an editor is
// never printed itself. GUI thread; the source document must outlive the report.
#pragma once
#include <memory>

#include "PagedDocument.h"
#include "RichPage.h"

class QTextDocument;

namespace kavrich {
class RichPages;
}

class KavRichReport : public kavreport::PagedDocument {
 public:
  KavRichReport(const QTextDocument& source, const kavrich::PageLayout& page);
  ~KavRichReport() override;

  // Takes a new copy of the source and lays it out on the page.
  void Prepare() override;
  bool IsPrepared() const override { return pages_ != nullptr; }
  void Unprepare() override;
  int PageCount() const override;
  QSizeF PaperSizeMm() const override;
  void RenderPage(QPainter& painter, int page) const override;

  // The copy as laid out; null before Prepare.
  const kavrich::RichPages* Pages() const { return pages_.get(); }

 private:
  const QTextDocument& source_;
  kavrich::PageLayout page_;
  std::unique_ptr<kavrich::RichPages> pages_;
};
