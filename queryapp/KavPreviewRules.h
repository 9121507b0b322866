// The zoom and paging rules of the print preview and the texts of its status bar, apart from the
// widgets so they can be checked without a screen. One object per open preview; GUI thread.
//
// Invariant: 1 <= page <= page count (page count >= 1); the zoom is whatever the steps made of it.
#pragma once
#include <QString>

class KavPreviewRules {
 public:
  static constexpr int kStartZoom = 100;
  static constexpr int kMaxZoom = 400;  // zooming in is offered while below this
  static constexpr int kMinZoom = 25;   // zooming out is offered while above this

  // Page 1 of `pageCount` pages (at least 1) at zoom 100.
  explicit KavPreviewRules(int pageCount = 1);

  // A new page count (after the report was laid out again); the page is kept within it.
  void SetPageCount(int pageCount);
  int PageCount() const { return pageCount_; }
  int Page() const { return page_; }
  int Zoom() const { return zoom_; }

  bool CanZoomIn() const { return zoom_ < kMaxZoom; }
  bool CanZoomOut() const { return zoom_ > kMinZoom; }
  // Zoom times 1.5, or times 2/3, cut to a whole number towards zero. One step may pass the
  // bound (100, 150, 225, 337, 505 going up; 100, 66, 43, 28, 18 going down); a step that is
  // not offered does nothing.
  void ZoomIn();
  void ZoomOut();

  bool CanPrev() const { return page_ > 1; }
  bool CanNext() const { return page_ < pageCount_; }
  void First() { page_ = 1; }
  void Prev() {
    if (CanPrev()) --page_;
  }
  void Next() {
    if (CanNext()) ++page_;
  }
  void Last() { page_ = pageCount_; }

  // The status bar's two panels.
  QString PageText() const;   // "Aktuális oldal: " and the page
  QString CountText() const;  // "Oldalak száma: " and the page count

 private:
  int pageCount_;
  int page_ = 1;
  int zoom_ = kStartZoom;
};
