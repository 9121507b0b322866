#include "TfraMasodik.h"

#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

#include "DbDescMap.h"
#include "KavDatePicker.h"
#include "KavErrorBox.h"
#include "KavHelp.h"
#include "KavToolBar.h"
#include "QtText.h"
#include "TfrmAbout.h"
#include "TfrmEditor.h"
#include "TfrmKavPreview.h"
#include "TfrmMasodikPrint.h"
#include "TqlTable.h"

TfraMasodik* fraMasodik = nullptr;

namespace {

constexpr int kBeginAfterDays = 14;
constexpr int kIntervalDays = 14;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

std::string EditText(const QLineEdit* edit) { return QStringToCp1250(edit->text()); }

// Resets the progress bar when the work ends, however it ends.
struct ProgressReset {
  QProgressBar* bar;
  ~ProgressReset() {
    if (bar) bar->setValue(0);
  }
};

}  // namespace

TfraMasodik::TfraMasodik(QWidget* owner, QProgressBar* progress) : QWidget(owner), pbar_(progress) {
  setProperty("helpContext", kavhelp::kGreenCardContext);
  for (const std::string& name : MasodikRowBuilder::FieldNames()) fieldNames_ << name;
  pickerColumns_.insert(MasodikRowBuilder::PickerColumns().begin(),
                        MasodikRowBuilder::PickerColumns().end());

  auto makeAction = [this](const char* caption, const char* hint, void (TfraMasodik::*slot)()) {
    auto* action = new QAction(Text(caption), this);
    action->setToolTip(Text(hint));
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  aStart = makeAction("Lekérdezés indítása", "Lekérdezés indítása", &TfraMasodik::aStartExecute);
  aPrintList = makeAction("Lista nyomtatás", "Megtalált adatok listájának nyomtatása",
                          &TfraMasodik::aPrintListExecute);
  aPrintDoc = makeAction("Levelek nyomtatása", "Dokumentum egyesítése a megtalált adatokkal",
                         &TfraMasodik::aPrintDocExecute);
  aDocEdit =
      makeAction("Szerkesztés", "Alapdokumentum szerkesztése", &TfraMasodik::aDocEditExecute);
  // The buttons wrap into rows within the main window's fixed width; "Szerkesztés" always
  // starts a row of its own.
  ToolBar1 = new KavToolBar(this);
  ToolBar1->AddAction(aStart);
  ToolBar1->AddSeparator();
  ToolBar1->AddAction(aPrintList);
  ToolBar1->AddAction(aPrintDoc);
  ToolBar1->AddSeparator(true);
  ToolBar1->AddAction(aDocEdit);

  // Postal code and city, street and number share a row: the panel must leave room for the
  // tool bar's rows in the main window's fixed height.
  auto* group = new QGroupBox(Text("Cég adatai"), this);
  eCeg = new QLineEdit(group);
  eIrszam = new QLineEdit(group);
  eVaros = new QLineEdit(group);
  eUtca = new QLineEdit(group);
  eSzam = new QLineEdit(group);
  // A row of two edits with the label of the second between them; `narrow` takes a quarter.
  auto pair = [group](QLineEdit* first, const char* label, QLineEdit* second, bool firstNarrow) {
    auto* row = new QHBoxLayout;
    row->addWidget(first, firstNarrow ? 1 : 3);
    row->addWidget(new QLabel(Text(label), group));
    row->addWidget(second, firstNarrow ? 3 : 1);
    return row;
  };
  auto* company = new QFormLayout(group);
  company->addRow(Text("Neve:"), eCeg);
  company->addRow(Text("Irányítószám:"), pair(eIrszam, "Város:", eVaros, true));
  company->addRow(Text("Utca:"), pair(eUtca, "Szám:", eSzam, false));

  // The same pickers as the register panel's: a date typed whole is taken as typed or refused.
  dtmBegin = new KavDatePicker(this);
  dtmEnd = new KavDatePicker(this);
  BrowseURL1 = new QAction(Text("&Gyártó honlapja..."), this);
  BrowseURL1->setToolTip(QString::fromLatin1(kMakerUrl));
  Image1 = new QLabel(Text("KAV"), this);
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->setToolTip(QString::fromLatin1(kMakerUrl));
  Image1->installEventFilter(this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(ToolBar1, 0, 0, 1, 3);
  grid->addWidget(group, 1, 0, 1, 3);
  grid->addWidget(new QLabel(Text("Kezdődátum:"), this), 2, 0);
  grid->addWidget(dtmBegin, 2, 1);
  grid->addWidget(new QLabel(Text("Záródátum:"), this), 3, 0);
  grid->addWidget(dtmEnd, 3, 1);
  grid->addWidget(Image1, 3, 2, Qt::AlignRight);
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(2, 1);

  connect(BrowseURL1, &QAction::triggered, this, [] { OpenMakerPage(); });
  connect(dtmBegin, &KavDatePicker::shownDateChanged, this, &TfraMasodik::UpdateActions);
  connect(dtmEnd, &KavDatePicker::shownDateChanged, this, &TfraMasodik::UpdateActions);
  UpdateActions();
}

TfraMasodik::~TfraMasodik() {
  if (fraMasodik == this) fraMasodik = nullptr;
}

void TfraMasodik::Init(DbDescMap& registry) {
  RunGuarded([&] {
    naplo_ = registry["zkknaplo"];
    alap_ = registry["zkkalap"];
    appright_ = registry["appright"];
    tanusitvany_ = std::make_unique<TqlTable>(&naplo_, "tanusitvany");
    ugyfel_ = std::make_unique<TqlTable>(&naplo_, "ugyfel");
    partner_ = std::make_unique<TqlTable>(&alap_, "partner");
    cimek_ = std::make_unique<TqlTable>(&alap_, "cimek");
    gepjarmu_ = std::make_unique<TqlTable>(&naplo_, "gepjarmu");
    gepjUgyfel_ = std::make_unique<TqlTable>(&naplo_, "gepj_ugyfel");
    const QDate begin = QDate::currentDate().addDays(kBeginAfterDays);
    dtmBegin->setDate(begin);
    dtmEnd->setDate(begin.addDays(kIntervalDays));
    cimek_->SetIndex("cim_id");
    gepjUgyfel_->SetIndex("gj_aktiv");
    ugyfel_->SetIndex("uf_id");
    // Only now is every table set up: a failure above leaves the actions disabled, even though
    // the "appright" copy may be bound already.
    bound_ = true;
    UpdateActions();
    LoadOwnCompany();
  });
  UpdateActions();
}

void TfraMasodik::LoadOwnCompany() {
  const MasodikCompany company = MasodikRowBuilder::LoadOwnCompany(*partner_, *cimek_);
  if (!company.hasName) return;
  eCeg->setText(Cp1250ToQString(company.name));
  if (!company.hasAddress) return;
  eIrszam->setText(Cp1250ToQString(company.postal));
  eVaros->setText(Cp1250ToQString(company.city));
  eUtca->setText(Cp1250ToQString(company.street));
  eSzam->setText(Cp1250ToQString(company.number));
}

void TfraMasodik::UpdateActions() {
  const bool bound = bound_ && appright_.GetDbId() != -1;
  // The days as shown: a date being typed may enable the start button it is about to press.
  aStart->setEnabled(bound && dtmBegin->ShownDate() <= dtmEnd->ShownDate());
  aPrintList->setEnabled(!customers_.empty());
  aPrintDoc->setEnabled(bound && !customers_.empty());
  aDocEdit->setEnabled(bound);
}

void TfraMasodik::aStartExecute() {
  const std::optional<KavInterval> interval = TakeInterval(*dtmBegin, *dtmEnd);
  if (!interval) return;
  UpdateActions();
  if (!aStart->isEnabled()) return;
  RunGuarded([&] {
    ProgressReset reset{pbar_};
    if (pbar_) pbar_->setValue(0);
    MasodikRowBuilder builder(*tanusitvany_);
    builder.Build(
        interval->begin, interval->end, customers_,
        [this](int count) {
          if (pbar_) pbar_->setMaximum(std::max(count, 1));
        },
        [this] {
          if (pbar_) pbar_->setValue(pbar_->value() + 1);
        });
  });
  UpdateActions();
}

void TfraMasodik::aPrintListExecute() {
  const std::optional<KavInterval> interval = TakeInterval(*dtmBegin, *dtmEnd);
  if (!interval) return;
  RunGuarded([&] {
    TfrmMasodikPrint form;
    frmMasodikPrint = &form;
    struct Clear {
      ~Clear() { frmMasodikPrint = nullptr; }
    } clear;
    MasodikRowBuilder::FillDataSet(customers_, form.cds);
    form.SetInterval(interval->begin, interval->end);
    TfrmKavPreview preview(this);
    preview.Preview(form.QuickRep1);
  });
}

void TfraMasodik::BuildMergeRows() {
  const MasodikCompanyText company{EditText(eCeg), EditText(eIrszam), EditText(eVaros),
                                   EditText(eUtca), EditText(eSzam)};
  mergeRows_ = MasodikRowBuilder::MergeRows(customers_, company);
}

void TfraMasodik::aPrintDocExecute() { RunEditor(true); }

void TfraMasodik::aDocEditExecute() { RunEditor(false); }

void TfraMasodik::RunEditor(bool merge) {
  // The letters carry no date of the fields, but a date being typed is ended before anything
  // opens: a refused one runs nothing, as in every other action of the panel.
  if (!TakeInterval(*dtmBegin, *dtmEnd)) return;
  UpdateActions();
  if (!(merge ? aPrintDoc : aDocEdit)->isEnabled()) return;
  RunGuarded([&] {
    TfrmEditor editor(this);
    frmEditor = &editor;
    struct Clear {
      ~Clear() { frmEditor = nullptr; }
    } clear;
    editor.SetDatabase(appright_);
    if (merge) BuildMergeRows();
    editor.SetFields(std::vector<std::string>(fieldNames_.begin(), fieldNames_.end()));
    if (merge) {
      editor.SetData(mergeRows_);
      editor.SetPickerColumns(pickerColumns_);
      editor.SetMergeMode(true);
    }
    editor.ShowModal();
  });
}

bool TfraMasodik::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
    BrowseURL1->trigger();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
