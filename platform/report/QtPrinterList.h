// The printer list of the print helpers, filled from the printers Qt sees on this machine. The
// program installs one at start; the print preview then finds printers by index and by name.
// GUI thread only.
#pragma once
#include <string>
#include <vector>

#include "KavPrintOption.h"

namespace kavreport {

class QtPrinterList : public KavPrinterList {
 public:
  // The names of the available printers (cp1250), in Qt's order; asked afresh on each call, so a
  // printer added while the program runs is seen.
  std::vector<std::string> Names() const override;
  // The index of the default printer in Names(); -1 when there is none.
  int CurrentIndex() const override;
};

// Installs one program-wide QtPrinterList as the printer list.
void InstallQtPrinterList();

}  // namespace kavreport
