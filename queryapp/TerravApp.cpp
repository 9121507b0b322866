#include "TerravApp.h"

#include <clocale>

#include <QMessageBox>

#include "DbErrorReport.h"
#include "KavBoxWidth.h"
#include "KavErrorBox.h"
#include "KavHelp.h"
#include "QtPrinterList.h"
#include "QtText.h"
#include "QtTranslation.h"
#include "Reporter.h"

namespace {

// Where the help file has always been, relative to the working directory.
constexpr char kHelpFile[] = ".\\HELP\\LMT_LEVELEZO.HLP";

void ReportToBox(const std::string& caption, const std::string& text) {
  ShowReportBox(caption, text);
}

void ReportErrorToBox(const KavExceptBase& error) { ShowStandardError(error); }

}  // namespace

TerravApplication::TerravApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt adopts the user's locale for the C library; the database libraries need the C rules for
  // numbers and letters (a comma decimal point or accented upper-casing would corrupt field texts).
  std::setlocale(LC_ALL, "C");
}

bool TerravApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunGuarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

void ShowReportBox(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, Cp1250ToQString(caption), Cp1250ToQString(text),
                  QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

void InitTerrav(QApplication& app) {
  // No display name: the window system would append it to every window's caption.
  QApplication::setApplicationName(QStringLiteral("Terrav"));
  kavhelp::SetHelpFile(QString::fromLatin1(kHelpFile));
  kavreport::InstallQtHungarian(app);
  kavreport::InstallQtPrinterList();
  InstallMessageBoxWidth(app);
  kav::SetReporter(&ReportToBox);
  SetDbErrorReporter(&ReportErrorToBox);
}
