/*
 * Builds the register query panel and runs its report. Init binds the four "zkknaplo" tables, and
 * the slots check the dates and the usage mode. aStartExecute selects the certificates issued from
 * the interval's start, then calls RunQuery once for the chosen mode or once per mode in the
 * "szolg_hasz" table. RunQuery hands the selection to ElsoRowBuilder, steps the progress bar per
 * certificate and previews each mode's report.
 */
#include "TfraElso.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>

#include "DbDescMap.h"
#include "ElsoRowBuilder.h"
#include "KavDatePicker.h"
#include "KavErrorBox.h"
#include "KavHelp.h"
#include "QtText.h"
#include "QtTranslation.h"
#include "TfrmAbout.h"
#include "TfrmElsoPrint.h"
#include "TfrmKavPreview.h"
#include "TqlTable.h"

// Set from outside; the destructor clears it only while it still points at this panel.
TfraElso* fraElso = nullptr;

namespace {

constexpr int kDefaultDays = 30;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// aStart stays disabled until Init has created the tables, since aStartUpdate needs tanusitvany_.
TfraElso::TfraElso(QWidget* owner, QProgressBar* progress) : QWidget(owner), pbar_(progress) {
  setProperty("helpContext", kavhelp::kRegisterContext);

  Label1 = new QLabel(Text("5/2002. KFF. Szabályzat 5. paragrafus\n   (9) bekezdés szerinti "
                           "nyilvántartás"),
                      this);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  auto* label2 = new QLabel(Text("Kezdődátum:"), this);
  auto* label3 = new QLabel(Text("Záródátum:"), this);
  auto* label5 = new QLabel(Text("Használat módja:"), this);
  dtmBegin = new KavDatePicker(this);
  dtmEnd = new KavDatePicker(this);
  cbHasznalat = new QComboBox(this);
  cbHasznalat->setMaxVisibleItems(20);
  cbAll = new QCheckBox(Text("Minden használati mód"), this);

  aStart = new QAction(Text("Lekérdezés indítása"), this);
  aStart->setToolTip(Text("Lekérdezés indítása"));
  bStart = new QToolButton(this);
  bStart->setDefaultAction(aStart);
  bStart->setToolButtonStyle(Qt::ToolButtonTextOnly);

  BrowseURL1 = new QAction(Text("&Gyártó honlapja..."), this);
  BrowseURL1->setToolTip(QString::fromLatin1(kMakerUrl));
  Image1 = new QLabel(Text("KAV"), this);
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->setToolTip(QString::fromLatin1(kMakerUrl));
  // Clicks on the label reach eventFilter, which triggers BrowseURL1.
  Image1->installEventFilter(this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0, 1, 3);
  grid->addWidget(label2, 1, 0);
  grid->addWidget(dtmBegin, 1, 1);
  grid->addWidget(label3, 2, 0);
  grid->addWidget(dtmEnd, 2, 1);
  grid->addWidget(label5, 3, 0);
  grid->addWidget(cbHasznalat, 3, 1, 1, 2);
  grid->addWidget(cbAll, 4, 1, 1, 2);
  grid->addWidget(bStart, 5, 1);
  grid->addWidget(Image1, 5, 2, Qt::AlignRight);
  grid->setRowStretch(6, 1);
  grid->setColumnStretch(2, 1);

  connect(aStart, &QAction::triggered, this, &TfraElso::aStartExecute);
  connect(BrowseURL1, &QAction::triggered, this, [] { OpenMakerPage(); });
  connect(cbAll, &QCheckBox::clicked, this, &TfraElso::cbAllClick);
  // The start action's enabled state follows its inputs.
  connect(cbAll, &QCheckBox::toggled, this, &TfraElso::aStartUpdate);
  connect(dtmBegin, &KavDatePicker::shownDateChanged, this, &TfraElso::aStartUpdate);
  connect(dtmEnd, &KavDatePicker::shownDateChanged, this, &TfraElso::aStartUpdate);
  connect(cbHasznalat, &QComboBox::currentIndexChanged, this, &TfraElso::aStartUpdate);
  aStartUpdate();
}

TfraElso::~TfraElso() {
  if (fraElso == this) fraElso = nullptr;
}

void TfraElso::Init(DbDescMap& registry) {
  desc_ = registry["zkknaplo"];
  // The tables keep the address of desc_, so the copy must outlive them; desc_ is declared before
  // the tables, so it is destroyed after them.
  tanusitvany_ = std::make_unique<TqlTable>(&desc_, "tanusitvany");
  meresiEredmeny_ = std::make_unique<TqlTable>(&desc_, "meresi_eredmeny");
  gyariAdat_ = std::make_unique<TqlTable>(&desc_, "gyari_adat");
  szolgHasz_ = std::make_unique<TqlTable>(&desc_, "szolg_hasz");
  meresiEredmeny_->SetIndex("tan_mtip");
  gyariAdat_->SetIndex("mee_adf");

  const QDate begin = QDate::currentDate();
  dtmBegin->setDate(begin);
  dtmEnd->setDate(begin.addDays(kDefaultDays));
  vutil_.FillCombo(cbHasznalat, *szolgHasz_, "szh_id", "szh_nev", true);
  kavreport::SortHungarian(cbHasznalat);  // the box sorts its items
  cbHasznalat->setEnabled(!cbAll->isChecked());
  aStartUpdate();
}

void TfraElso::aStartUpdate() {
  // The begin must fall strictly before the end: the same day in both pickers leaves the action
  // disabled.
  const bool bound = tanusitvany_ && desc_.GetDbId() != -1;
  // The days as shown: a date being typed may enable the start button it is about to press.
  aStart->setEnabled(bound && dtmBegin->ShownDate() < dtmEnd->ShownDate() &&
                     (cbAll->isChecked() || cbHasznalat->currentIndex() >= 0));
}

void TfraElso::cbAllClick() { cbHasznalat->setEnabled(!cbAll->isChecked()); }

void TfraElso::aStartExecute() {
  // Taking the interval commits a typed date; the check is then redone on the committed dates,
  // which may differ from what enabled the action.
  const std::optional<KavInterval> interval = TakeInterval(*dtmBegin, *dtmEnd);
  if (!interval) return;
  aStartUpdate();
  if (!aStart->isEnabled()) return;
  RunGuarded([&] {
    (*tanusitvany_)["tan_kiallitas"] = static_cast<long>(TqlVUtil::DateToInt(interval->begin));
    tanusitvany_->SelectGe("tan_kiallitas", DbDescription::kStepBeforeFirst);
    if (cbAll->isChecked()) {
      // Cursor -1 rewinds the mode table so Fetch starts at its first row.
      szolgHasz_->SetCursorPos(-1);
      while (szolgHasz_->Fetch()) {
        const std::string id = (*szolgHasz_)["szh_id"];
        const std::string name = (*szolgHasz_)["szh_nev"];
        RunQuery(id, name);
        tanusitvany_->SetCursorPos(-1);  // every mode's pass reads every certificate
      }
    } else {
      // The combo's text is converted to code page 1250, like the names read from the table.
      RunQuery(IdText(vutil_.ComboId(cbHasznalat)), QStringToCp1250(cbHasznalat->currentText()));
    }
  });
}

void TfraElso::RunQuery(const std::string& modeId, const std::string& modeName) {
  // Taken again because RunQuery is public and may run without aStartExecute; a refused date runs
  // nothing.
  const std::optional<KavInterval> interval = TakeInterval(*dtmBegin, *dtmEnd);
  if (!interval) return;
  // A conversion error is not of the system's family: it ends the whole action, not one mode.
  RunCatchingOwnFamily([&] {
    if (pbar_) pbar_->setValue(0);
    TfrmElsoPrint form;
    // frmElsoPrint points at this stack form only while it lives: Clear resets it on every exit,
    // an exception included.
    frmElsoPrint = &form;
    struct Clear {
      ~Clear() { frmElsoPrint = nullptr; }
    } clear;
    form.SetInterval(interval->begin, interval->end);
    form.SetModeName(modeName);
    if (pbar_) {
      // One step per certificate in the selection; the floor of 1 keeps an empty selection from
      // giving a 0..0 range, which Qt shows as a busy bar.
      pbar_->setMaximum(std::max(tanusitvany_->Size(), 1));
    }
    ElsoRowBuilder builder(*tanusitvany_, *meresiEredmeny_, *gyariAdat_);
    builder.Build(
        interval->begin, interval->end, modeId,
        [this] {
          if (pbar_) pbar_->setValue(pbar_->value() + 1);
        },
        [&form](const ElsoRow& row) { ElsoRowBuilder::AppendRow(row, form.cds); });
    form.AddEmptyRowIfNone();
    if (pbar_) pbar_->setValue(0);
    TfrmKavPreview preview(this);
    preview.Preview(form.QuickRep1);
  });
}

void TfraElso::Image1Click() { BrowseURL1->trigger(); }

bool TfraElso::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
    // The release is consumed so the label does no further handling of it.
    Image1Click();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
