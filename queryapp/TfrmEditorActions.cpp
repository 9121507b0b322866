// The template editor's editing actions: their captions, hints and icons, the menus, tool bars
// and pop-up menu that offer them, when each applies, and the handlers that ask their dialogs
// and hand the work to the edit control.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextTable>
#include <QToolBar>
#include <initializer_list>

#include "KavErrorBox.h"
#include "KavRichEdit.h"
#include "RichStyles.h"
#include "TfrmEditor.h"
#include "TfrmEditorDialogs.h"

namespace {

// Converts the UTF-8 source literals, whose captions carry accented letters, into QString. Every
// caption, hint and menu title in this file goes through it.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The icon theme the editor's icons come from when the desktop's own lacks them (the table
// actions above all): the freedesktop names below are all in it.
constexpr char kIconTheme[] = "oxygen";

// Adds each generic data location's icons folder to the theme search path, skipping folders
// already listed. It switches to kIconTheme only when the current theme has no "insert-table"
// icon, which is used as the probe for the table icons. It must run before any ThemeIcon call,
// since those look names up in whichever theme is set at that moment.
void UseIconTheme() {
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& data :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QString icons = QDir(data).filePath(QStringLiteral("icons"));
    if (!paths.contains(icons)) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  if (!QIcon::hasThemeIcon(QStringLiteral("insert-table")))
    QIcon::setThemeName(QString::fromLatin1(kIconTheme));
}

// The first of the names the theme has; no icon (the caption shows) when it has none.
QIcon ThemeIcon(std::initializer_list<const char*> names) {
  // Names are tried in order: {"mail-merge", "merge"} gives the "merge" icon when the theme has
  // only that one. An empty list skips the loop and returns a null icon, so menus and tool bars
  // show the caption.
  for (const char* name : names) {
    const QString themed = QString::fromLatin1(name);
    if (QIcon::hasThemeIcon(themed)) return QIcon::fromTheme(themed);
  }
  return QIcon();
}

}  // namespace

// Runs one piece of work on the edit control through RunGuarded, then refreshes every action's
// enabled and checked state, because the work may change the selection, the undo stack or the
// formats at the caret. Work gets the edit control by reference and may be an lvalue, such as the
// copies kept in the action lambdas, or a temporary.
template <class Work>
void TfrmEditor::Edit(Work&& work) {
  RunGuarded([&] { work(*rvEdit); });
  UpdateActions();
}

