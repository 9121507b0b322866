// The about box of Terrav: the program's picture, the maker, the version embedded in the program
// at build time, and a link to the maker's web page. Created once at start, shown modally from the
// main window's "Névjegy" action. GUI thread only.
#pragma once
#include <QDialog>

class QAction;
class QLabel;
class QPushButton;

// The maker's web page, opened from the about box and the query panels.
extern const char* const kMakerUrl;

// Opens the maker's web page in the desktop's browser.
void OpenMakerPage();

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  QLabel* Image1;  // the picture; a click opens the maker's page
  QLabel* Label3;  // the version
  QPushButton* bClose;
  QAction* BrowseURL1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void Image1Click();
};

// The about box the entry point creates; null until then.
extern TfrmAbout* frmAbout;
