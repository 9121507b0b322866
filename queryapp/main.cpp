// Terrav, the query program: the application object, the main window (which logs in as it is
// created) and the about box, then the event loop. The login's client handle is released when
// the loop ends.
#include "KavErrorBox.h"
#include "TerravApp.h"
#include "TfrmAbout.h"
#include "TfrmMain.h"
#include "TqlLoginDialog.h"

int main(int argc, char** argv) {
  TerravApplication app(argc, argv);
  int result = 0;
  RunGuarded([&] {
    InitTerrav(app);
    TqlLoginDialog loginDialog;
    TTqlLogin::SetPrompt(&loginDialog);
    TfrmMain mainWindow;
    TfrmAbout about(&mainWindow);
    frmAbout = &about;
    mainWindow.show();
    result = app.exec();
    frmAbout = nullptr;
    mainWindow.Login().Destroy();
    TTqlLogin::SetPrompt(nullptr);
  });
  return result;
}