// CreateMenus, CreateToolBars and UpdateActions use the action pointers set here, so this must run
// before them. Every action is parented to the window, so the window owns and deletes them.
void TfrmEditor::CreateActions() {
  UseIconTheme();
  // Builds an action with the first icon the theme has from the list. The hint serves as both the
  // tooltip and the status-bar text.
  const auto make = [this](const char* caption, const char* hint,
                           std::initializer_list<const char*> icons) {
    auto* action = new QAction(ThemeIcon(icons), Text(caption), this);
    action->setToolTip(Text(hint));
    action->setStatusTip(Text(hint));
    return action;
  };
  // Wires an action to a member handler that runs its own dialog or flow. It returns the action so
  // creation and wiring fit in one assignment.
  const auto run = [this](QAction* action, auto slot) {
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  // An action whose work is one call on the edit control.
  const auto edit = [this](QAction* action, auto work) {
    // work is copied into the connection, so each action keeps its own lambda. The triggered
    // argument is ignored.
    connect(action, &QAction::triggered, this, [this, work] { Edit(work); });
    return action;
  };
  using Rich = kavrich::KavRichEdit;

  // The document, merge, print and page-setup actions run their own handlers rather than going
  // through Edit.
  aNew = run(make("Új...", "Új üres dokumentum létrehozása", {"document-new"}),
             &TfrmEditor::aNewExecute);
  aOpen = run(make("Megnyitás...", "Dokumentum megnyitása", {"document-open"}),
              &TfrmEditor::aOpenExecute);
  aSave = run(make("Mentés", "Dokumentum mentése", {"document-save"}), &TfrmEditor::aSaveExecute);
  aDel = run(make("Törlés", "Dokumentum törlése", {"edit-delete"}), &TfrmEditor::aDelExecute);
  aExit = run(make("Kilépés", "Kilépés, szerkesztő bezárása", {"application-exit"}),
              &TfrmEditor::aExitExecute);
  aComplete =
      run(make("Egyesítés", "Dokumentum egyesítése az adatokkal,\ndokumentumlista létrehozása",
               {"mail-merge", "merge"}),
          &TfrmEditor::aCompleteExecute);
  aForward = run(make("Átadás",
                      "Egyesített elemek átadása\ntovábbi feldolgozásra majd\nkilépés a "
                      "szerkesztőből",
                      {"mail-forward", "go-next"}),
                 &TfrmEditor::aForwardExecute);
  aPreview = run(make("Nyomtatási kép", "Nyomtatási kép", {"document-print-preview"}),
                 &TfrmEditor::aPreviewExecute);
  aPrint = run(make("Nyomtatás...", "Nyomtatás a nyomtató kiválasztása után", {"document-print"}),
               &TfrmEditor::aPrintExecute);
  aQuickPrint = run(make("Gyorsnyomtatás", "Nyomtatás azonnal, az aktuális nyomtatóra",
                         {"document-print-direct", "document-print"}),
                    &TfrmEditor::aQuickPrintExecute);
  rvActionPageSetup1 = run(make("Oldalbeállítás...", "Oldalbeállítás: papírméret, tájolás, margók",
                                {"document-page-setup", "page-simple"}),
                           &TfrmEditor::rvActionPageSetup1Execute);

  // Each of these is a single call on the edit control, run through Edit. The six get the
  // platform's standard key sequences just below.
  aUndo = edit(make("Visszavonás", "Az utolsó művelet visszavonása", {"edit-undo"}),
               [](Rich& e) { e.undo(); });
  aRedo = edit(make("Mégis", "A visszavont művelet megismétlése", {"edit-redo"}),
               [](Rich& e) { e.redo(); });
  aCut = edit(make("Kivágás", "A kijelölés kivágása a vágólapra", {"edit-cut"}),
              [](Rich& e) { e.Cut(); });
  aCopy = edit(make("Másolás", "A kijelölés másolása a vágólapra", {"edit-copy"}),
               [](Rich& e) { e.copy(); });
  aPaste = edit(make("Beillesztés", "Beillesztés a vágólapról", {"edit-paste"}),
                [](Rich& e) { e.paste(); });
  aSelectAll =
      edit(make("Az összes kijelölése", "A teljes dokumentum kijelölése", {"edit-select-all"}),
           [](Rich& e) { e.selectAll(); });
  aUndo->setShortcut(QKeySequence::Undo);
  aRedo->setShortcut(QKeySequence::Redo);
  aCut->setShortcut(QKeySequence::Cut);
  aCopy->setShortcut(QKeySequence::Copy);
  aPaste->setShortcut(QKeySequence::Paste);
  aSelectAll->setShortcut(QKeySequence::SelectAll);
  // Narrows these shortcuts from the window-wide default to Qt::WidgetWithChildrenShortcut, so
  // they fire only while focus is inside a widget that carries the action, or one of its children.
  for (QAction* a : {aUndo, aRedo, aCut, aCopy, aPaste, aSelectAll})
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

  aInsertPicture = run(make("Kép...", "Kép beszúrása fájlból", {"insert-image"}),
                       &TfrmEditor::aInsertPictureExecute);
  aInsertPageBreak =
      edit(make("Oldaltörés beszúrása", "Oldaltörés beszúrása: a bekezdés új oldalon kezdődik",
                {"insert-page-break", "insert-horizontal-rule"}),
           [](Rich& e) { e.InsertPageBreak(); });
  // Has no icon, so only its caption shows.
  aRemovePageBreak =
      edit(make("Oldaltörés eltávolítása", "A bekezdés előtti oldaltörés eltávolítása", {}),
           [](Rich& e) { e.RemovePageBreak(); });

  // Makes a checkable character-format action. triggered delivers the new checked state, so
  // clicking an unchecked Bold calls ApplyBold(true) and clicking it again calls ApplyBold(false).
  // apply is copied into the connection, while the inner lambda may capture by reference because
  // Edit runs it at once. UpdateActions afterwards resyncs the check mark from the caret's actual
  // format.
  const auto toggle = [&](const char* caption, const char* hint, const char* icon,
                          void (Rich::*apply)(bool)) {
    QAction* action = make(caption, hint, {icon});
    action->setCheckable(true);
    connect(action, &QAction::triggered, this,
            [this, apply](bool on) { Edit([&](kavrich::KavRichEdit& e) { (e.*apply)(on); }); });
    return action;
  };
  aBold = toggle("Félkövér", "Félkövér", "format-text-bold", &Rich::ApplyBold);
  aItalic = toggle("Dőlt", "Dőlt", "format-text-italic", &Rich::ApplyItalic);
  aUnderline = toggle("Aláhúzott", "Aláhúzott", "format-text-underline", &Rich::ApplyUnderline);
  aStrike = toggle("Áthúzott", "Áthúzott", "format-text-strikethrough", &Rich::ApplyStrikeOut);
  aBold->setShortcut(QKeySequence::Bold);
  aItalic->setShortcut(QKeySequence::Italic);
  aUnderline->setShortcut(QKeySequence::Underline);

  // A QActionGroup is exclusive by default, so checking one alignment unchecks the others. Center
  // passes Qt::AlignHCenter, the same value UpdateActions compares against.
  auto* alignments = new QActionGroup(this);
  const auto align = [&](const char* caption, const char* icon, Qt::Alignment alignment) {
    QAction* action =
        edit(make(caption, caption, {icon}), [alignment](Rich& e) { e.ApplyAlignment(alignment); });
    action->setCheckable(true);
    alignments->addAction(action);
    return action;
  };
  aAlignLeft = align("Balra igazítás", "format-justify-left", Qt::AlignLeft);
  aAlignCenter = align("Középre igazítás", "format-justify-center", Qt::AlignHCenter);
  aAlignRight = align("Jobbra igazítás", "format-justify-right", Qt::AlignRight);
  aAlignJustify = align("Sorkizárás", "format-justify-fill", Qt::AlignJustify);

  aFont = run(make("Betűtípus...", "Betűtípus, méret, stílus és szín",
                   {"preferences-desktop-font", "format-text-font"}),
              &TfrmEditor::aFontExecute);
  aTextColor = run(make("Szövegszín...", "A szöveg színe", {"format-text-color"}),
                   &TfrmEditor::aTextColorExecute);
  aObjectProperties =
      run(make("Objektum tulajdonságai...", "A kép mérete, illetve a táblázat tulajdonságai",
               {"document-properties"}),
          &TfrmEditor::aObjectPropertiesExecute);
  aFillColor = run(make("Kitöltőszín...", "A bekezdés, illetve a cellák háttérszíne",
                        {"format-fill-color", "fill-color"}),
                   &TfrmEditor::aFillColorExecute);
  aBackground = run(make("Háttér...", "Az oldal háttérképe",
                         {"preferences-desktop-wallpaper", "games-config-background"}),
                    &TfrmEditor::aBackgroundExecute);
  aBackgroundColor = run(make("Háttérszín...", "Az oldal háttérszíne", {"color-picker"}),
                         &TfrmEditor::aBackgroundColorExecute);

  // Only styles marked offered get an action, whereas every paragraph style below gets one. Each
  // action keeps the style name in its data, and UpdateActions matches that name against the
  // caret's current style. The vectors keep the table order for the Style menu. Names are read as
  // Latin-1, captions as UTF-8 through make.
  auto* textStyles = new QActionGroup(this);
  for (const kavrich::TextStyle& style : kavrich::TextStyles()) {
    if (!style.offered) continue;
    const QString name = QString::fromLatin1(style.name);
    QAction* action =
        edit(make(style.caption, style.caption, {}), [name](Rich& e) { e.ApplyTextStyle(name); });
    action->setCheckable(true);
    action->setData(name);
    textStyles->addAction(action);
    aTextStyles.push_back(action);
  }
  auto* paragraphStyles = new QActionGroup(this);
  for (const kavrich::ParagraphStyle& style : kavrich::ParagraphStyles()) {
    const QString name = QString::fromLatin1(style.name);
    QAction* action = edit(make(style.caption, style.caption, {}),
                           [name](Rich& e) { e.ApplyParagraphStyle(name); });
    action->setCheckable(true);
    action->setData(name);
    paragraphStyles->addAction(action);
    aParagraphStyles.push_back(action);
  }

  aTableInsert = run(make("Táblázat beszúrása...", "Táblázat beszúrása", {"insert-table"}),
                     &TfrmEditor::aTableInsertExecute);
  aTableDelete = edit(make("Táblázat törlése", "A táblázat törlése",
                           {"edit-table-delete", "edit-table-delete-row"}),
                      [](Rich& e) { e.DeleteTable(); });
  aTableProperties =
      run(make("Táblázat tulajdonságai...", "A táblázat szélessége, cellamargója és cellatávolsága",
               {"view-form-table"}),
          &TfrmEditor::aTablePropertiesExecute);
  // Wired by hand rather than through edit because SetTableGrid needs the checked state, as with
  // the toggle actions.
  aTableGrid = make("Rácsvonalak", "A táblázat minden cellája körül vékony vonal",
                    {"view-grid", "show-grid"});
  aTableGrid->setCheckable(true);
  connect(aTableGrid, &QAction::triggered, this,
          [this](bool on) { Edit([on](kavrich::KavRichEdit& e) { e.SetTableGrid(on); }); });
  aCellBorders = run(make("Cellaszegélyek...", "A kijelölt cellák szegélyei", {"draw-rectangle"}),
                     &TfrmEditor::aCellBordersExecute);
  // The bool picks the side: InsertColumn(false) inserts to the left and true to the right.
  // Likewise InsertRow(false) inserts above and true below.
  aColumnInsertLeft =
      edit(make("Beszúrás balra", "Oszlop beszúrása balra", {"edit-table-insert-column-left"}),
           [](Rich& e) { e.InsertColumn(false); });
  aColumnInsertRight =
      edit(make("Beszúrás jobbra", "Oszlop beszúrása jobbra", {"edit-table-insert-column-right"}),
           [](Rich& e) { e.InsertColumn(true); });
  aColumnDelete =
      edit(make("Oszlopok törlése", "A kijelölt oszlopok törlése", {"edit-table-delete-column"}),
           [](Rich& e) { e.DeleteColumns(); });
  aRowInsertAbove =
      edit(make("Beszúrás fölé", "Sor beszúrása fölé", {"edit-table-insert-row-above"}),
           [](Rich& e) { e.InsertRow(false); });
  aRowInsertBelow = edit(make("Beszúrás alá", "Sor beszúrása alá",
                              {"edit-table-insert-row-below", "edit-table-insert-row-under"}),
                         [](Rich& e) { e.InsertRow(true); });
  aRowDelete = edit(make("Sorok törlése", "A kijelölt sorok törlése", {"edit-table-delete-row"}),
                    [](Rich& e) { e.DeleteRows(); });
  // Follows the same pattern as the paragraph alignments: an exclusive group of three checkable
  // actions, each passing its vertical alignment to SetCellVerticalAlignment.
  auto* cellAlignments = new QActionGroup(this);
  const auto cellAlign = [&](const char* caption, const char* hint, const char* icon,
                             QTextCharFormat::VerticalAlignment alignment) {
    QAction* action = edit(make(caption, hint, {icon}),
                           [alignment](Rich& e) { e.SetCellVerticalAlignment(alignment); });
    action->setCheckable(true);
    cellAlignments->addAction(action);
    return action;
  };
  aCellAlignTop =
      cellAlign("Fent", "A cella tartalma fent", "align-vertical-top", QTextCharFormat::AlignTop);
  aCellAlignMiddle = cellAlign("Középen", "A cella tartalma középen", "align-vertical-center",
                               QTextCharFormat::AlignMiddle);
  aCellAlignBottom = cellAlign("Lent", "A cella tartalma lent", "align-vertical-bottom",
                               QTextCharFormat::AlignBottom);
  // The selection actions have no icon. They appear only under the Table menu's selection submenu,
  // which the pop-up menu also shows.
  aSelectTable =
      edit(make("Táblázat", "A táblázat kijelölése", {}), [](Rich& e) { e.SelectTable(); });
  aSelectCell = edit(make("Cella", "A cella kijelölése", {}), [](Rich& e) { e.SelectCell(); });
  aSelectColumns =
      edit(make("Oszlopok", "Az oszlopok kijelölése", {}), [](Rich& e) { e.SelectColumns(); });
  aSelectRows = edit(make("Sorok", "A sorok kijelölése", {}), [](Rich& e) { e.SelectRows(); });
  aMergeCells =
      edit(make("Cellák egyesítése", "A kijelölt cellák egyesítése", {"edit-table-cell-merge"}),
           [](Rich& e) { e.MergeCells(); });
  aSplitCells =
      edit(make("Cellák felosztása", "Az egyesített cella felosztása", {"edit-table-cell-split"}),
           [](Rich& e) { e.SplitCell(); });
}

// Requires CreateActions to have run. The same QAction objects appear in several menus and tool
// bars, so enabling or checking one changes every place it is shown.
void TfrmEditor::CreateMenus() {
  QMenu* file = menuBar()->addMenu(Text("&Fájl"));
  for (QAction* a : {aNew, aOpen, aSave, aDel}) file->addAction(a);
  file->addSeparator();
  for (QAction* a : {rvActionPageSetup1, aPreview, aPrint, aQuickPrint}) file->addAction(a);
  file->addSeparator();
  file->addAction(aExit);

  QMenu* editing = menuBar()->addMenu(Text("&Szerkesztés"));
  editing->addAction(aUndo);
  editing->addAction(aRedo);
  editing->addSeparator();
  for (QAction* a : {aCut, aCopy, aPaste}) editing->addAction(a);
  editing->addSeparator();
  editing->addAction(aSelectAll);

  QMenu* insert = menuBar()->addMenu(Text("&Beszúrás"));
  insert->addAction(aInsertPicture);
  insert->addSeparator();
  insert->addAction(aInsertPageBreak);
  insert->addAction(aRemovePageBreak);

  QMenu* formatting = menuBar()->addMenu(Text("F&ormázás"));
  QMenu* alignment = formatting->addMenu(Text("Igazítás"));
  for (QAction* a : {aAlignLeft, aAlignCenter, aAlignRight, aAlignJustify}) alignment->addAction(a);
  QMenu* style = formatting->addMenu(Text("Betűstílus"));
  for (QAction* a : {aBold, aItalic, aUnderline, aStrike}) style->addAction(a);
  formatting->addSeparator();
  for (QAction* a : {aFont, aTextColor}) formatting->addAction(a);
  formatting->addSeparator();
  for (QAction* a : {aObjectProperties, aFillColor}) formatting->addAction(a);
  formatting->addSeparator();
  for (QAction* a : {aBackground, aBackgroundColor}) formatting->addAction(a);
  formatting->addSeparator();
  // Text styles come first, then a separator, then paragraph styles, each in the order of its
  // style table.
  QMenu* styles = formatting->addMenu(Text("Stílus"));
  for (QAction* a : aTextStyles) styles->addAction(a);
  styles->addSeparator();
  for (QAction* a : aParagraphStyles) styles->addAction(a);

  QMenu* table = menuBar()->addMenu(Text("&Táblázat"));
  for (QAction* a : {aTableInsert, aTableDelete, aTableProperties}) table->addAction(a);
  table->addSeparator();
  QMenu* borders = table->addMenu(Text("Határvonalak"));
  borders->addAction(aTableGrid);
  borders->addAction(aCellBorders);
  QMenu* columns = table->addMenu(Text("Oszlopok"));
  for (QAction* a : {aColumnInsertLeft, aColumnInsertRight, aColumnDelete}) columns->addAction(a);
  QMenu* rows = table->addMenu(Text("Sorok"));
  for (QAction* a : {aRowInsertAbove, aRowInsertBelow, aRowDelete}) rows->addAction(a);
  QMenu* cellAlignment = table->addMenu(Text("Igazítás"));
  for (QAction* a : {aCellAlignTop, aCellAlignMiddle, aCellAlignBottom})
    cellAlignment->addAction(a);
  QMenu* select = table->addMenu(Text("Kijelölés"));
  for (QAction* a : {aSelectTable, aSelectCell, aSelectColumns, aSelectRows}) select->addAction(a);
  table->addSeparator();
  table->addAction(aMergeCells);
  table->addAction(aSplitCells);

  // The pop-up menu of the text: the editing commands, then what applies to the caret's object.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->addAction(aUndo);
  PopupMenu1->addAction(aRedo);
  PopupMenu1->addSeparator();
  for (QAction* a : {aCut, aCopy, aPaste}) PopupMenu1->addAction(a);
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(aSelectAll);
  PopupMenu1->addSeparator();
  for (QAction* a : {aFont, aTextColor, aObjectProperties}) PopupMenu1->addAction(a);
  // The Table menu object itself becomes a submenu here, so the pop-up and the menu bar share one
  // menu and all its submenus.
  PopupMenu1->addMenu(table);
}

// cbFields, cmbFont and cmbFontSize are added by pointer, so they, like the actions, must exist
// before this runs. ToolBar1 holds the document, character-format and merge actions plus the field
// combo box.
void TfrmEditor::CreateToolBars() {
  ToolBar1 = addToolBar(Text("Dokumentum és betűk"));
  for (QAction* a : {aNew, aOpen, aSave, aDel}) ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  for (QAction* a : {aBold, aItalic, aUnderline, aStrike}) ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  for (QAction* a : {aAlignLeft, aAlignCenter, aAlignRight, aAlignJustify}) ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  for (QAction* a : {aFont, aTextColor}) ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  for (QAction* a : {aComplete, aForward}) ToolBar1->addAction(a);
  ToolBar1->addWidget(cbFields);
  // The break starts a new tool bar row, so ToolBar2 and ToolBar3 sit side by side below ToolBar1.
  addToolBarBreak();
  ToolBar2 = addToolBar(Text("Beszúrás, nyomtatás és táblázat"));
  ToolBar2->addAction(aInsertPicture);
  ToolBar2->addSeparator();
  for (QAction* a : {aPreview, rvActionPageSetup1, aQuickPrint}) ToolBar2->addAction(a);
  ToolBar2->addSeparator();
  for (QAction* a : {aTableInsert, aTableProperties, aTableGrid}) ToolBar2->addAction(a);
  for (QAction* a : {aRowInsertAbove, aRowInsertBelow, aRowDelete, aColumnInsertLeft,
                     aColumnInsertRight, aColumnDelete, aMergeCells, aSplitCells})
    ToolBar2->addAction(a);
  ToolBar3 = addToolBar(Text("Háttér és betűtípus"));
  for (QAction* a : {aBackground, aBackgroundColor}) ToolBar3->addAction(a);
  ToolBar3->addSeparator();
  ToolBar3->addWidget(cmbFont);
  ToolBar3->addWidget(cmbFontSize);
}

// at is a point in the edit control's viewport, mapped to screen coordinates for the pop-up.
// UpdateActions runs first so the enabled items reflect the caret's current object rather than the
// last refresh.
void TfrmEditor::ShowPopupMenu(const QPoint& at) {
  UpdateActions();
  PopupMenu1->popup(rvEdit->viewport()->mapToGlobal(at));
}

// Recomputes every action's enabled and checked state from doc_, rows_ and the caret and selection
// of the edit control. Edit calls it after each edit, and ShowPopupMenu calls it before opening
// the pop-up.
void TfrmEditor::UpdateActions() {
  if (loading_) return;  // brought up to date once the content is in place
  aSave->setEnabled(doc_.CanSave());
  aDel->setEnabled(doc_.CanDelete());
  // Whether merging is offered is decided by doc_, given whether any data rows are present.
  aComplete->setEnabled(doc_.CanMerge(!rows_.empty()));
  aForward->setEnabled(doc_.CanForward());

  const QTextCursor cursor = rvEdit->textCursor();
  const QTextCharFormat chars = rvEdit->currentCharFormat();
  aUndo->setEnabled(rvEdit->document()->isUndoAvailable());
  aRedo->setEnabled(rvEdit->document()->isRedoAvailable());
  // Cut and Copy need a selection. Select All is disabled only for an empty document.
  aCut->setEnabled(cursor.hasSelection());
  aCopy->setEnabled(cursor.hasSelection());
  aPaste->setEnabled(rvEdit->canPaste());
  aSelectAll->setEnabled(!rvEdit->document()->isEmpty());
  aInsertPageBreak->setEnabled(rvEdit->CanInsertPageBreak());
  aRemovePageBreak->setEnabled(rvEdit->HasPageBreak());

  // Any weight from DemiBold upward counts as bold, so a semibold run shows Bold pressed;
  // aFontExecute uses the same threshold.
  aBold->setChecked(chars.fontWeight() >= QFont::DemiBold);
  aItalic->setChecked(chars.fontItalic());
  aUnderline->setChecked(chars.fontUnderline());
  aStrike->setChecked(chars.fontStrikeOut());
  // Only the horizontal bits are compared. Left is checked whenever none of the other three
  // matches, so an alignment of 0 or AlignLeading still shows Left.
  const Qt::Alignment alignment = rvEdit->alignment() & Qt::AlignHorizontal_Mask;
  aAlignCenter->setChecked(alignment == Qt::AlignHCenter);
  aAlignRight->setChecked(alignment == Qt::AlignRight);
  aAlignJustify->setChecked(alignment == Qt::AlignJustify);
  aAlignLeft->setChecked(!aAlignCenter->isChecked() && !aAlignRight->isChecked() &&
                         !aAlignJustify->isChecked());
  // A style action is checked only when its stored name equals the caret's style name, so an
  // unknown name leaves them all unchecked.
  const QString textStyle = rvEdit->CurrentTextStyle();
  for (QAction* a : aTextStyles) a->setChecked(a->data().toString() == textStyle);
  const QString paragraphStyle = rvEdit->CurrentParagraphStyle();
  for (QAction* a : aParagraphStyles) a->setChecked(a->data().toString() == paragraphStyle);

  // Object Properties applies to a table or to a picture at the caret. Every table action in the
  // list is enabled only inside a table.
  const bool inTable = rvEdit->CurrentTable() != nullptr;
  aObjectProperties->setEnabled(inTable || !rvEdit->PictureAtCaret().isNull());
  for (QAction* a : {aTableDelete, aTableProperties, aTableGrid, aCellBorders, aColumnInsertLeft,
                     aColumnInsertRight, aColumnDelete, aRowInsertAbove, aRowInsertBelow,
                     aRowDelete, aCellAlignTop, aCellAlignMiddle, aCellAlignBottom, aSelectTable,
                     aSelectCell, aSelectColumns, aSelectRows})
    a->setEnabled(inTable);
  aTableGrid->setChecked(rvEdit->HasTableGrid());
  // Outside a table all three vertical-alignment actions are unchecked, whatever
  // CellVerticalAlignment returns there.
  const auto vertical = rvEdit->CellVerticalAlignment();
  aCellAlignTop->setChecked(inTable && vertical == QTextCharFormat::AlignTop);
  aCellAlignMiddle->setChecked(inTable && vertical == QTextCharFormat::AlignMiddle);
  aCellAlignBottom->setChecked(inTable && vertical == QTextCharFormat::AlignBottom);
  aMergeCells->setEnabled(rvEdit->CanMergeCells());
  aSplitCells->setEnabled(rvEdit->CanSplitCell());
}

// Runs the file dialog and the insertion together under RunGuarded, then refreshes the actions as
// Edit does. AskPictureFile already warns about, and returns false for, files it cannot open,
// cannot decode or finds too large. The warning here therefore covers only InsertImage refusing
// the bytes.
void TfrmEditor::aInsertPictureExecute() {
  QByteArray encoded;
  RunGuarded([&] {
    if (!editordialogs::AskPictureFile(this, Text("Kép beszúrása"), encoded)) return;
    if (!rvEdit->InsertImage(encoded)) {
      QMessageBox box(QMessageBox::Warning, Text("Kép beszúrása"),
                      Text("A kép nem illeszthető be: nem olvasható, vagy túl nagy."),
                      QMessageBox::Ok, this);
      box.exec();
    }
  });
  UpdateActions();
}

// Seeds the font dialog from the caret: family, point size, and the weight, italic, underline and
// strike flags. Text with no explicit foreground brush starts as black. On cancel nothing is
// applied; on OK, ApplyFont gets both the font and the colour.
void TfrmEditor::aFontExecute() {
  Edit([&](kavrich::KavRichEdit& e) {
    QFont font(e.CurrentFontFamily());
    font.setPointSizeF(e.CurrentFontSize());
    const QTextCharFormat chars = e.currentCharFormat();
    font.setBold(chars.fontWeight() >= QFont::DemiBold);
    font.setItalic(chars.fontItalic());
    font.setUnderline(chars.fontUnderline());
    font.setStrikeOut(chars.fontStrikeOut());
    QColor color = chars.hasProperty(QTextFormat::ForegroundBrush) ? chars.foreground().color()
                                                                   : QColor(Qt::black);
    if (editordialogs::AskFont(this, font, color)) e.ApplyFont(font, color);
  });
}

// Uses the same black default as aFontExecute. The colour dialog offers no "no colour" choice
// here.
void TfrmEditor::aTextColorExecute() {
  Edit([&](kavrich::KavRichEdit& e) {
    const QTextCharFormat chars = e.currentCharFormat();
    const QColor now = chars.hasProperty(QTextFormat::ForegroundBrush) ? chars.foreground().color()
                                                                       : QColor(Qt::black);
    const auto choice = editordialogs::AskColor(this, Text("Szövegszín"), now, false);
    if (choice.chosen) e.ApplyTextColor(choice.color);
  });
}

// A picture at the caret takes precedence. Otherwise this falls through to table properties, which
// does nothing outside a table. The picture size passes through the dialog in pixels and is shown
// in millimetres.
void TfrmEditor::aObjectPropertiesExecute() {
  if (rvEdit->PictureAtCaret().isNull()) {
    aTablePropertiesExecute();
    return;
  }
  Edit([&](kavrich::KavRichEdit& e) {
    TfrmPictureProps dialog(this);
    dialog.SetPictureSize(e.PictureSize());
    if (dialog.exec() == QDialog::Accepted) e.SetPictureSize(dialog.PictureSize());
  });
}

// offerNone is true here, so the user may pick "no colour". Then choice.chosen is set but AskColor
// does not assign choice.color, and that value is what ApplyFillColor receives.
void TfrmEditor::aFillColorExecute() {
  Edit([&](kavrich::KavRichEdit& e) {
    const auto choice = editordialogs::AskColor(this, Text("Kitöltőszín"), e.FillColor(), true);
    if (choice.chosen) e.ApplyFillColor(choice.color);
  });
}

// Removal wins over a chosen file. Accepting with neither leaves the page image as it was, because
// SetPicture only displays the current image.
void TfrmEditor::aBackgroundExecute() {
  Edit([&](kavrich::KavRichEdit& e) {
    TfrmPageBackground dialog(this);
    dialog.SetPicture(e.PageImage());
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.Removed()) {
      e.ClearPageImage();
    } else if (!dialog.Chosen().isEmpty()) {
      e.SetPageImage(dialog.Chosen());
    }
  });
}

