/*
 * Answers the printer list from QPrinterInfo, converting the names to cp1250. InstallQtPrinterList
 * registers one static instance for the whole program.
 */
#include "QtPrinterList.h"

#include <QPrinterInfo>

#include "QtText.h"

namespace kavreport {

std::vector<std::string> QtPrinterList::Names() const {
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    names.push_back(QStringToCp1250(name));
  return names;
}

int QtPrinterList::CurrentIndex() const {
  const QString current = QPrinterInfo::defaultPrinterName();
  if (current.isEmpty()) return -1;
  // indexOf gives -1 when the default name is not among the available ones.
  return static_cast<int>(QPrinterInfo::availablePrinterNames().indexOf(current));
}

void InstallQtPrinterList() {
  static const QtPrinterList list;
  SetPrinterList(&list);
}

}  // namespace kavreport
