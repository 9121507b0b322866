// The print dialog of the print preview: Qt's print dialog offering only the choices its caller
// takes from it. Qt shows a page range even when none is offered (for the print server to cut,
// which never happens when printing into a file) and a properties button whose paper size and
// orientation the report overrides; this dialog hides both unless offered, can show the number
// of copies without letting it change, and, opened to set up the printer only, says so on its
// title and its confirm button. GUI thread only.
#pragma once
#include <QPrintDialog>

namespace kavreport {

class KavPrintDialog : public QPrintDialog {
  Q_OBJECT

 public:
  explicit KavPrintDialog(QPrinter* printer, QWidget* parent = nullptr);

  // The copies come from elsewhere: the dialog shows them but they cannot be changed.
  void SetCopiesFixed(bool fixed) { copiesFixed_ = fixed; }
  // The dialog stores the settings without printing: title "Nyomtatóbeállítás", confirm button
  // "Beállítás".
  void SetSetupOnly(bool setupOnly) { setupOnly_ = setupOnly; }

  // Shows the dialog as Qt builds it, then takes away what its options do not offer.
  void setVisible(bool visible) override;

 private:
  void Restrict();

  bool copiesFixed_ = false;
  bool setupOnly_ = false;
};

}  // namespace kavreport
