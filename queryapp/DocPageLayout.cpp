/*
 * Converts a template's page fields to and from a QPrinter through one table of paper size codes,
 * which is searched linearly in both directions. PaperSizeText only formats the stored width and
 * height for display.
 */
#include "DocPageLayout.h"

#include <QPageLayout>
#include <QPrinter>

namespace docpage {
namespace {

struct PaperCode {
  int code;
  QPageSize::PageSizeId paper;
};

// The paper size codes of the printer settings that templates store.
constexpr PaperCode kPapers[] = {
    {1, QPageSize::Letter}, {5, QPageSize::Legal}, {7, QPageSize::Executive},
    {8, QPageSize::A3},     {9, QPageSize::A4},    {11, QPageSize::A5},
    {12, QPageSize::B4},    {13, QPageSize::B5},   {66, QPageSize::A2},
};

}  // namespace

QPageSize::PageSizeId PaperOfCode(int paperId) {
  for (const PaperCode& p : kPapers)
    if (p.code == paperId) return p.paper;
  return QPageSize::Custom;
}

// Returns the code of the first table entry whose paper matches. A paper with no entry, such as
// Custom, gives 0, and ReadPrinterPage then leaves the field as it was.
int CodeOfPaper(QPageSize::PageSizeId paper) {
  for (const PaperCode& p : kPapers)
    if (p.paper == paper) return p.code;
  return 0;
}

void WritePrinterPage(const DocPageFields& page, QPrinter& printer) {
  printer.setFullPage(true);
  const QPageSize::PageSizeId paper = PaperOfCode(page.paperId);
  if (paper != QPageSize::Custom) printer.setPageSize(QPageSize(paper));
  // Only the two known codes change the printer. An orientation of 0, or any other value, keeps
  // the printer's current orientation.
  if (page.orientation == kPortrait) printer.setPageOrientation(QPageLayout::Portrait);
  if (page.orientation == kLandscape) printer.setPageOrientation(QPageLayout::Landscape);
}

void ReadPrinterPage(const QPrinter& printer, DocPageFields& page) {
  const QPageLayout layout = printer.pageLayout();
  const int code = CodeOfPaper(layout.pageSize().id());
  if (code != 0) page.paperId = code;
  page.orientation = layout.orientation() == QPageLayout::Landscape ? kLandscape : kPortrait;
  // The whole paper, not the area the printer can print on.
  const QRectF paper = layout.fullRect(QPageLayout::Millimeter);
  // The epsilon lets a size that converts to just under a whole millimetre still truncate upward:
  // 209.9999999 becomes 210, not 209.
  page.paperWidth = static_cast<int>(paper.width() + 1e-6);
  page.paperHeight = static_cast<int>(paper.height() + 1e-6);
}

QString PaperSizeText(const DocPageFields& page) {
  return QString::fromUtf8("Papírméret: %1 x %2").arg(page.paperWidth).arg(page.paperHeight);
}

}  // namespace docpage
