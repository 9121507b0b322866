/*
 * Implements the template editor window. It builds a page-shaped rich-text control on a scrolling
 * desk, plus field, font and size boxes, and runs most commands inside RunGuarded. Each command
 * asks doc_ what is allowed and reports what happened to it, while loading_ keeps content that the
 * code itself replaces from counting as an edit. Templates come from and go to store_ through
 * TfrmDocSelector and TfrmDocName. Merging turns templateText_ and the selected rows_ into
 * letters_ shown in the same control. The page kept in page_ is written to printer_ and read back
 * before the control is fitted to it.
 */
#include "TfrmEditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <algorithm>

#include "Cp1250.h"
#include "DocPageLayout.h"
#include "KavErrorBox.h"
#include "KavMailMergeLetters.h"
#include "KavPageSetupDialog.h"
#include "KavRichEdit.h"
#include "KavRichReport.h"
#include "QtText.h"
#include "ReportError.h"
#include "TfrmDocName.h"
#include "TfrmDocSelector.h"
#include "TfrmKavPreview.h"
#include "TfrmKorlevelSel.h"

// The destructor clears this only while it still points at that window.
TfrmEditor* frmEditor = nullptr;

namespace {

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The application's question box; returns the button pressed.
QMessageBox::StandardButton Ask(QWidget* owner, const char* caption, const char* text,
                                QMessageBox::StandardButtons buttons) {
  // For a box with standard buttons, exec returns the pressed button as an int, hence the cast.
  QMessageBox box(QMessageBox::Question, Text(caption), Text(text), buttons, owner);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void Tell(QWidget* owner, const char* caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, Text(caption), text, QMessageBox::Ok, owner);
  box.exec();
}

constexpr char kSaveQuestion[] = "Mentsük a változásokat?";
constexpr char kCaption[] = "Dokumentum - szerkesztő";
constexpr char kCloseCaption[] = "Dokumnetum - szerkesztő";  // the close question's own spelling
// Preset sizes only; the size box is editable, so typed sizes go through ParseFontSize.
constexpr int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 36, 48, 72};
constexpr int kDeskMargin = 10;  // grey around the page: its edges stay visible

// Marks the edit control's content as being replaced (loaded, cleared, merged), not edited, for
// the scope's lifetime.
class LoadingScope {
 public:
  // Restores the previous value instead of clearing it, so a nested scope leaves an outer scope's
  // true in place.
  explicit LoadingScope(bool& loading) : loading_(loading), was_(loading) { loading_ = true; }
  ~LoadingScope() { loading_ = was_; }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

 private:
  bool& loading_;
  bool was_;
};

}  // namespace

