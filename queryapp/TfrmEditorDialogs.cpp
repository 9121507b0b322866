/*
 * Builds the editor's modal dialogs and the helpers that ask for a colour, a font with its colour,
 * or a picture file. The picture helper opens, size-checks and header-checks a file before handing
 * back its bytes. The dialog classes show lengths in millimetres with one decimal and convert to
 * and from pixels through the kavrich helpers. Callers set values, run exec, and read the results
 * back only on acceptance. The picture dialog links width and height through a saved ratio guarded
 * by a re-entry flag. The background dialog tracks a chosen file and a removal request separately.
 */
#include "TfrmEditorDialogs.h"

#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "RichImages.h"
#include "RichPage.h"

namespace {

// Decodes the UTF-8 literals, as in the actions file.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// These are the upper limits of the spin boxes below. kPreviewSide is the side, in pixels, of the
// square background preview.
constexpr int kMaxTableRows = 1000;
constexpr int kMaxTableColumns = 63;
constexpr double kMaxCellSpaceMm = 25;
constexpr double kMaxCellBorderMm = 5;
constexpr int kPreviewSide = 160;

// "Rendben" (default) and "Mégse" at the foot of a dialog, wired to accept and reject.
QHBoxLayout* OkCancel(QDialog* dialog, QPushButton** ok, QPushButton** cancel) {
  *ok = new QPushButton(Text("Rendben"), dialog);
  (*ok)->setDefault(true);
  *cancel = new QPushButton(Text("Mégse"), dialog);
  QObject::connect(*ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The buttons are created on the dialog and handed back through the out-parameters; each dialog
  // class fills its bOk and bCancel this way. A leading stretch right-aligns them.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(*ok);
  row->addWidget(*cancel);
  return row;
}

// A millimetre box with one decimal, step 0.5 and range 0 to max. Callers raise the minimum or
// shrink the step where needed.
QDoubleSpinBox* MmBox(QWidget* parent, double max) {
  auto* box = new QDoubleSpinBox(parent);
  box->setDecimals(1);
  box->setSingleStep(0.5);
  box->setRange(0, max);
  box->setSuffix(QStringLiteral(" mm"));
  return box;
}

}  // namespace

namespace editordialogs {

// Rounds to one decimal so the value matches what the box displays: 12.34 mm becomes 123.4, rounds
// to 123, then 12.3. The reverse conversion does no rounding.
double PxToShownMm(double px) { return std::round(kavrich::PxToMm(px) * 10) / 10; }
double ShownMmToPx(double mm) { return kavrich::MmToPx(mm); }

// Starts at white when initial is invalid. The non-native dialog lets findChild reach its
// QDialogButtonBox; if none is found, no "no colour" button is added.
ColorChoice AskColor(QWidget* owner, const QString& title, const QColor& initial, bool offerNone) {
  QColorDialog dialog(initial.isValid() ? initial : QColor(Qt::white), owner);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setWindowTitle(title);
  ColorChoice choice;
  if (offerNone) {
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
      QPushButton* none = buttons->addButton(Text("Nincs szín"), QDialogButtonBox::ResetRole);
      none->setObjectName(QStringLiteral("noColor"));
      // "No colour" accepts the dialog with none set, so the result has chosen and none true and
      // color unassigned. Rejecting returns a fresh ColorChoice, and callers test its chosen
      // field.
      QObject::connect(none, &QPushButton::clicked, &dialog, [&] {
        choice.none = true;
        dialog.accept();
      });
    }
  }
  if (dialog.exec() != QDialog::Accepted) return ColorChoice();
  choice.chosen = true;
  if (!choice.none) choice.color = dialog.selectedColor();
  return choice;
}

// font and color are written only on OK; on cancel both keep their inputs. The colour starts as
// the one given, or black when invalid, and changes through a nested AskColor that has no "no
// colour" option.
bool AskFont(QWidget* owner, QFont& font, QColor& color) {
  QFontDialog dialog(font, owner);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  dialog.setWindowTitle(Text("Betűtípus"));
  QColor chosen = color.isValid() ? color : QColor(Qt::black);
  auto* colorButton = new QPushButton(Text("Szín..."), &dialog);
  colorButton->setObjectName(QStringLiteral("fontColor"));
  // Paints a 16×16 swatch of the current colour as the button's icon, both at the start and after
  // each pick.
  const auto showColor = [&] {
    QPixmap swatch(16, 16);
    swatch.fill(chosen);
    colorButton->setIcon(QIcon(swatch));
  };
  showColor();
  QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
    const ColorChoice choice = AskColor(&dialog, Text("Betűszín"), chosen, false);
    if (!choice.chosen) return;
    chosen = choice.color;
    showColor();
  });
  // Beside underline and strike-out, in the group of effects; below everything else when the
  // dialog has no such group.
  QGroupBox* effects = nullptr;
  // The last group box holding any check box is taken as the effects group. If no such group or
  // layout exists, the button goes into the dialog's own layout.
  for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
    if (!group->findChildren<QCheckBox*>().isEmpty()) effects = group;
  if (effects && effects->layout()) {
    effects->layout()->addWidget(colorButton);
  } else if (dialog.layout()) {
    dialog.layout()->addWidget(colorButton);
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  font = dialog.selectedFont();
  color = chosen;
  return true;
}

