/*
 * Tests the mapping between a print dialog's six option bits and the program's set of print
 * options, and printer lookup through a registered list. DialogOptionsToPrintOptions replaces only
 * the six mirrored values in the target set and keeps the program's own values.
 * PrintOptionsToDialogOptions ignores those own values, so every bit combination round-trips.
 * Printer lookups go through whatever list SetPrinterList registered, or through none.
 */
#include "KavPrintOption.h"

#include <gtest/gtest.h>

namespace {

using D = KavDialogOptions;

TEST(PrintOptions, EachDialogBitHasItsValue) {
  struct Case {
    D::Option bit;
    KavPrintOption value;
  } cases[] = {
      {D::kPrintToFile, kpoPrintToFile},
      {D::kPageNums, kpoPageNums},
      {D::kSelection, kpoSelection},
      {D::kWarning, kpoWarning},
      {D::kHelp, kpoHelp},
      {D::kDisablePrintToFile, kpoDisablePrintToFile},
  };
  for (const auto& c : cases) {
    D dialog;
    dialog.Set(c.bit);
    KavPrintOptions options;
    DialogOptionsToPrintOptions(dialog, options);
    EXPECT_EQ(options, KavPrintOptions{c.value}) << int(c.bit);
    EXPECT_EQ(PrintOptionsToDialogOptions(KavPrintOptions{c.value}), dialog) << int(c.bit);
  }
  // These enumerator values are fixed by the tests.
  EXPECT_EQ(int(kpoDisablePrintToFile), 3);
  EXPECT_EQ(int(kpoWarning), 8);
}

TEST(PrintOptions, DialogSetReplacesOnlyTheMirroredValues) {
  KavPrintOptions options{kpoCloseAfterPrint, kpoCopiesFromReport, kpoHidePageSetup, kpoHelp,
                          kpoWarning,         kpoSelection};
  // An empty dialog removes Help, Warning and Selection and keeps the three own options.
  DialogOptionsToPrintOptions(D(), options);
  EXPECT_EQ(options, (KavPrintOptions{kpoCloseAfterPrint, kpoCopiesFromReport, kpoHidePageSetup}));

  KavPrintOptions some{kpoHidePageSetup, kpoHelp};
  // Bits 0b000011 give PrintToFile and PageNums, and the Help from before is dropped.
  DialogOptionsToPrintOptions(D::FromBits(0b000011), some);
  EXPECT_EQ(some, (KavPrintOptions{kpoHidePageSetup, kpoPrintToFile, kpoPageNums}));
}

TEST(PrintOptions, OwnOptionsGiveNoDialogBits) {
  EXPECT_EQ(PrintOptionsToDialogOptions(
                KavPrintOptions{kpoCloseAfterPrint, kpoCopiesFromReport, kpoHidePageSetup}),
            D());
  // FromBits keeps only the low six bits: 0xff becomes 0x3f.
  EXPECT_EQ(D::FromBits(0xff).Bits(), 0x3fu);
}

TEST(PrintOptions, EveryDialogSetSurvivesTheRoundTrip) {
  for (uint32_t bits = 0; bits < 64; ++bits) {
    KavPrintOptions options{kpoCloseAfterPrint};
    DialogOptionsToPrintOptions(D::FromBits(bits), options);
    // One own option plus one value per set bit, e.g. bits 0b101 give 3 entries.
    EXPECT_EQ(options.size(), 1u + static_cast<size_t>(__builtin_popcount(bits)));
    EXPECT_EQ(PrintOptionsToDialogOptions(options).Bits(), bits);
  }
}

// The program's printer list as the Qt program would hand it over.
class Printers : public KavPrinterList {
 public:
  Printers(std::vector<std::string> names, int current)
      : names_(std::move(names)), current_(current) {}
  std::vector<std::string> Names() const override {
    ++looks;
    return names_;
  }
  int CurrentIndex() const override { return current_; }
  mutable int looks = 0;

 private:
  std::vector<std::string> names_;
  int current_;
};

TEST(Printers, WithoutAListThereAreNone) {
  // Without a list, every name is "" and every index is -1.
  SetPrinterList(nullptr);
  EXPECT_EQ(GetPrinterName(-1), "");
  EXPECT_EQ(GetPrinterName(0), "");
  EXPECT_EQ(GetPrinterIndex("PDF"), -1);
}

TEST(Printers, LookupByIndexAndName) {
  Printers printers({"Irodai lézer", "PDF", "Címke"}, 1);
  SetPrinterList(&printers);
  EXPECT_EQ(GetPrinterName(0), "Irodai lézer");
  // -1 asks for the current printer, index 1 here. 3 and -2 are out of range.
  EXPECT_EQ(GetPrinterName(-1), "PDF");
  EXPECT_EQ(GetPrinterName(3), "");
  EXPECT_EQ(GetPrinterName(-2), "");
  EXPECT_EQ(GetPrinterIndex("Címke"), 2);
  // Name matching ignores case.
  EXPECT_EQ(GetPrinterIndex("pdf"), 1);
  EXPECT_EQ(GetPrinterIndex("PDF2"), -1);
  printers.looks = 0;
  EXPECT_EQ(GetPrinterIndex(""), -1);
  // An empty name returns -1 without reading the names.
  EXPECT_EQ(printers.looks, 0);

  Printers noneSelected({"PDF"}, -1);
  SetPrinterList(&noneSelected);
  EXPECT_EQ(GetPrinterName(-1), "");
  // The list objects are locals, so the registration is cleared before they go out of scope.
  SetPrinterList(nullptr);
}

}  // namespace
