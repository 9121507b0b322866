// The template chooser of the template editor: the stored templates by name, in the order the
// table gives them; "Megnyit" opens the one clicked. Holds its own copy of the description.
// GUI thread only.
#pragma once
#include <QDialog>
#include <memory>

#include "DbDesc.h"
#include "TqlVUtil.h"

class QListWidget;
class QPushButton;
class TqlTable;

class TfrmDocSelector : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDocSelector(QWidget* owner = nullptr);
  ~TfrmDocSelector() override;

  // Lists the templates of the "appright" description. Library errors are shown in the
  // standard error box; the list then stays empty.
  void SetDatabase(const DbDescription& description);
  // The id of the template chosen; -1 when none is selected.
  int ChosenId() const;

  QListWidget* lbDocs;
  QPushButton* bOpen;
  QPushButton* bCancel;

 private slots:
  // "Megnyit" is enabled exactly while an item is selected.
  void lbDocsClick();

 private:
  DbDescription desc_;
  std::unique_ptr<TqlTable> templates_;
  TqlVUtil vutil_;
};