// On true, encoded holds the file's bytes. On a false return after reading, it may still hold
// them, so callers use it only after true. Each refusal shows a warning naming the file without
// its folder.
bool AskPictureFile(QWidget* owner, const QString& title, QByteArray& encoded) {
  QFileDialog dialog(owner, title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters({Text("Képek (*.png *.jpg *.jpeg *.bmp *.gif)"), Text("Minden fájl (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString path = dialog.selectedFiles().first();
  QFile file(path);
  const auto refuse = [&](const char* why) {
    QMessageBox box(QMessageBox::Warning, title, Text(why).arg(QFileInfo(path).fileName()),
                    QMessageBox::Ok, owner);
    box.exec();
    return false;
  };
  if (!file.open(QIODevice::ReadOnly)) return refuse("A fájl nem nyitható meg: %1");
  // The byte limit is checked before readAll, so oversized files are never loaded.
  if (file.size() > kavrich::kMaxImageBytes) return refuse("A kép túl nagy: %1");
  encoded = file.readAll();
  QBuffer buffer(&encoded);
  // QImageReader::size reads only the image header from the in-memory buffer, so the pixel limit
  // is checked without decoding the image.
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!reader.canRead() || size.isEmpty()) return refuse("A fájl nem kép, vagy nem olvasható: %1");
  // The product is taken in 64 bits because, for example, 50000 × 50000 would overflow int.
  if (static_cast<qint64>(size.width()) * size.height() > kavrich::kMaxImagePixels)
    return refuse("A kép túl nagy: %1");
  return true;
}

}  // namespace editordialogs

// These ranges bound what InsertTable receives. The caller reads seRows and seColumns directly
// after exec.
TfrmTableInsert::TfrmTableInsert(QWidget* owner) : QDialog(owner) {
  setWindowTitle(Text("Táblázat beszúrása"));
  seRows = new QSpinBox(this);
  seRows->setRange(1, kMaxTableRows);
  seRows->setValue(2);
  seColumns = new QSpinBox(this);
  seColumns->setRange(1, kMaxTableColumns);
  seColumns->setValue(2);
  auto* form = new QFormLayout;
  form->addRow(Text("Sorok száma:"), seRows);
  form->addRow(Text("Oszlopok száma:"), seColumns);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(OkCancel(this, &bOk, &bCancel));
}

// Width is a whole percentage from 1 to 100. Padding and spacing are shown in millimetres up to
// kMaxCellSpaceMm.
TfrmTableProps::TfrmTableProps(QWidget* owner) : QDialog(owner) {
  setWindowTitle(Text("Táblázat tulajdonságai"));
  seWidth = new QSpinBox(this);
  seWidth->setRange(1, 100);
  seWidth->setSuffix(QStringLiteral(" %"));
  sePadding = MmBox(this, kMaxCellSpaceMm);
  seSpacing = MmBox(this, kMaxCellSpaceMm);
  auto* form = new QFormLayout;
  form->addRow(Text("Szélesség (a szövegszélesség arányában):"), seWidth);
  form->addRow(Text("Cellamargó:"), sePadding);
  form->addRow(Text("Cellatávolság:"), seSpacing);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(OkCancel(this, &bOk, &bCancel));
}

void TfrmTableProps::SetProperties(const kavrich::KavRichEdit::TableProperties& properties) {
  // The percentage is rounded to the nearest whole number (49.6 shows as 50), and pixel lengths to
  // a tenth of a millimetre.
  seWidth->setValue(static_cast<int>(std::lround(properties.widthPercent)));
  sePadding->setValue(editordialogs::PxToShownMm(properties.padding));
  seSpacing->setValue(editordialogs::PxToShownMm(properties.spacing));
}

// Reverses SetProperties: the whole percentage is kept, and the millimetres are converted back to
// pixels.
kavrich::KavRichEdit::TableProperties TfrmTableProps::Properties() const {
  kavrich::KavRichEdit::TableProperties properties;
  properties.widthPercent = seWidth->value();
  properties.padding = editordialogs::ShownMmToPx(sePadding->value());
  properties.spacing = editordialogs::ShownMmToPx(seSpacing->value());
  return properties;
}

// Both sides range from 1 mm to the millimetre equivalent of kMaxPictureSidePx. Keep-ratio starts
// checked, and each box drives the other through Follow.
TfrmPictureProps::TfrmPictureProps(QWidget* owner) : QDialog(owner) {
  setWindowTitle(Text("Kép tulajdonságai"));
  const double maxMm = kavrich::PxToMm(kavrich::KavRichEdit::kMaxPictureSidePx);
  seWidth = MmBox(this, maxMm);
  seHeight = MmBox(this, maxMm);
  seWidth->setMinimum(1);
  seHeight->setMinimum(1);
  cbKeepRatio = new QCheckBox(Text("Arányok megtartása"), this);
  cbKeepRatio->setChecked(true);
  auto* form = new QFormLayout;
  form->addRow(Text("Szélesség:"), seWidth);
  form->addRow(Text("Magasság:"), seHeight);
  form->addRow(cbKeepRatio);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(OkCancel(this, &bOk, &bCancel));
  connect(seWidth, &QDoubleSpinBox::valueChanged, this,
          [this] { Follow(seWidth, seHeight, true); });
  connect(seHeight, &QDoubleSpinBox::valueChanged, this,
          [this] { Follow(seHeight, seWidth, false); });
}

void TfrmPictureProps::SetPictureSize(const QSizeF& size) {
  // following_ suppresses Follow while both boxes load; otherwise setting the width would rescale
  // the height with the previous ratio_. The ratio comes from the pixel size and falls back to 1
  // for a zero height.
  following_ = true;
  seWidth->setValue(editordialogs::PxToShownMm(size.width()));
  seHeight->setValue(editordialogs::PxToShownMm(size.height()));
  following_ = false;
  ratio_ = size.height() > 0 ? size.width() / size.height() : 1;
}

QSizeF TfrmPictureProps::PictureSize() const {
  return QSizeF(editordialogs::ShownMmToPx(seWidth->value()),
                editordialogs::ShownMmToPx(seHeight->value()));
}

// Keeps width / height equal to ratio_. With ratio_ 2, typing 40 mm width sets the height to 20
// mm, and typing 30 mm height sets the width to 60 mm. Setting the other box fires its own
// valueChanged, which returns at once because following_ is set.
void TfrmPictureProps::Follow(QDoubleSpinBox* changed, QDoubleSpinBox* other, bool widthChanged) {
  if (following_ || !cbKeepRatio->isChecked() || ratio_ <= 0) return;
  following_ = true;
  other->setValue(widthChanged ? changed->value() / ratio_ : changed->value() * ratio_);
  following_ = false;
}

// Starts with all four sides ticked and a width of 0.3 mm, adjustable in 0.1 mm steps up to
// kMaxCellBorderMm.
TfrmCellBorders::TfrmCellBorders(QWidget* owner) : QDialog(owner) {
  setWindowTitle(Text("Cellaszegélyek"));
  cbTop = new QCheckBox(Text("Felső"), this);
  cbLeft = new QCheckBox(Text("Bal"), this);
  cbBottom = new QCheckBox(Text("Alsó"), this);
  cbRight = new QCheckBox(Text("Jobb"), this);
  for (QCheckBox* side : {cbTop, cbLeft, cbBottom, cbRight}) side->setChecked(true);
  seWidth = MmBox(this, kMaxCellBorderMm);
  seWidth->setSingleStep(0.1);
  seWidth->setValue(0.3);
  auto* sides = new QGroupBox(Text("Szegélyek"), this);
  auto* sidesLayout = new QHBoxLayout(sides);
  for (QCheckBox* side : {cbTop, cbLeft, cbBottom, cbRight}) sidesLayout->addWidget(side);
  auto* form = new QFormLayout;
  form->addRow(Text("Vastagság (0: nincs szegély):"), seWidth);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sides);
  layout->addLayout(form);
  layout->addLayout(OkCancel(this, &bOk, &bCancel));
}

// ORs the flags of the ticked sides; with none ticked the result is 0.
int TfrmCellBorders::Sides() const {
  using Edit = kavrich::KavRichEdit;
  return (cbTop->isChecked() ? Edit::kTopSide : 0) | (cbLeft->isChecked() ? Edit::kLeftSide : 0) |
         (cbBottom->isChecked() ? Edit::kBottomSide : 0) |
         (cbRight->isChecked() ? Edit::kRightSide : 0);
}

// Returns the border width converted from the shown millimetres to pixels.
double TfrmCellBorders::Width() const { return editordialogs::ShownMmToPx(seWidth->value()); }

// chosen_ holds the bytes picked through Browse, and removed_ marks a removal request.
// aBackgroundExecute reads Removed first, then Chosen.
TfrmPageBackground::TfrmPageBackground(QWidget* owner) : QDialog(owner) {
  setWindowTitle(Text("Háttérkép"));
  lPreview = new QLabel(this);
  lPreview->setFixedSize(kPreviewSide, kPreviewSide);
  lPreview->setAlignment(Qt::AlignCenter);
  lPreview->setFrameShape(QFrame::StyledPanel);
  bBrowse = new QPushButton(Text("Kép választása..."), this);
  bRemove = new QPushButton(Text("Nincs háttérkép"), this);
  auto* side = new QVBoxLayout;
  side->addWidget(bBrowse);
  side->addWidget(bRemove);
  side->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(lPreview);
  row->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(OkCancel(this, &bOk, &bCancel));
  connect(bBrowse, &QPushButton::clicked, this, &TfrmPageBackground::Browse);
  // Discards any chosen file and shows the empty preview, which also disables this button.
  connect(bRemove, &QPushButton::clicked, this, [this] {
    chosen_.clear();
    removed_ = true;
    Show(QImage());
  });
  Show(QImage());
}

// Only displays the current image and leaves chosen_ and removed_ unchanged, so accepting at once
// changes nothing.
void TfrmPageBackground::SetPicture(const QImage& picture) { Show(picture); }

// A cancelled or refused file leaves the previous choice in place. A new file cancels an earlier
// removal.
void TfrmPageBackground::Browse() {
  QByteArray encoded;
  if (!editordialogs::AskPictureFile(this, Text("Háttérkép választása"), encoded)) return;
  chosen_ = encoded;
  removed_ = false;
  Show(QImage::fromData(encoded));
}

// A null image shows a placeholder text and disables removal. Otherwise the image is scaled to fit
// the preview square, keeping its aspect ratio.
void TfrmPageBackground::Show(const QImage& picture) {
  if (picture.isNull()) {
    lPreview->setPixmap(QPixmap());
    lPreview->setText(Text("(nincs kép)"));
    bRemove->setEnabled(false);
    return;
  }
  lPreview->setPixmap(QPixmap::fromImage(
      picture.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  bRemove->setEnabled(true);
}
