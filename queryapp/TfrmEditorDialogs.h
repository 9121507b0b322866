// The small dialogs of the template editor's editing actions: a new table's size, a table's
// properties, a picture's size, cell borders and the page's background picture; and the editor's
// uses of Qt's own colour, font and file dialogs (never the desktop's, so they look alike
// everywhere and tests can answer them). Lengths are shown in millimetres and kept in the
// document's pixels. GUI thread only.
#pragma once
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QSizeF>

#include "KavRichEdit.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

// "Táblázat beszúrása": rows and columns of a new table.
class TfrmTableInsert : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTableInsert(QWidget* owner = nullptr);

  QSpinBox* seRows;
  QSpinBox* seColumns;
  QPushButton* bOk;
  QPushButton* bCancel;
};

// "Táblázat tulajdonságai": width in percent of the text width, cell padding and spacing.
class TfrmTableProps : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTableProps(QWidget* owner = nullptr);

  void SetProperties(const kavrich::KavRichEdit::TableProperties& properties);
  kavrich::KavRichEdit::TableProperties Properties() const;

  QSpinBox* seWidth;
  QDoubleSpinBox* sePadding;
  QDoubleSpinBox* seSpacing;
  QPushButton* bOk;
  QPushButton* bCancel;
};

// "Kép tulajdonságai": the size a picture is drawn at; with "Arányok megtartása" checked a change
// of one side changes the other in the picture's proportion.
class TfrmPictureProps : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmPictureProps(QWidget* owner = nullptr);

  // The size in document pixels.
  void SetPictureSize(const QSizeF& size);
  QSizeF PictureSize() const;

  QDoubleSpinBox* seWidth;
  QDoubleSpinBox* seHeight;
  QCheckBox* cbKeepRatio;
  QPushButton* bOk;
  QPushButton* bCancel;

 private:
  void Follow(QDoubleSpinBox* changed, QDoubleSpinBox* other, bool widthChanged);

  double ratio_ = 1;  // width / height
  bool following_ = false;
};

// "Cellaszegélyek": which sides of the selected cells get a border, and its width.
class TfrmCellBorders : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmCellBorders(QWidget* owner = nullptr);

  // KavRichEdit::CellSide bits of the checked sides.
  int Sides() const;
  // The width in document pixels; 0 removes the borders of the checked sides.
  double Width() const;

  QCheckBox* cbTop;
  QCheckBox* cbLeft;
  QCheckBox* cbBottom;
  QCheckBox* cbRight;
  QDoubleSpinBox* seWidth;
  QPushButton* bOk;
  QPushButton* bCancel;
};

// "Háttérkép": the page's background picture, chosen from a file or removed.
class TfrmPageBackground : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmPageBackground(QWidget* owner = nullptr);

  // The picture shown at first (a null image: none).
  void SetPicture(const QImage& picture);
  // After OK: true when the picture was removed, else the encoded bytes of a newly chosen one
  // (empty: unchanged).
  bool Removed() const { return removed_; }
  const QByteArray& Chosen() const { return chosen_; }

  QLabel* lPreview;
  QPushButton* bBrowse;
  QPushButton* bRemove;
  QPushButton* bOk;
  QPushButton* bCancel;

 private:
  void Browse();
  void Show(const QImage& picture);

  QByteArray chosen_;
  bool removed_ = false;
};

namespace editordialogs {

// A colour chosen in Qt's colour dialog. `none` is set when "Nincs szín" was pressed (offered only
// when asked for); `chosen` is false when the dialog was cancelled.
struct ColorChoice {
  bool chosen = false;
  bool none = false;
  QColor color;
};
ColorChoice AskColor(QWidget* owner, const QString& title, const QColor& initial, bool offerNone);

// Qt's font dialog with a colour button beside its effects: name, size, style, underline,
// strike-out and colour. False when cancelled.
bool AskFont(QWidget* owner, QFont& font, QColor& color);

// A picture file (PNG, JPEG, BMP, GIF) chosen in Qt's file dialog and read; false when cancelled.
// A file that cannot be read, or is larger than a picture may be, is told and gives false.
bool AskPictureFile(QWidget* owner, const QString& title, QByteArray& encoded);

// Pixels of the document and the millimetres the dialogs show.
double PxToShownMm(double px);
double ShownMmToPx(double mm);

}  // namespace editordialogs
