/*
 * Converts between the preview form's print options and the dialog's bit set through one pair
 * table, kPairs, used in both directions, and answers printer lookups from the list that
 * SetPrinterList stores in gPrinters. Each lookup takes its own copy of Names(), so the bounds
 * check and the access both see the same list.
 */
#include "KavPrintOption.h"

#include <cstddef>

#include "KavUtils.h"

namespace {

struct Pair {
  KavDialogOptions::Option dialog;
  KavPrintOption print;
};

constexpr Pair kPairs[] = {
    {KavDialogOptions::kPrintToFile, kpoPrintToFile},
    {KavDialogOptions::kPageNums, kpoPageNums},
    {KavDialogOptions::kSelection, kpoSelection},
    {KavDialogOptions::kWarning, kpoWarning},
    {KavDialogOptions::kHelp, kpoHelp},
    {KavDialogOptions::kDisablePrintToFile, kpoDisablePrintToFile},
};

const KavPrinterList* gPrinters = nullptr;

// Only a to z are folded, so bytes outside the ASCII letters must match exactly; accented code
// page 1250 letters that differ only in case count as different.
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

}  // namespace

void DialogOptionsToPrintOptions(KavDialogOptions dialog, KavPrintOptions& options) {
  for (const Pair& p : kPairs) {
    if (dialog.Has(p.dialog)) {
      options.insert(p.print);
    } else {
      options.erase(p.print);
    }
  }
}

KavDialogOptions PrintOptionsToDialogOptions(const KavPrintOptions& options) {
  KavDialogOptions dialog;
  for (const Pair& p : kPairs)
    if (options.count(p.print)) dialog.Set(p.dialog);
  return dialog;
}

void SetPrinterList(const KavPrinterList* list) { gPrinters = list; }

std::string GetPrinterName(int index) {
  if (!gPrinters) return {};
  // When CurrentIndex itself gives -1, the range check below turns it into an empty text.
  if (index == -1) index = gPrinters->CurrentIndex();
  const std::vector<std::string> names = gPrinters->Names();
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return {};
  return names[static_cast<size_t>(index)];
}

int GetPrinterIndex(const std::string& name) {
  if (name.empty() || !gPrinters) return -1;
  const std::vector<std::string> names = gPrinters->Names();
  for (size_t i = 0; i < names.size(); ++i)
    if (EqualsIgnoringAsciiCase(names[i], name)) return static_cast<int>(i);
  return -1;
}