TfrmEditor::TfrmEditor(QWidget* owner)
    : QMainWindow(owner, Qt::Window), printer_(QPrinter::HighResolution) {
  setWindowTitle(Text("Dokumentum szerkesztő"));
  // Closing only hides the window, which ends ShowModal's isVisible loop; the object itself stays
  // alive.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Maximised; as large as the screen also where no window manager maximises it.
  if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    setGeometry(screen->availableGeometry());
  setWindowState(Qt::WindowMaximized);
  kavrich::InstallFontSubstitutes();

  // The page lies centred on a grey desk with a margin around it, as tall as the desk; a page
  // wider than the window scrolls on the desk instead of widening the window.
  rvEdit = new kavrich::KavRichEdit;
  rvEdit->setTabChangesFocus(false);
  // Fixed horizontally so the stretches on both sides centre it; expanding vertically so it takes
  // the desk's height.
  rvEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  auto* page = new QWidget;
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->setContentsMargins(kDeskMargin, kDeskMargin, kDeskMargin, kDeskMargin);
  pageLayout->addStretch(1);
  pageLayout->addWidget(rvEdit);
  pageLayout->addStretch(1);
  Desk = new QScrollArea(this);
  Desk->setWidgetResizable(true);
  Desk->setFrameShape(QFrame::NoFrame);
  Desk->setBackgroundRole(QPalette::Dark);
  // With the vertical scroll bar off and the page widget resizable, the page always matches the
  // desk's height; only a wider page scrolls, sideways.
  Desk->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Desk->setWidget(page);
  page->setAutoFillBackground(false);
  setCentralWidget(Desk);

  cbFields = new QComboBox(this);
  cbFields->setToolTip(Text("Adatmező beszúrás"));
  // With the index at -1 the placeholder shows, and cbFieldsChange returns the box to it after
  // every insert.
  cbFields->setPlaceholderText(Text("Adatmező beszúrás"));
  cbFields->setMaxVisibleItems(50);
  cbFields->setMinimumContentsLength(16);
  cmbFont = new QComboBox(this);
  cmbFont->setEditable(true);
  cmbFont->setToolTip(Text("Betűtípus"));
  QStringList families = QFontDatabase::families();
  // Arial is added even where the font database lacks it, and the sort that follows puts it in
  // order.
  if (!families.contains(QStringLiteral("Arial"))) families << QStringLiteral("Arial");
  families.sort(Qt::CaseInsensitive);
  cmbFont->addItems(families);
  // A typed family is applied on Return by cmbFontClick, but it is never added to the list.
  cmbFont->setInsertPolicy(QComboBox::NoInsert);
  cmbFontSize = new QComboBox(this);
  cmbFontSize->setEditable(true);
  cmbFontSize->setToolTip(Text("Betűméret"));
  cmbFontSize->setInsertPolicy(QComboBox::NoInsert);
  for (const int size : kFontSizes) cmbFontSize->addItem(QString::number(size));

  CreateActions();
  CreateMenus();
  CreateToolBars();

  StatusBar1 = statusBar();
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setMinimumWidth(120);
  StatusBar1->addWidget(StatusPanel0);
  // Shows the default page_'s paper size until ReadPrinterPage updates it.
  StatusPanel0->setText(docpage::PaperSizeText(page_));

  connect(cbFields, &QComboBox::activated, this, &TfrmEditor::cbFieldsChange);
  connect(cmbFont, &QComboBox::activated, this, &TfrmEditor::cmbFontClick);
  connect(cmbFont->lineEdit(), &QLineEdit::returnPressed, this, &TfrmEditor::cmbFontClick);
  connect(cmbFontSize, &QComboBox::activated, this, &TfrmEditor::cmbFontSizeClick);
  connect(cmbFontSize->lineEdit(), &QLineEdit::returnPressed, this, &TfrmEditor::cmbFontSizeClick);
  connect(rvEdit, &QTextEdit::textChanged, this, &TfrmEditor::rvEditChange);
  connect(rvEdit, &QTextEdit::currentCharFormatChanged, this,
          &TfrmEditor::rvEditCurTextStyleChanged);
  // Two loops because the signal lists differ in type: these take no argument, the next three take
  // a bool, and one initializer list must hold a single pointer type.
  for (auto signal : {&QTextEdit::cursorPositionChanged, &QTextEdit::selectionChanged})
    connect(rvEdit, signal, this, &TfrmEditor::UpdateActions);
  for (auto signal :
       {&QTextEdit::undoAvailable, &QTextEdit::redoAvailable, &QTextEdit::copyAvailable})
    connect(rvEdit, signal, this, &TfrmEditor::UpdateActions);
  // Paste availability depends on the clipboard, which changes outside the editor.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmEditor::UpdateActions);
  rvEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(rvEdit, &QWidget::customContextMenuRequested, this, &TfrmEditor::ShowPopupMenu);
  // The control gets the default page_ before showEvent writes it to the printer and fits again.
  rvEdit->SetPageLayout(RichPage());
  UpdateActions();
}

TfrmEditor::~TfrmEditor() {
  if (frmEditor == this) frmEditor = nullptr;
}

kavrich::PageLayout TfrmEditor::RichPage() const {
  kavrich::PageLayout page;
  page.paperWidthMm = page_.paperWidth;
  page.paperHeightMm = page_.paperHeight;
  page.topMm = page_.top;
  page.leftMm = page_.left;
  page.bottomMm = page_.bottom;
  page.rightMm = page_.right;
  // Derived from the sizes, not from page_.orientation. For example, 297 × 210 mm gives true, 210
  // × 297 gives false, and a square page counts as portrait.
  page.landscape = page_.paperWidth > page_.paperHeight;
  return page;
}

