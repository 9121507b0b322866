/*
 * The main window: a vertical toolbar of three actions beside a panel area, with a progress bar
 * below. Construction logs in, opens the registry's tablespaces, builds the command paths and
 * loads the user's rights. Only when all of these succeed are the two query panels created, hidden
 * in the same area, and the first one shown. Switching panels hides the current one and shows the
 * other. F1 opens help for the panel holding the focus, and frmMain points at this window from
 * construction until destruction.
 */
#include "TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavErrorBox.h"
#include "KavHelp.h"
#include "TerravTitle.h"
#include "TfraElso.h"
#include "TfraMasodik.h"
#include "TfrmAbout.h"

TfrmMain* frmMain = nullptr;

namespace {

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Where the program's commands hang in the command tree.
constexpr char kRootCommand[] = "VIMORKAALKALMAZ";
// The connection the login dialog proposes.
constexpr char kDefaultConnection[] = "vimorka";

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
  setWindowTitle(Text("Környezetvédelmi lekérdező program"));
  // HelpContext finds this property by walking up from the focus widget; here it serves as the
  // fallback for the whole window.
  setProperty("helpContext", kavhelp::kMainContext);

  aEKH5_9 = new QAction(Text("5/2002.9"), this);
  aEKH5_9->setToolTip(
      Text("5/2002. KFF. Szabályzat 5. paragrafus\n   (9) bekezdés szerinti "
           "nyilvántartás"));
  aZKLejar = new QAction(Text("ZK érvényes"), this);
  aZKLejar->setToolTip(Text("Lejáró zöldkártyák lekérdezése,\nügyfelek értesítése"));
  aNevjegy = new QAction(Text("Névjegy"), this);
  connect(aEKH5_9, &QAction::triggered, this, &TfrmMain::aEKH5_9Execute);
  connect(aZKLejar, &QAction::triggered, this, &TfrmMain::aZKLejarExecute);
  connect(aNevjegy, &QAction::triggered, this, &TfrmMain::aNevjegyExecute);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setOrientation(Qt::Vertical);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QAction* action : {aEKH5_9, aZKLejar, aNevjegy}) {
    ToolBar1->addAction(action);
    if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(action))) {
      button->setMinimumWidth(72);
    }
  }

  panelArea_ = new QWidget(this);
  panelLayout_ = new QVBoxLayout(panelArea_);
  panelLayout_->setContentsMargins(0, 0, 0, 0);

  pbar = new QProgressBar(this);
  pbar->setRange(0, 100);
  pbar->setValue(0);
  pbar->setTextVisible(false);

  auto* top = new QHBoxLayout;
  top->addWidget(ToolBar1);
  top->addWidget(panelArea_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top, 1);
  layout->addWidget(pbar);
  // The size is fixed before centring, so rect() already has its final size when the window is
  // moved to the centre of the available screen area.
  setFixedSize(446, 301);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] { kavhelp::ShowHelp(HelpContext()); });

  // Set before FormCreate, so frmMain already points here while the login runs and the panels are
  // created.
  frmMain = this;
  FormCreate();
  // The enabled states are set once, from the connection state left by FormCreate; after a failed
  // login both query actions stay disabled.
  aEKH5_9Update();
  aZKLejarUpdate();
}

TfrmMain::~TfrmMain() {
  // The panels hold tables on copies of the registry's descriptions: they go before it does.
  if (fraElso && isAncestorOf(fraElso)) delete fraElso;
  if (fraMasodik && isAncestorOf(fraMasodik)) delete fraMasodik;
  // Cleared only if it still points at this window.
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate() {
  RunGuarded([&] {
    // Each early return leaves the panels uncreated, and the panel actions check for that before
    // showing anything.
    if (!login_.Login(kDefaultConnection, "", "", true, "")) return;
    registry_.SetDbHandler(login_.GetHandle());
    if (!registry_.OpenAllTablespaces()) return;
    paths_.Build(&registry_, kRootCommand);
    if (rights_.Load(&registry_, login_.GetUserId())) {
      CreateFrames();
    } else {
      // A rights table that fails to load shows this message and creates no panels.
      QMessageBox box(QMessageBox::NoIcon, TerravTitle(),
                      Text("A jogosultsági rendszer megsérült!\nLépjen kapcsolatba a program "
                           "készítőjével!"),
                      QMessageBox::Ok);
      box.exec();
    }
  });
}

void TfrmMain::CreateFrames() {
  fraElso = new TfraElso(panelArea_, pbar);
  fraElso->hide();
  panelLayout_->addWidget(fraElso);
  fraElso->Init(registry_);
  fraMasodik = new TfraMasodik(panelArea_, pbar);
  fraMasodik->hide();
  panelLayout_->addWidget(fraMasodik);
  // Both panels are created and initialised even if the second one reports errors.
  fraMasodik->Init(registry_);  // shows its own errors
  // Shows the first panel through the same path the toolbar uses.
  aEKH5_9->trigger();
}

void TfrmMain::ShowFrame(QWidget* frame) {
  // current_ is null before the first panel is shown, so there is nothing to hide then.
  if (current_) current_->hide();
  current_ = frame;
  current_->show();
}

void TfrmMain::aEKH5_9Execute() {
  if (fraElso) ShowFrame(fraElso);
}

void TfrmMain::aZKLejarExecute() {
  if (fraMasodik) ShowFrame(fraMasodik);
}

void TfrmMain::aNevjegyExecute() {
  // When frmAbout is null, the action does nothing.
  if (frmAbout) frmAbout->exec();
}

void TfrmMain::aEKH5_9Update() { aEKH5_9->setEnabled(login_.IsConnected()); }

void TfrmMain::aZKLejarUpdate() { aZKLejar->setEnabled(login_.IsConnected()); }

// The nearest widget with a helpContext property wins, so a panel's context overrides the window's
// own context above it. With no focus widget, or no such property found, the main context is used.
int TfrmMain::HelpContext() const {
  // The context of the panel that holds the focus, the window's own otherwise.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    const QVariant context = w->property("helpContext");
    if (context.isValid()) return context.toInt();
  }
  return kavhelp::kMainContext;
}