void TfrmEditor::aBackgroundColorExecute() {
  Edit([&](kavrich::KavRichEdit& e) {
    const auto choice = editordialogs::AskColor(this, Text("Háttérszín"), e.PageColor(), true);
    if (choice.chosen) e.SetPageColor(choice.color);
  });
}

// The dialog limits the values to 1–1000 rows and 1–63 columns, with 2×2 preselected.
void TfrmEditor::aTableInsertExecute() {
  Edit([&](kavrich::KavRichEdit& e) {
    TfrmTableInsert dialog(this);
    if (dialog.exec() == QDialog::Accepted)
      e.InsertTable(dialog.seRows->value(), dialog.seColumns->value());
  });
}

// The early return matters because aObjectPropertiesExecute calls this whenever no picture is at
// the caret, even outside tables.
void TfrmEditor::aTablePropertiesExecute() {
  Edit([&](kavrich::KavRichEdit& e) {
    if (!e.CurrentTable()) return;
    TfrmTableProps dialog(this);
    dialog.SetProperties(e.GetTableProperties());
    if (dialog.exec() == QDialog::Accepted) e.SetTableProperties(dialog.Properties());
  });
}

// Sides returns a bitmask of the ticked sides, and Width is already converted to pixels.
void TfrmEditor::aCellBordersExecute() {
  Edit([&](kavrich::KavRichEdit& e) {
    if (!e.CurrentTable()) return;
    TfrmCellBorders dialog(this);
    if (dialog.exec() == QDialog::Accepted) e.SetCellBorders(dialog.Sides(), dialog.Width());
  });
}
