// Qt in Hungarian whatever the machine's locale: Qt's own texts (dialog buttons, the print and
// page set-up dialogs), with the texts Qt's catalogue lacks (or words ambiguously) supplied
// here; the default locale (calendars, month and day names); and list order as a Hungarian
// reader expects it.
// GUI thread only.
#pragma once
#include <QCollator>

class QComboBox;
class QCoreApplication;

namespace kavreport {

// Makes Hungarian the default locale and installs Qt's Hungarian texts: "qtbase_hu.qm" from Qt's
// translation directory, and over it the texts that catalogue lacks. The program calls this
// once at start, after the application object exists. Returns false when Qt's catalogue is not
// there (only the texts supplied here are then Hungarian).
bool InstallQtHungarian(QCoreApplication& app);

// Hungarian order: letters by the Hungarian alphabet (á with a, cs after c, zs after z), case
// ignored.
QCollator HungarianCollator();

// Sorts the items of a combo box (texts with their data) in Hungarian order; equal texts keep
// their order. No item is current afterwards.
void SortHungarian(QComboBox* combo);

}  // namespace kavreport
