// The page of a letter template between the three places that hold it: the template's page
// fields (millimetres, and the paper and orientation codes of the printer settings, which stored
// templates keep), the printer, and the status text. Plain code over a QPrinter; GUI thread.
#pragma once
#include <QPageSize>
#include <QString>

#include "DocTemplateStore.h"

class QPrinter;

namespace docpage {

// The orientation codes of the printer settings.
inline constexpr int16_t kPortrait = 1;
inline constexpr int16_t kLandscape = 2;

// The paper of a paper size code; QPageSize::Custom for 0 and codes this program does not know.
QPageSize::PageSizeId PaperOfCode(int paperId);
// The code of a paper; 0 for a paper without one.
int CodeOfPaper(QPageSize::PageSizeId paper);

// The template's paper and orientation to the printer. A code of 0 (or one not known) leaves
// the printer's own setting. The printer prints on the whole paper.
void WritePrinterPage(const DocPageFields& page, QPrinter& printer);

// The printer's paper to the page fields: its paper and orientation codes (a paper without a
// code keeps the field), and the whole paper's size in millimetres as it lies, cut to whole
// millimetres. The margins are not the printer's and stay.
void ReadPrinterPage(const QPrinter& printer, DocPageFields& page);

// "Papírméret: 210 x 297": the paper width and height.
QString PaperSizeText(const DocPageFields& page);

}  // namespace docpage