void TfrmEditor::SetDatabase(const DbDescription& description) {
  letters_.clear();
  doc_.Bound();
  RunGuarded([&] {
    // Reset before constructing, so if the new store's constructor throws, store_ stays empty and
    // RequireStore reports it, rather than the old store staying in use.
    store_.reset();
    store_ = std::make_unique<DocTemplateStore>(description);
  });
  // Only moves the boxes to their first entries; setCurrentIndex emits no activated, so nothing is
  // applied to the text.
  cmbFont->setCurrentIndex(0);
  cmbFontSize->setCurrentIndex(0);
  UpdateActions();
}

void TfrmEditor::SetFields(const std::vector<std::string>& names) {
  fields_ = names;
  cbFields->clear();
  // The names arrive in cp1250. The box shows them converted, and an insert uses that displayed
  // text.
  for (const std::string& name : names) cbFields->addItem(Cp1250ToQString(name));
  cbFields->setCurrentIndex(-1);
}

void TfrmEditor::SetData(const std::vector<std::vector<std::string>>& rows) {
  // Copied. While it is empty, aCompleteExecute merges nothing.
  rows_ = rows;
  UpdateActions();
}

void TfrmEditor::SetPickerColumns(const std::set<std::string>& names) { pickerColumns_ = names; }

int TfrmEditor::ShowModal() {
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  return 0;
}

void TfrmEditor::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (doc_.MergeMode()) {
    // Queued, so the chooser opens from the event loop after this show event has returned.
    QMetaObject::invokeMethod(this, &TfrmEditor::aOpenExecute, Qt::QueuedConnection);
  } else {
    RunGuarded([&] {
      // page_ is written to the printer and read back, so the control is fitted to the page as the
      // printer holds it.
      WritePrinterPage();
      ReadPrinterPage();
      FitEditToPage();
    });
  }
  rvEdit->setFocus();
}

