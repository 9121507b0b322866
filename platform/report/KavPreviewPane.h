// The page view of the print preview: one page of a prepared document drawn at a zoom (100 = the
// paper's real size on the screen), in a scroll area. It keeps no rules of its own; the preview
// form decides the page and the zoom. GUI thread only; the document must outlive the pane.
#pragma once
#include <QScrollArea>

class QLabel;

namespace kavreport {

class PagedDocument;

class KavPreviewPane : public QScrollArea {
  Q_OBJECT

 public:
  explicit KavPreviewPane(QWidget* parent = nullptr);

  // Shows `document` (prepared) from the page and zoom set; null clears the view.
  void SetReport(const PagedDocument* document);
  // Page is 1-based; a page outside the report shows nothing.
  void SetPage(int page);
  void SetZoom(int percent);
  int Page() const { return page_; }
  int Zoom() const { return zoom_; }

 private:
  void Redraw();

  const PagedDocument* report_ = nullptr;
  QLabel* view_;
  int page_ = 1;
  int zoom_ = 100;
};

}  // namespace kavreport
