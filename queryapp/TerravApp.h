// The application object of Terrav and its start-up settings: the help file, Qt's
// Hungarian texts, the printer list, and the hooks through which the libraries report (message
// boxes). An exception that reaches the event loop is shown in an error box and the program goes
// on. GUI thread only.
#pragma once
#include <QApplication>

class TerravApplication : public QApplication {
 public:
  TerravApplication(int& argc, char** argv);

  // Delivers the event; an exception escaping a handler is shown (standard error box for the
  // system's family, plain error box otherwise) instead of ending the program.
  bool notify(QObject* receiver, QEvent* event) override;
};

// Sets the application name and the help file, makes Qt Hungarian (its texts and the locale,
// whatever the machine's), installs the printer list, widens message boxes to their captions
// (KavBoxWidth), and points the library reporters (kav::Report, the database client's standard
// error report) at message boxes. Call once, after the application object exists.
void InitTerrav(QApplication& app);

// The library reporter's box: the caption and text (code page 1250), no owner, no icon, on top.
void ShowReportBox(const std::string& caption, const std::string& text);
