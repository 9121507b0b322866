// Qt's own texts (dialog buttons, the print and page set-up dialogs) in Hungarian. The program
// calls this once at start, after the application object exists.
#pragma once

class QCoreApplication;

namespace kavreport {

// Loads "qtbase_hu.qm" from Qt's translation directory and installs it in the application.
// Returns false, leaving Qt's English texts, when the file is not there.
bool InstallQtHungarian(QCoreApplication& app);

}  // namespace kavreport
