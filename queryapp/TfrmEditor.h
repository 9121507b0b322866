// The template editor: edits the rich-text letter templates stored in "appright", keeps each
// one's page (paper, orientation, margins), and merges a template with data rows into letters,
// one per row, each after the first on a new page, which it previews and prints as a paginated
// copy. The green-card panel creates it, calls the setters, shows it modally and frees it.
// DocTemplateStore holds the database side, KavMailMerge the merge, DocPageLayout the page; the
// slots hand over to them. GUI thread only.
//
// States: the document is none (new editor), new (not stored yet) or stored (it is the template
// of an id). While merged letters are shown they are no template: saving and deleting are off,
// edits to them are no template edits, and closing asks nothing for them.
#pragma once
#include <QMainWindow>
#include <QPrinter>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DocTemplateStore.h"
#include "RichPage.h"

class QAction;
class QComboBox;
class QLabel;
class QStatusBar;
class QTextCharFormat;
class QTextDocument;
class QToolBar;

namespace kavrich {
class KavRichEdit;
}

class TfrmEditor : public QMainWindow {
  Q_OBJECT

 public:
  enum class DocState { kNone = 0, kNew = 1, kStored = 2 };

  // The most letters one merge lays out; more are refused with a message naming the limit.
  static constexpr size_t kMaxLetters = 5000;

  explicit TfrmEditor(QWidget* owner = nullptr);
  ~TfrmEditor() override;

  // Binds the editor to its own copy of the "appright" description; clears the merged letters
  // and the merge mode. Library errors are shown in the standard error box; the editor then
  // works without a store (opening and saving say so).
  void SetDatabase(const DbDescription& description);
  // The merge field names; fills the field box with them in order.
  void SetFields(const std::vector<std::string>& names);
  // The data rows, values in field order (cp1250).
  void SetData(const std::vector<std::vector<std::string>>& rows);
  // The names of the columns the row picker shows.
  void SetPickerColumns(const std::set<std::string>& names);
  // In merge mode the editor opens the template chooser as soon as it is shown.
  void SetMergeMode(bool merge) { mergeMode_ = merge; }

  // Shows the editor modally, as the panel does; returns when it is closed.
  int ShowModal();

  // Opens the stored template `id` (what "Megnyitás" does once one is chosen): its page, then
  // its text. False, the editor unchanged, when there is no such template. Library errors pass
  // through.
  bool OpenTemplate(int32_t id);
  // Merges the template (what the editor shows, or the one kept at the last merge while letters
  // are shown) with the rows marked in `selection` into letters in the edit control.
  void Merge(const std::vector<bool>& selection);

  DocState State() const { return state_; }
  bool IsModified() const { return modified_; }
  bool ShowsLetters() const { return showsLetters_; }
  int32_t TemplateId() const { return templateId_; }
  const std::string& TemplateText() const { return templateText_; }
  const std::vector<std::string>& Letters() const { return letters_; }
  const DocPageFields& PageFields() const { return page_; }
  // The page as the rich-text layer takes it.
  kavrich::PageLayout RichPage() const;
  // The printer the page settings go to and the print actions print on.
  QPrinter& Printer() { return printer_; }

  kavrich::KavRichEdit* rvEdit;
  QComboBox* cbFields;
  QComboBox* cmbFont;
  QComboBox* cmbFontSize;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel0;  // the paper size
  QToolBar* ToolBar1;
  QToolBar* ToolBar2;
  QToolBar* ToolBar3;
  QAction* aNew;
  QAction* aOpen;
  QAction* aSave;
  QAction* aDel;
  QAction* aExit;
  QAction* aComplete;
  QAction* aForward;
  QAction* aBold;
  QAction* aItalic;
  QAction* aUnderline;
  QAction* aStrike;
  QAction* aAlignLeft;
  QAction* aAlignCenter;
  QAction* aAlignRight;
  QAction* aAlignJustify;
  QAction* aPreview;
  QAction* aPrint;
  QAction* rvActionPageSetup1;

 public slots:
  void aNewExecute();
  void aOpenExecute();
  void aSaveExecute();
  void aDelExecute();
  void aExitExecute();
  void aCompleteExecute();
  void aForwardExecute();
  void aPreviewExecute();
  void aPrintExecute();
  void rvActionPageSetup1Execute();
  void cbFieldsChange(int index);
  void cmbFontClick();
  void cmbFontSizeClick();
  // The actions' enabled states.
  void UpdateActions();

 protected:
  void showEvent(QShowEvent* event) override;    // FormShow
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery

 private:
  void rvEditChange();
  void rvEditCurTextStyleChanged(const QTextCharFormat& format);
  // Asks "Mentsük a változásokat?" while the template is modified: Yes saves, No drops the
  // changes, Cancel keeps them. True when the command may go on (nothing unsaved is left).
  bool SaveQuestion(const char* caption);
  // Stores a new template after the name dialog; true when stored.
  bool SaveNew();
  // Stores the open template again after the name dialog; true when stored.
  bool SaveExisting();
  // Runs a store write; a library error is shown, and false returned.
  template <class Write>
  bool StoreWrite(Write&& write);
  // The edit control's content as RTF.
  std::string StoreRtf() const;
  // Loads RTF into the cleared edit control: a template, no longer modified.
  void LoadRtf(const std::string& rtf);
  // Asks whether to filter the rows and fills the row selection.
  void SelectRows();
  // Merges the template text with the selected rows into the edit control.
  void MergeLetters();
  void WritePrinterPage();
  void ReadPrinterPage();
  void FitEditToPage();
  bool RequireStore();

  std::unique_ptr<DocTemplateStore> store_;
  std::vector<std::string> fields_;
  std::vector<std::vector<std::string>> rows_;
  std::set<std::string> pickerColumns_;
  std::vector<bool> selection_;
  std::vector<std::string> letters_;
  std::string templateText_;
  int32_t templateId_ = -1;
  DocPageFields page_;
  QPrinter printer_;
  DocState state_ = DocState::kNone;
  bool modified_ = false;
  bool mergeMode_ = false;
  bool showsLetters_ = false;
  bool loading_ = false;  // the edit control's content is being replaced, not edited
  bool syncing_ = false;  // the font boxes follow the caret
};

// The template editor the green-card panel opened; null when there is none.
extern TfrmEditor* frmEditor;
