// A document laid out on pages of a known paper size: what the print preview shows and prints.
// The band reports and the paginated copy of a rich-text document implement it. Single-threaded
// (GUI thread).
//
// Prepare lays the pages out; the page count is known from then on. Drawing and printing need a
// prepared document and prepare it when it is not.
#pragma once
#include <QImage>
#include <QSizeF>

#include <string>

class QPainter;
class QPrinter;

namespace kavreport {

// What a document prints with; the preview saves these on opening and puts them back on closing.
struct PrinterSettings {
  int firstPage = 0;  // 0: from the first page
  int lastPage = 0;   // 0: to the last page
  int copies = 1;
  int printerIndex = -1;  // index in the printer list; -1: the current printer
  bool collate = false;
  std::string title;  // the print job's name (cp1250)
};

class PagedDocument {
 public:
  PagedDocument() = default;
  PagedDocument(const PagedDocument&) = delete;
  PagedDocument& operator=(const PagedDocument&) = delete;
  virtual ~PagedDocument() = default;

  // Lays the pages out (again). Raises ReportError when the content cannot be laid out.
  virtual void Prepare() = 0;
  virtual bool IsPrepared() const = 0;
  // Forgets the pages (the next use prepares again).
  virtual void Unprepare() = 0;
  // Pages of the prepared document, at least 1.
  virtual int PageCount() const = 0;
  // The paper in millimetres as a page is read: a landscape page is wider than high.
  virtual QSizeF PaperSizeMm() const = 0;
  // Draws page `page` (1-based, prepared document) with the paper's corner at the painter's
  // origin, by the painter's device resolution. Raises ReportError for a page out of range.
  virtual void RenderPage(QPainter& painter, int page) const = 0;

  bool IsLandscape() const {
    const QSizeF size = PaperSizeMm();
    return size.width() > size.height();
  }

  PrinterSettings& Settings() { return settings_; }
  const PrinterSettings& Settings() const { return settings_; }

  // The page as a white image of the paper's size at `dpi` dots per inch.
  QImage PageImage(int page, double dpi) const;

  // Prints the settings' page range (0 means the first and the last page; the range is cut to
  // the pages there are) in the settings' copies, on the document's paper and orientation with
  // no printer margins, on the printer as it is set (a real printer, or PDF when an output file
  // is set). Copies the printer cannot make itself are printed one after the other (collated
  // when the settings say so); the printer's page order is kept (last page first when the print
  // dialog chose it). Raises ReportError when the range holds no page or the printer cannot be
  // started.
  void Print(QPrinter& printer);

 private:
  PrinterSettings settings_;
};

}  // namespace kavreport
