/*
 * Checks the installed Qt printer list against what Qt reports for this machine. Names go through
 * cp1250, indexes match Qt's order, index -1 gives the default printer, and a lookup that misses
 * gives "" or -1.
 */
#include "QtPrinterList.h"

#include <QPrinterInfo>

#include <gtest/gtest.h>

#include "QtApp.h"
#include "QtText.h"

namespace kavreport {
namespace {

TEST(QtPrinterList, LookupsFollowTheMachinesPrinters) {
  testing::EnsureApp();
  InstallQtPrinterList();
  const QStringList names = QPrinterInfo::availablePrinterNames();
  const QString current = QPrinterInfo::defaultPrinterName();
  EXPECT_EQ(QtPrinterList().Names().size(), static_cast<size_t>(names.size()));
  for (int i = 0; i < names.size(); ++i) {
    EXPECT_EQ(GetPrinterName(i), QStringToCp1250(names[i]));
    EXPECT_EQ(GetPrinterIndex(QStringToCp1250(names[i])), i);
  }
  EXPECT_EQ(GetPrinterName(-1), QStringToCp1250(current));
  // One past the last index yields an empty name rather than raising.
  EXPECT_EQ(GetPrinterName(static_cast<int>(names.size())), "");
  EXPECT_EQ(GetPrinterIndex("no such printer on this machine"), -1);
  // Clears the list installed above after the lookups.
  SetPrinterList(nullptr);
}

}  // namespace
}  // namespace kavreport
