// The register report: the landscape band report of the register query and the row store that
// feeds it. The register panel creates one per usage mode, fills `cds` row by row, sets the
// interval and mode captions and hands `QuickRep1` to the print preview; then it frees it.
// GUI thread only.
#pragma once
#include <QDate>

#include <string>
#include <vector>

#include "BandReport.h"
#include "KavDataSet.h"

class TfrmElsoPrint {
 public:
  // One column of the report: header lines (cp1250; the second may be empty), the bound field,
  // the width in mm and how its text sits in the cell.
  struct Column {
    std::string title;
    std::string subtitle;
    std::string field;
    double width;
    Qt::Alignment alignment;
  };

  // Band heights in mm. A detail row holds two lines of 8-point text, so the long texts
  // (type, chassis number, engine code) wrap instead of being cut off.
  static constexpr double kTitleHeight = 24;
  static constexpr double kHeaderHeight = 8;
  static constexpr double kDetailHeight = 7;
  static constexpr double kFooterHeight = 6;
  static constexpr double kDetailPoints = 8;

  // Builds the report (A4 landscape, 10 mm margins) and the row store's fields, without rows.
  TfrmElsoPrint();
  TfrmElsoPrint(const TfrmElsoPrint&) = delete;
  TfrmElsoPrint& operator=(const TfrmElsoPrint&) = delete;

  // The columns left to right; their widths fill the printable width exactly.
  static const std::vector<Column>& Columns();
  // The report's title (cp1250).
  static const std::string& Title();

  // Caption of the interval label: both dates in the short date form, joined by " - ".
  void SetInterval(const QDate& begin, const QDate& end);
  // Caption of the usage mode label (cp1250).
  void SetModeName(const std::string& name);
  // A query that listed nothing still prints one numbered line: when the store holds no row,
  // appends one with NUM = 1 and nothing else.
  void AddEmptyRowIfNone();

  kavreport::KavDataSet cds;        // the rows; fields as the register lists them
  kavreport::BandReport QuickRep1;  // reads cds
};

// The register report being built by the register panel; null when there is none.
extern TfrmElsoPrint* frmElsoPrint;
