/*
 * Builds the about dialog in its constructor: a drawn sign, the maker, the program's file version
 * read in FormCreate, and a close button. The sign and the BrowseURL1 action both open kMakerUrl
 * through OpenMakerPage; clicks reach the sign through eventFilter.
 */
#include "TfrmAbout.h"

#include <QAction>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include "KavVersionControl.h"
#include "QtText.h"

const char* const kMakerUrl = "https://www.kavszoftver.example/";

TfrmAbout* frmAbout = nullptr;

// Hands the address to the desktop's default handler; the result is not checked.
void OpenMakerPage() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerUrl))); }

namespace {

// The program's sign: a green disc with the maker's initials, drawn so no image file is needed.
QPixmap MakerPicture() {
  // A 60-pixel disc inset by 2 on a transparent 64-pixel square, so the corners stay clear.
  QPixmap picture(64, 64);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x2e, 0x8b, 0x57));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 60, 60);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPointSize(14);
  painter.setFont(font);
  painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("KAV"));
  return picture;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Környezetvédelmi lekérdezések"));
  // Without the context-help flag the title bar shows no question-mark button.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // Fixed at 292 by 122 pixels; the grid cannot resize the dialog.
  setFixedSize(292, 122);

  BrowseURL1 = new QAction(QString::fromUtf8("&Gyártó honlapja..."), this);
  BrowseURL1->setToolTip(QString::fromLatin1(kMakerUrl));
  connect(BrowseURL1, &QAction::triggered, this, [] { OpenMakerPage(); });

  Image1 = new QLabel(this);
  Image1->setPixmap(MakerPicture());
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->setToolTip(QString::fromLatin1(kMakerUrl));
  Image1->installEventFilter(this);

  auto* maker = new QLabel(QString::fromUtf8("KAV Szoftver Kft., 2005"), this);
  auto* versionCaption = new QLabel(QString::fromUtf8("Verzió:"), this);
  Label3 = new QLabel(this);
  bClose = new QPushButton(QString::fromUtf8("Bezár"), this);
  // As the default button, it lets Enter close the dialog through accept.
  bClose->setDefault(true);
  connect(bClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Image1, 0, 0, 3, 1, Qt::AlignTop);
  grid->addWidget(maker, 0, 1, 1, 2);
  grid->addWidget(versionCaption, 1, 1);
  grid->addWidget(Label3, 1, 2);
  grid->addWidget(bClose, 2, 2, Qt::AlignRight | Qt::AlignBottom);
  grid->setColumnStretch(2, 1);

  FormCreate();
}

void TfrmAbout::FormCreate() {
  // Reads the running program's file version into the version label.
  const KavVersionControl version(nullptr);
  Label3->setText(Cp1250ToQString(version.GetFileVersion()));
}

void TfrmAbout::Image1Click() { BrowseURL1->trigger(); }

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  // Consumes the release on the picture so it is handled once.
  if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
    Image1Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
