// Print options of the preview form and their mapping to and from the print dialog's option set,
// and printer lookup by index or name. The printer list itself belongs to the program: it installs
// a KavPrinterList (the Qt program wraps its printer info); without one the list is empty.
// Printer names are code page 1250 text. Not thread-safe: install the list before use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "KaContainers.h"

// The preview form's options. 0 to 2 are the form's own; 3 to 8 mirror the print dialog.
enum KavPrintOption {
  kpoCloseAfterPrint = 0,     // after printing, close the preview with the OK result
  kpoCopiesFromReport = 1,    // the number of copies comes from the report, not the dialog
  kpoHidePageSetup = 2,       // hide the page-setup action
  kpoDisablePrintToFile = 3,  // dialog bit 5
  kpoHelp = 4,                // dialog bit 4
  kpoPageNums = 5,            // dialog bit 1
  kpoPrintToFile = 6,         // dialog bit 0
  kpoSelection = 7,           // dialog bit 2
  kpoWarning = 8,             // dialog bit 3
};

using KavPrintOptions = KaSet<KavPrintOption>;

// The print dialog's option set: one bit per option, in the dialog's declared order.
class KavDialogOptions {
 public:
  enum Option : uint8_t {
    kPrintToFile = 0,
    kPageNums = 1,
    kSelection = 2,
    kWarning = 3,
    kHelp = 4,
    kDisablePrintToFile = 5,
  };
  static constexpr int kCount = 6;

  constexpr KavDialogOptions() = default;
  // From raw bits; bits above the six options are dropped.
  static constexpr KavDialogOptions FromBits(uint32_t bits) {
    KavDialogOptions o;
    o.bits_ = bits & ((1u << kCount) - 1);
    return o;
  }

  constexpr bool Has(Option o) const { return (bits_ >> o) & 1u; }
  constexpr void Set(Option o, bool on = true) {
    bits_ = on ? (bits_ | (1u << o)) : (bits_ & ~(1u << o));
  }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool operator==(const KavDialogOptions&) const = default;

 private:
  uint32_t bits_ = 0;
};

// Each of the six dialog options inserts its print option into `options` when set and erases it
// when clear; options 0 to 2 stay as they are.
void DialogOptionsToPrintOptions(KavDialogOptions dialog, KavPrintOptions& options);
// The dialog options of the values 3 to 8 that `options` holds; other values are ignored.
KavDialogOptions PrintOptionsToDialogOptions(const KavPrintOptions& options);

// The printers the program knows, as the print dialog lists them.
class KavPrinterList {
 public:
  virtual ~KavPrinterList() = default;
  // The printer names in list order.
  virtual std::vector<std::string> Names() const = 0;
  // The index of the printer currently selected; -1 when none.
  virtual int CurrentIndex() const = 0;
};

// Installs the printer list (not owned; it must outlive its use); null removes it.
void SetPrinterList(const KavPrinterList* list);

// The name of the printer at the index, -1 for the current printer; an empty text when the index
// is not in the list (or no list is installed).
std::string GetPrinterName(int index);
// The index of the first printer whose name equals `name` without regard to ASCII case; -1 when
// no printer has it. An empty name gives -1 without looking at the list.
int GetPrinterIndex(const std::string& name);