void TfrmEditor::closeEvent(QCloseEvent* event) {
  bool close = true;
  RunGuarded([&] {
    // With nothing unsaved, the window closes without asking.
    if (!doc_.HasUnsavedChanges()) return;
    switch (Ask(this, kCloseCaption, kSaveQuestion,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
      case QMessageBox::Yes:
        aSaveExecute();
        close = !doc_.HasUnsavedChanges();  // only once it is stored
        break;
      case QMessageBox::No: break;
      // Cancel, or any other result, keeps the window open.
      default: close = false;
    }
  });
  if (close) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TfrmEditor::rvEditChange() {
  // Content replaced inside a LoadingScope is not an edit.
  if (loading_) return;
  doc_.Edited();
  UpdateActions();
}

bool TfrmEditor::SaveQuestion(const char* caption) {
  // With nothing unsaved, it returns true without showing a box.
  if (!doc_.HasUnsavedChanges()) return true;
  switch (
      Ask(this, caption, kSaveQuestion, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: aSaveExecute(); break;
    case QMessageBox::No: doc_.ChangesDropped(); break;
    // Cancel keeps the changes, so the check below returns false. After Yes it is true only if the
    // save really stored them.
    default: break;
  }
  UpdateActions();
  return !doc_.HasUnsavedChanges();
}

void TfrmEditor::LoadRtf(const std::string& rtf) {
  {
    LoadingScope loading(loading_);
    // The scope ends before doc_.Opened, so the textChanged signals of the load are ignored and
    // the document counts as freshly opened.
    rvEdit->LoadRtf(QByteArrayView(rtf.data(), static_cast<qsizetype>(rtf.size())));
  }
  // The loaded RTF becomes the merge template, and earlier letters are dropped.
  templateText_ = rtf;
  letters_.clear();
  doc_.Opened();
}

std::string TfrmEditor::StoreRtf() const {
  const QByteArray rtf = rvEdit->SaveRtf();
  // Built from the pointer and the size, so zero bytes inside the RTF are kept.
  return std::string(rtf.constData(), static_cast<size_t>(rtf.size()));
}

void TfrmEditor::aNewExecute() {
  RunGuarded([&] {
    // Cancel in the save question leaves the current document untouched.
    if (!SaveQuestion(kCaption)) return;
    {
      LoadingScope loading(loading_);
      rvEdit->ClearDocument();
    }
    letters_.clear();
    templateId_ = -1;
    doc_.NewDocument();
  });
  UpdateActions();
}

bool TfrmEditor::RequireStore() {
  if (store_) return true;
  Tell(this, kCaption, Text("A dokumentumok adatbázisa nem érhető el."));
  return false;
}

void TfrmEditor::aOpenExecute() {
  RunGuarded([&] {
    if (!SaveQuestion(kCaption)) return;
    if (!RequireStore()) return;
    TfrmDocSelector chooser(this);
    chooser.SetDatabase(store_->Description());
    // ChosenId is -1 when the dialog is accepted with no selection, and then nothing is opened.
    if (chooser.exec() == QDialog::Accepted && chooser.ChosenId() >= 0)
      OpenTemplate(chooser.ChosenId());
    // Also runs when nothing was opened, so the control matches page_ either way.
    FitEditToPage();
  });
  UpdateActions();
}

bool TfrmEditor::OpenTemplate(int32_t id) {
  DocTemplate doc;
  // With no store or no such id, it returns before page_ or the text changes.
  if (!store_ || !store_->Load(id, doc)) return false;
  page_.top = doc.page.top;
  page_.left = doc.page.left;
  page_.bottom = doc.page.bottom;
  page_.right = doc.page.right;
  page_.paperId = doc.page.paperId;
  // Only the margins, paper id and orientation are taken from the template; the printer
  // write-and-read below settles the rest of page_.
  page_.orientation = doc.page.orientation;
  WritePrinterPage();
  ReadPrinterPage();
  FitEditToPage();  // the template's page first: its tables are fitted to it, not to the last one
  LoadRtf(doc.rtf);
  templateId_ = doc.id;
  // Fitted again after the load, so the loaded content follows the page too.
  FitEditToPage();
  UpdateActions();
  return true;
}

template <class Write>
bool TfrmEditor::StoreWrite(Write&& write) {
  // Only these two exception kinds are caught here; any other one passes on to the caller.
  try {
    write();
    return true;
  } catch (const KavExceptBase& e) {
    ShowStandardError(e);
  } catch (const DocStoreCritical&) {
    QMessageBox box(QMessageBox::NoIcon, Text("Figyelem!"), Text("Kritikus programhiba történt!"),
                    QMessageBox::Ok);
    // Kept on top so the message is not hidden behind the modal editor.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
  }
  return false;
}

bool TfrmEditor::SaveNew() {
  TfrmDocName names(this);
  if (names.exec() != QDialog::Accepted) return false;
  DocTemplate doc;
  doc.name = QStringToCp1250(names.eNev->text());
  doc.description = QStringToCp1250(names.eLeiras->toPlainText());
  doc.rtf = StoreRtf();
  // The current page settings are saved with the template.
  doc.page = page_;
  return StoreWrite([&] {
    // templateId_ and templateText_ change only if the store call returns without throwing.
    templateId_ = store_->SaveNew(doc);
    templateText_ = doc.rtf;
  });
}

bool TfrmEditor::SaveExisting() {
  DocTemplate stored;
  // Loads the stored name and description to prefill the dialog. A missing row goes to RaiseGone
  // inside the guarded write, and the save stops.
  if (!StoreWrite([&] {
        if (!store_->Load(templateId_, stored))
          DocTemplateStore::RaiseGone(templateId_, "TfrmEditor::SaveExisting");
      }))
    return false;
  TfrmDocName names(this);
  names.eNev->setText(Cp1250ToQString(stored.name));
  names.eLeiras->setPlainText(Cp1250ToQString(stored.description));
  if (names.exec() != QDialog::Accepted) return false;
  DocTemplate doc;
  // The same id, so the store writes over the row loaded above.
  doc.id = templateId_;
  doc.name = QStringToCp1250(names.eNev->text());
  doc.description = QStringToCp1250(names.eLeiras->toPlainText());
  doc.rtf = StoreRtf();
  doc.page = page_;
  return StoreWrite([&] {
    store_->SaveExisting(doc);
    templateText_ = doc.rtf;
  });
}

void TfrmEditor::aSaveExecute() {
  RunGuarded([&] {
    if (!doc_.CanSave()) return;
    switch (doc_.State()) {
      case DocState::kNew:
        if (!RequireStore()) return;
        // doc_ learns of the store only after a successful write. A cancelled name dialog or a
        // failed write leaves the changes unsaved, which closeEvent and SaveQuestion then see.
        if (SaveNew()) doc_.Stored();
        break;
      case DocState::kStored:
        if (!RequireStore()) return;
        if (SaveExisting()) doc_.Stored();
        break;
      // With no document there is nothing to store, so the changes are simply dropped.
      case DocState::kNone: doc_.ChangesDropped(); break;
    }
  });
  UpdateActions();
}

void TfrmEditor::aDelExecute() {
  RunGuarded([&] {
    if (!doc_.CanDelete() || !RequireStore()) return;
    if (Ask(this, kCaption, "Biztosan törli a dokumentumot?", QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
      return;
    // The id is forgotten only after the row is deleted; a failed delete leaves the id and doc_
    // unchanged.
    if (StoreWrite([&] { store_->Delete(templateId_); })) {
      // What the editor shows is no stored template any more: a save stores it anew.
      doc_.Deleted();
      templateId_ = -1;
    }
  });
  UpdateActions();
}

void TfrmEditor::aExitExecute() { close(); }

void TfrmEditor::aForwardExecute() {
  // doc_ is told first, so the close that follows sees the forwarded state.
  doc_.Forwarded();
  close();
}

void TfrmEditor::cbFieldsChange(int index) {
  RunGuarded([&] {
    // Ignores -1 or any index outside the list.
    if (index < 0 || index >= cbFields->count()) return;
    rvEdit->InsertDataField(cbFields->itemText(index));
    rvEdit->setFocus();
  });
  // Back to the placeholder, so the box never shows a field as chosen.
  cbFields->setCurrentIndex(-1);
}

void TfrmEditor::SelectRows() {
  // Every row is selected by default, and that stands when the user declines filtering.
  selection_.assign(rows_.size(), true);
  if (Ask(this, "Egyesítés", "Szeretné tovább szűrni az egyesítendő adatokat?",
          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  std::vector<size_t> columns;
  for (size_t i = 0; i < fields_.size(); ++i)
    if (pickerColumns_.count(fields_[i])) columns.push_back(i);
  TfrmKorlevelSel picker(this);
  picker.SetRows(rows_, columns);
  if (picker.exec() == QDialog::Accepted) {
    picker.GetSelection(selection_);
    // Padded or cut to the row count; missing flags count as unselected.
    selection_.resize(rows_.size(), false);
  } else {
    // Cancelling the picker selects nothing, so the merge stops at a count of 0.
    selection_.assign(rows_.size(), false);
  }
}

void TfrmEditor::aCompleteExecute() {
  RunGuarded([&] {
    if (rows_.empty()) return;
    // A changed template is offered for saving first; Cancel merges nothing.
    if (doc_.HasUnsavedChanges()) {
      const auto answer = Ask(this, kCaption, kSaveQuestion,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      if (answer == QMessageBox::Cancel) return;
      if (answer == QMessageBox::Yes) {
        aSaveExecute();
        // A cancelled or failed save stops the merge.
        if (doc_.HasUnsavedChanges()) return;
      }
    }
    SelectRows();
    const size_t count =
        static_cast<size_t>(std::count(selection_.begin(), selection_.end(), true));
    if (count == 0) return;  // nothing to merge: the template stays shown
    // For example, 5000 selected rows merge, while 5001 are refused with the message.
    if (count > kMaxLetters) {
      Tell(this, "Egyesítés",
           Text("Egyszerre legfeljebb %1 levél egyesíthető, most %2 lett kijelölve. "
                "Szűkítse a kijelölést.")
               .arg(kMaxLetters)
               .arg(count));
      return;
    }
    Merge(selection_);
  });
  UpdateActions();
}

void TfrmEditor::Merge(const std::vector<bool>& selection) {
  selection_ = selection;
  // Padded to the row count so selection_ lines up with rows_ when a caller passes a shorter
  // vector.
  selection_.resize(rows_.size(), false);
  // The template is what the editor shows; after a merge, the template kept at that merge.
  if (!doc_.ShowsLetters()) templateText_ = StoreRtf();
  MergeLetters();
  UpdateActions();
}

void TfrmEditor::MergeLetters() {
  const KavMailMergeLetters merge(fields_, templateText_);
  QTextDocument* document = rvEdit->document();
  // The whole rebuild is loading, so rvEditChange ignores it.
  LoadingScope loading(loading_);
  {
    // One edit for all letters: the widget lays the document out once, not after every letter.
    struct Done {
      TfrmEditor* self;
      QTextCursor edit;  // null until the edit begins
      ~Done() {
        // Runs even when ClearDocument or AppendAll throws. On the still-null cursor endEditBlock
        // does nothing, and painting is turned back on in every case.
        edit.endEditBlock();
        self->rvEdit->setUpdatesEnabled(true);
      }
    } done{this, QTextCursor()};
    rvEdit->setUpdatesEnabled(false);
    rvEdit->ClearDocument();
    // Created after the clear, on the emptied document.
    done.edit = QTextCursor(document);
    done.edit.beginEditBlock();
    // Its size is the letter count doc_.Merged is told below.
    letters_ = merge.AppendAll(rows_, selection_, document);
  }
  // A template kept from an earlier merge names the page it had then.
  rvEdit->FitTablesToPage();
  // The merged letters do not count as a modification of the template.
  rvEdit->SetModified(false);
  doc_.Merged(static_cast<int>(letters_.size()));
}

void TfrmEditor::aPreviewExecute() {
  RunGuarded([&] {
    // Preview and both kinds of print lay out what the control shows, template or letters, on
    // RichPage's page.
    KavRichReport report(*rvEdit->document(), RichPage());
    TfrmKavPreview preview(this);
    preview.Preview(report);
  });
}

void TfrmEditor::aPrintExecute() {
  RunGuarded([&] {
    QPrintDialog dialog(&printer_, this);
    // Cancelling prints nothing. Settings accepted here stay in printer_ for the quick print.
    if (dialog.exec() != QDialog::Accepted) return;
    KavRichReport report(*rvEdit->document(), RichPage());
    report.Print(printer_);
  });
}

void TfrmEditor::aQuickPrintExecute() {
  RunGuarded([&] {
    KavRichReport report(*rvEdit->document(), RichPage());
    // No dialog: prints on printer_ as it was last set up.
    report.Print(printer_);
  });
}

void TfrmEditor::WritePrinterPage() { docpage::WritePrinterPage(page_, printer_); }

void TfrmEditor::ReadPrinterPage() {
  docpage::ReadPrinterPage(printer_, page_);
  // Updated on every read, so the status bar names the paper page_ now holds.
  StatusPanel0->setText(docpage::PaperSizeText(page_));
}

void TfrmEditor::FitEditToPage() {
  // Fitting the tables to a new page is no edit of the user's (a confirmed page setup is one).
  LoadingScope loading(loading_);
  rvEdit->SetPageLayout(RichPage());
}

void TfrmEditor::rvActionPageSetup1Execute() {
  RunGuarded([&] {
    KavPageSetupDialog dialog(this);
    dialog.SetPage(page_);
    if (dialog.exec() != QDialog::Accepted) return;
    page_ = dialog.Page(page_);
    // A confirmed page setup is an edit, on a fresh editor too.
    doc_.Edited();
    // Then written to the printer and read back, as in showEvent.
    WritePrinterPage();
    ReadPrinterPage();
    FitEditToPage();
  });
  UpdateActions();
}

void TfrmEditor::rvEditCurTextStyleChanged(const QTextCharFormat&) {
  // While syncing_ is set, cmbFontClick and cmbFontSizeClick return at once, so following the
  // caret never applies a font.
  syncing_ = true;
  cmbFont->setCurrentText(rvEdit->CurrentFontFamily());
  cmbFontSize->setCurrentText(QString::number(rvEdit->CurrentFontSize()));
  syncing_ = false;
}

void TfrmEditor::cmbFontClick() {
  if (syncing_) return;
  RunGuarded([&] {
    const QString name = cmbFont->currentText().trimmed();
    // An unknown family, or one the control refuses, beeps and leaves the text unchanged, and
    // focus stays in the box.
    if (!kavrich::IsKnownFontFamily(name) || !rvEdit->ApplyFontFamily(name)) {
      QApplication::beep();
      return;
    }
    rvEdit->setFocus();
  });
}

void TfrmEditor::cmbFontSizeClick() {
  if (syncing_) return;
  RunGuarded([&] {
    const std::optional<double> size = kavrich::ParseFontSize(cmbFontSize->currentText());
    // Text that ParseFontSize rejects, or a size the control refuses, beeps and leaves the text
    // unchanged.
    if (!size || !rvEdit->ApplyFontSize(*size)) {
      QApplication::beep();
      return;
    }
    rvEdit->setFocus();
  });
}
