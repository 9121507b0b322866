// The list of expiring green cards: the portrait band report of the green-card query and the row
// store that feeds it. The green-card panel creates one, fills `cds`, sets the interval caption
// and hands `QuickRep1` to the print preview; then it frees it. GUI thread only.
#pragma once
#include <QDate>

#include <string>

#include "BandReport.h"
#include "KavDataSet.h"

class TfrmMasodikPrint {
 public:
  static constexpr double kTitleHeight = 18;
  static constexpr double kHeaderHeight = 6;
  static constexpr double kDetailHeight = 5;
  static constexpr double kFooterHeight = 8;

  // Builds the report (A4 portrait, 10 mm margins) and the row store's fields, without rows.
  TfrmMasodikPrint();
  TfrmMasodikPrint(const TfrmMasodikPrint&) = delete;
  TfrmMasodikPrint& operator=(const TfrmMasodikPrint&) = delete;

  // The report's title (cp1250).
  static const std::string& Title();

  // Caption of the interval label: both dates in the short date form joined by " - ", then
  // " tartó intervallumban:".
  void SetInterval(const QDate& begin, const QDate& end);

  kavreport::KavDataSet cds;        // NEV, CIM, RENDSZAM, DATUM
  kavreport::BandReport QuickRep1;  // reads cds
};

// The list report being built by the green-card panel; null when there is none.
extern TfrmMasodikPrint* frmMasodikPrint;
