// The template editor: edits the rich-text letter templates stored in "appright", keeps each
// one's page (paper, orientation, margins), and merges a template with data rows into letters,
// one per row, each after the first on a new page, which it previews and prints as a paginated
// copy. The green-card panel creates it, calls the setters, shows it modally and frees it.
// DocTemplateStore holds the database side, KavMailMerge the merge, DocPageLayout the page; the
// slots hand over to them. GUI thread only.
//
// The document state (none, new, stored; modified; letters shown; merge mode) is EditorDocState's;
// the window reports what happened to it and asks it what is allowed. The editing actions of the
// menus, tool bars and pop-up menu hand their work to KavRichEdit; their dialogs are in
// TfrmEditorDialogs.
#pragma once
#include <QMainWindow>
#include <QPrinter>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DocTemplateStore.h"
#include "EditorDocState.h"
#include "RichPage.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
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
  using DocState = EditorDocState::Kind;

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
  void SetMergeMode(bool merge) { doc_.SetMergeMode(merge); }

  // Shows the editor modally, as the panel does; returns when it is closed.
  int ShowModal();

  // Opens the stored template `id` (what "Megnyitás" does once one is chosen): its page, then
  // its text. False, the editor unchanged, when there is no such template. Library errors pass
  // through.
  bool OpenTemplate(int32_t id);
  // Merges the template (what the editor shows, or the one kept at the last merge while letters
  // are shown) with the rows marked in `selection` into letters in the edit control.
  void Merge(const std::vector<bool>& selection);

  DocState State() const { return doc_.State(); }
  bool IsModified() const { return doc_.IsModified(); }
  bool ShowsLetters() const { return doc_.ShowsLetters(); }
  const EditorDocState& Document() const { return doc_; }
  int32_t TemplateId() const { return templateId_; }
  const std::string& TemplateText() const { return templateText_; }
  const std::vector<std::string>& Letters() const { return letters_; }
  const DocPageFields& PageFields() const { return page_; }
  // The page as the rich-text layer takes it.
  kavrich::PageLayout RichPage() const;
  // The printer the page settings go to and the print actions print on.
  QPrinter& Printer() { return printer_; }

  kavrich::KavRichEdit* rvEdit;
  QScrollArea* Desk;  // the grey desk the page lies on, centred; it scrolls a wider page
  QMenu* PopupMenu1;  // the pop-up menu of the text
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
  QAction* aPreview;
  QAction* aPrint;       // with the printer dialog
  QAction* aQuickPrint;  // at once, on the current printer
  QAction* rvActionPageSetup1;
  // "Szerkesztés" (and the pop-up menu)
  QAction* aUndo;
  QAction* aRedo;
  QAction* aCut;
  QAction* aCopy;
  QAction* aPaste;
  QAction* aSelectAll;
  // "Beszúrás"
  QAction* aInsertPicture;
  QAction* aInsertPageBreak;
  QAction* aRemovePageBreak;
  // "Formázás"
  QAction* aAlignLeft;
  QAction* aAlignCenter;
  QAction* aAlignRight;
  QAction* aAlignJustify;
  QAction* aBold;
  QAction* aItalic;
  QAction* aUnderline;
  QAction* aStrike;
  QAction* aFont;
  QAction* aTextColor;
  QAction* aObjectProperties;
  QAction* aFillColor;
  QAction* aBackground;
  QAction* aBackgroundColor;
  std::vector<QAction*> aTextStyles;       // the style sheet's text styles, by name in data()
  std::vector<QAction*> aParagraphStyles;  // and its paragraph styles
  // "Táblázat"
  QAction* aTableInsert;
  QAction* aTableDelete;
  QAction* aTableProperties;
  QAction* aTableGrid;
  QAction* aCellBorders;
  QAction* aColumnInsertLeft;
  QAction* aColumnInsertRight;
  QAction* aColumnDelete;
  QAction* aRowInsertAbove;
  QAction* aRowInsertBelow;
  QAction* aRowDelete;
  QAction* aCellAlignTop;
  QAction* aCellAlignMiddle;
  QAction* aCellAlignBottom;
  QAction* aSelectTable;
  QAction* aSelectCell;
  QAction* aSelectColumns;
  QAction* aSelectRows;
  QAction* aMergeCells;
  QAction* aSplitCells;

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
  void aQuickPrintExecute();
  void rvActionPageSetup1Execute();
  void aInsertPictureExecute();
  void aFontExecute();
  void aTextColorExecute();
  void aObjectPropertiesExecute();
  void aFillColorExecute();
  void aBackgroundExecute();
  void aBackgroundColorExecute();
  void aTableInsertExecute();
  void aTablePropertiesExecute();
  void aCellBordersExecute();
  void cbFieldsChange(int index);
  void cmbFontClick();
  void cmbFontSizeClick();
  // The actions' enabled states.
  void UpdateActions();

 protected:
  void showEvent(QShowEvent* event) override;    // FormShow
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery

 private:
  // The actions, menus, tool bars and pop-up menu (TfrmEditorActions.cpp).
  void CreateActions();
  void CreateMenus();
  void CreateToolBars();
  // Runs an editing action's work on the edit control, guarded, then brings the actions up to
  // date.
  template <class Work>
  void Edit(Work&& work);
  void ShowPopupMenu(const QPoint& at);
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
  EditorDocState doc_;
  bool loading_ = false;  // the edit control's content is being replaced, not edited (LoadingScope)
  bool syncing_ = false;  // the font boxes follow the caret
};

// The template editor the green-card panel opened; null when there is none.
extern TfrmEditor* frmEditor;
