// Dates typed into both panels' date fields as a clerk types them: with the keyboard, into the
// field that has the focus, in every state the field can be in when the typing begins, with and
// without the closing dot; then an action pressed at once with the mouse (its button takes no
// focus, so the field never loses it). The action uses the typed date, or a date that names no
// day shows one box, the field keeps its date and nothing runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Cp1250.h"
#include "KavDatePicker.h"
#include "KavToolBar.h"
#include "KeyboardScript.h"
#include "ModalDriver.h"
#include "QtApp.h"
#include "QtText.h"
#include "TerravApp.h"
#include "TerravDb.h"
#include "TerravFixture.h"
#include "TfraElso.h"
#include "TfraMasodik.h"
#include "TfrmDocSelector.h"
#include "TfrmEditor.h"
#include "TfrmElsoPrint.h"
#include "TfrmKavPreview.h"
#include "TfrmMain.h"
#include "TfrmMasodikPrint.h"
#include "TqlLoginDialog.h"

namespace {

using kavreport::testing::U;
using terravtest::KeyboardScript;
using terravtest::KeyReport;
using terravtest::kModeA;
using terravtest::ModalDriver;

constexpr char kFormat[] = "yyyy.MM.dd.";

// How the field came to have the focus, and so what is selected when the typing begins.
enum class Start { kWholeText, kYearSection, kDaySection, kAfterTab, kAfterClick };

// A date field of a panel, and the other date field of the same panel.
struct PanelField {
  const char* name;
  QWidget* panel;
  KavDatePicker* field;
  KavDatePicker* other;
};

// The field after a typing or a paste: the date expected (null: refused, the date before kept),
// shown in the fixed format, and the one refusal box, quoting the text, exactly when refused.
void ExpectOutcome(const KavDatePicker& field, QDate expected, QDate before, const char* quoted,
                   const ModalDriver& driver, const QString& refusal, const std::string& label) {
  const QDate shown = expected.isValid() ? expected : before;
  EXPECT_EQ(field.date(), shown) << label;
  EXPECT_EQ(field.text().toStdString(), shown.toString(kFormat).toStdString()) << label;
  EXPECT_TRUE(driver.AllHandled()) << label << ": no refusal shown";
  for (const auto& seen : driver.SeenWindows()) EXPECT_FALSE(seen.unexpected) << label;
  if (!expected.isValid()) {
    EXPECT_TRUE(refusal.startsWith(U("A beírt dátum nem érvényes: ") + U(quoted) + u'\n'))
        << label << ": " << refusal.toStdString();
  }
}

// One field of each panel: the register's begin and the green cards' end.
std::array<PanelField, 2> FieldsOf(TfraElso& elso, TfraMasodik& masodik) {
  return {{{"register begin", &elso, elso.dtmBegin, elso.dtmEnd},
           {"green-card end", &masodik, masodik.dtmEnd, masodik.dtmBegin}}};
}

const char* Name(Start start) {
  switch (start) {
    case Start::kWholeText: return "whole text (Ctrl+A)";
    case Start::kYearSection: return "year section";
    case Start::kDaySection: return "day section";
    case Start::kAfterTab: return "after Tab";
    case Start::kAfterClick: return "after a click";
  }
  return "";
}

constexpr Start kStarts[] = {Start::kWholeText, Start::kYearSection, Start::kDaySection,
                             Start::kAfterTab, Start::kAfterClick};

QLineEdit* EditOf(KavDatePicker* field) { return field->findChild<QLineEdit*>(); }

// The middle of the character at `index` of the field's text.
QPoint CharAt(KavDatePicker* field, int index) {
  QLineEdit* edit = EditOf(field);
  const QFontMetrics metrics(edit->font());
  const QString text = edit->text();
  const int x = 2 + edit->textMargins().left() + metrics.horizontalAdvance(text.left(index)) +
                metrics.horizontalAdvance(text.mid(index, 1)) / 2;
  return QPoint(x, edit->height() / 2);
}

// The widget a Tab leaves for `field`.
QWidget* BeforeInTabOrder(QWidget* field) {
  for (QWidget* w = field->previousInFocusChain(); w != field; w = w->previousInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
        !field->isAncestorOf(w))
      return w;
  }
  return nullptr;
}

// Gives the field the focus as a user does, leaving what `start` names selected.
void Focus(KavDatePicker* field, Start start) {
  QLineEdit* edit = EditOf(field);
  switch (start) {
    case Start::kWholeText:
      QTest::mouseClick(edit, Qt::LeftButton, {}, CharAt(field, 2));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      break;
    case Start::kYearSection: QTest::mouseDClick(edit, Qt::LeftButton, {}, CharAt(field, 2)); break;
    case Start::kDaySection: QTest::mouseDClick(edit, Qt::LeftButton, {}, CharAt(field, 8)); break;
    case Start::kAfterTab: {
      QWidget* before = BeforeInTabOrder(field);
      ASSERT_NE(before, nullptr);
      before->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      break;
    }
    case Start::kAfterClick:
      QTest::mouseClick(edit, Qt::LeftButton, {}, CharAt(field, 5));  // into the month
      break;
  }
  ASSERT_TRUE(field->hasFocus()) << Name(start);
  const QString selected = edit->selectedText();
  const QString text = edit->text();
  switch (start) {
    case Start::kWholeText: ASSERT_EQ(selected, text); break;
    case Start::kYearSection:
    case Start::kAfterTab: ASSERT_EQ(selected, text.left(4)) << Name(start); break;
    case Start::kDaySection: ASSERT_EQ(selected, text.mid(8, 2)); break;
    case Start::kAfterClick: ASSERT_TRUE(selected.isEmpty()); break;
  }
}

// Types `keys` into whatever has the focus, as a keyboard with the Hungarian layout sends them
// (Shift pressed as a key of its own before "/" and a capital); a box that took the focus away
// half-way fails the test instead of typing into nothing.
void TypeKeys(const char* keys, KeyReport report) { KeyboardScript(report).Type(keys); }

// Both ways a window system reports modifier keys, spread over the starts so that every case
// meets each.
KeyReport ReportFor(Start start) {
  return static_cast<int>(start) % 2 == 0 ? KeyReport::kX11 : KeyReport::kOther;
}

bool EndsWithSeparator(const char* keys) {
  const QString text = QString::fromLatin1(keys);
  return text.endsWith(u'.') || text.endsWith(u'/');
}

// Closes a modal window the handler got, whatever its checks found, so a fault never hangs the
// test in the window's loop.
struct Dismiss {
  QWidget* window;
  ~Dismiss() {
    if (!window || !window->isVisible()) return;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
      dialog->reject();
    } else {
      window->close();
    }
  }
};

// One typing: the keys, and the day they name (null: refused).
struct Typing {
  const char* keys;
  QDate day;
};

// What a case pressed and saw.
struct Outcome {
  QString refusal;  // the text of the refusal box; empty when none was shown
  bool ran = false;
};

// Certificates of one usage mode issued (and expiring) on four days of March and April 2090.
// The interval before every case is 2090.03.01 - 2090.04.30, which holds all four; a date typed
// into either field narrows it to three.
class DateTypingFlow : public terravtest::TerravFixture {
 protected:
  static constexpr int kAllRows = 4;

  void SetUp() override {
    TerravFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        OpenPanel({.certificates = {{900001, 20900301, kModeA, "DTF-900001"},
                                    {900002, 20900306, kModeA, "DTF-900002"},
                                    {900003, 20900320, kModeA, "DTF-900003"},
                                    {900004, 20900410, kModeA, "DTF-900004"}}}));
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
  }

  static QDate Begin() { return QDate(2090, 3, 1); }
  static QDate End() { return QDate(2090, 4, 30); }

  // Types `keys` into the focused field, then presses `button`; `ran` tells afterwards whether
  // the action did its work. The refusal box, when one comes, is answered with OK.
  Outcome TypeAndPress(KavDatePicker* field, Start start, const Typing& typing,
                       QAbstractButton* button, const std::function<bool()>& ran) {
    Outcome outcome;
    const size_t seenBefore = driver_.SeenWindows().size();
    // The window system gives the focus back to the main window when a box or a preview closes.
    main_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main_.get()));
    Focus(field, start);
    if (::testing::Test::HasFatalFailure()) return outcome;
    TypeKeys(typing.keys, ReportFor(start));
    if (::testing::Test::HasFatalFailure()) return outcome;
    EXPECT_TRUE(field->hasFocus());
    if (typing.day.isValid() && EndsWithSeparator(typing.keys)) {
      EXPECT_EQ(field->date(), typing.day);  // a whole date is taken at its closing separator
    }
    if (!typing.day.isValid()) {
      driver_.Then([&outcome](QWidget* w) {
        const Dismiss dismiss{w};
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        outcome.refusal = box->text();
      });
    }
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->focusPolicy() & Qt::ClickFocus, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    outcome.ran = ran();
    EXPECT_TRUE(driver_.AllHandled());
    for (size_t i = seenBefore; i < driver_.SeenWindows().size(); ++i)
      EXPECT_FALSE(driver_.SeenWindows()[i].unexpected)
          << driver_.SeenWindows()[i].title.toStdString();
    return outcome;
  }

  // The checks every case shares: a refused date keeps the field's date and runs nothing after
  // one box; a taken one is the field's date and the action ran.
  static void CheckOutcome(const Outcome& outcome, KavDatePicker* field, QDate before,
                           const Typing& typing, const std::string& label) {
    const QDate expected = typing.day.isValid() ? typing.day : before;
    EXPECT_EQ(field->date(), expected) << label;
    EXPECT_EQ(field->text().toStdString(), expected.toString(kFormat).toStdString()) << label;
    EXPECT_EQ(outcome.ran, typing.day.isValid()) << label;
    EXPECT_EQ(outcome.refusal.isEmpty(), typing.day.isValid()) << label;
    if (!typing.day.isValid()) {
      EXPECT_TRUE(outcome.refusal.contains(QString::fromLatin1(typing.keys))) << label;
    }
  }
};

// Each field: a day inside the interval that leaves three of the four certificates, and one
// that names no day; each with and without the closing dot.
struct FieldCase {
  bool begin;
  Typing typing;
};

const FieldCase kFieldCases[] = {
    {true, {"2090.03.06.", QDate(2090, 3, 6)}},
    {true, {"2090.03.06", QDate(2090, 3, 6)}},
    {true, {"2090.02.30.", QDate()}},
    {true, {"2090.02.30", QDate()}},
    {false, {"2090.03.20.", QDate(2090, 3, 20)}},
    {false, {"2090.03.20", QDate(2090, 3, 20)}},
    {false, {"2090.04.31.", QDate()}},
    {false, {"2090.04.31", QDate()}},
};

// Dates written with a blank after (or around) each separator, as Hungarian dates commonly are:
// every blank belongs to the one typing, and a refusal quotes all of it.
const FieldCase kBlankCases[] = {
    {true, {"2090. 03. 06.", QDate(2090, 3, 6)}},
    {true, {"2090. 3. 6", QDate(2090, 3, 6)}},
    {false, {"2090 . 03 . 20", QDate(2090, 3, 20)}},
    {false, {"2090. 04. 31.", QDate()}},
};

// Characters typed with a modifier: "/" is Shift+6 on the Hungarian layout, a capital O typed
// for a zero needs Shift, ";" AltGr. The modifier's own press comes first and belongs to the
// typing: it never ends it half-way, taking the part typed so far.
const FieldCase kModifierCases[] = {
    {true, {"2090/03/06", QDate(2090, 3, 6)}},
    {false, {"2090/03/20/", QDate(2090, 3, 20)}},
    {true, {"2090. 03. 0O", QDate()}},
    {false, {"2090.04.2;", QDate()}},
};

// All tables, for the actions that run the blank and modifier cases too.
std::vector<FieldCase> AllFieldCases(bool blanks) {
  std::vector<FieldCase> cases(std::begin(kFieldCases), std::end(kFieldCases));
  if (blanks) {
    cases.insert(cases.end(), std::begin(kBlankCases), std::end(kBlankCases));
    cases.insert(cases.end(), std::begin(kModifierCases), std::end(kModifierCases));
  }
  return cases;
}

std::string Label(const char* action, const FieldCase& c, Start start) {
  return std::string(action) + ", " + (c.begin ? "begin" : "end") + ", " + Name(start) + ", \"" +
         c.typing.keys + "\"";
}

TEST_F(DateTypingFlow, RegisterStartUsesTheTypedDateOrRunsNothing) {
  TfraElso& panel = *fraElso;
  panel.cbHasznalat->setCurrentIndex(panel.cbHasznalat->findText("Teszt A"));
  for (const FieldCase& c : AllFieldCases(true)) {
    for (Start start : kStarts) {
      const std::string label = Label("register start", c, start);
      panel.dtmBegin->setDate(Begin());
      panel.dtmEnd->setDate(End());
      KavDatePicker* field = c.begin ? panel.dtmBegin : panel.dtmEnd;
      int rows = -1;
      QString interval;
      if (c.typing.day.isValid()) {
        driver_.Then([&](QWidget* w) {
          const Dismiss dismiss{w};
          ASSERT_NE(qobject_cast<TfrmKavPreview*>(w), nullptr);
          ASSERT_NE(frmElsoPrint, nullptr);
          rows = frmElsoPrint->cds.Count();
          interval = Cp1250ToQString(frmElsoPrint->QuickRep1.FindItem("qrlDtm")->text);
        });
      }
      const Outcome outcome =
          TypeAndPress(field, start, c.typing, panel.bStart, [&] { return rows >= 0; });
      CheckOutcome(outcome, field, c.begin ? Begin() : End(), c.typing, label);
      if (c.typing.day.isValid()) {
        EXPECT_EQ(rows, kAllRows - 1) << label;
        const QDate begin = c.begin ? c.typing.day : Begin();
        const QDate end = c.begin ? End() : c.typing.day;
        EXPECT_EQ(interval.toStdString(),
                  (begin.toString(kFormat) + " - " + end.toString(kFormat)).toStdString())
            << label;
      }
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(DateTypingFlow, GreenCardActionsUseTheTypedDateOrRunNothing) {
  main_->aZKLejar->trigger();
  TfraMasodik& panel = *fraMasodik;
  // Each action's button as the panel shows it at the main window's size.
  auto button = [&panel](QAction* action) {
    QToolButton* b = panel.ToolBar1->ButtonFor(action);
    EXPECT_NE(b, nullptr);
    return b;
  };
  // Before each case the customers hold one card (2090.03.01 alone): a refused date leaves that
  // one, a query run on the dates kept would find four.
  auto prepare = [&] {
    panel.dtmBegin->setDate(Begin());
    panel.dtmEnd->setDate(Begin());
    panel.aStart->trigger();
    ASSERT_EQ(panel.Customers().size(), 1u);
    panel.dtmEnd->setDate(End());
  };

  // The template editor opens (with the letters, also its template chooser, by itself).
  auto editorOpens = [&](bool letters) {
    return [&, letters](const FieldCase& c, const std::string&) {
      auto opened = std::make_shared<bool>(false);
      if (c.typing.day.isValid()) {
        driver_.Then([opened, letters](QWidget* w) {
          const Dismiss dismiss{letters ? nullptr : w};
          EXPECT_NE(qobject_cast<TfrmEditor*>(w), nullptr);
          *opened = true;
        });
        if (letters) {
          driver_.Then([](QWidget* w) {
            EXPECT_NE(qobject_cast<TfrmDocSelector*>(w), nullptr);
            const Dismiss editor{frmEditor};
            const Dismiss dismiss{w};
          });
        }
      }
      return std::function<bool()>([opened] { return *opened; });
    };
  };

  struct Action {
    const char* name;
    QAction* action;
    // The blank and modifier cases too: they are the field's own matter, so the start action
    // alone shows that they reach a query.
    bool blanks;
    // Sets up what the action opens, when it opens something; returns whether it ran.
    std::function<std::function<bool()>(const FieldCase&, const std::string&)> expect;
  };
  const Action actions[] = {
      {"start", panel.aStart, true,
       [&](const FieldCase&, const std::string&) {
         return std::function<bool()>(
             [&] { return panel.Customers().size() == static_cast<size_t>(kAllRows - 1); });
       }},
      {"list", panel.aPrintList, false,
       [&](const FieldCase& c, const std::string& label) {
         auto opened = std::make_shared<bool>(false);
         if (c.typing.day.isValid()) {
           driver_.Then([&, opened, c, label](QWidget* w) {
             const Dismiss dismiss{w};
             ASSERT_NE(qobject_cast<TfrmKavPreview*>(w), nullptr);
             ASSERT_NE(frmMasodikPrint, nullptr);
             *opened = true;
             const QDate begin = c.begin ? c.typing.day : Begin();
             const QDate end = c.begin ? End() : c.typing.day;
             EXPECT_EQ(kav::Cp1250ToUtf8(frmMasodikPrint->QuickRep1.FindItem("qrlIntervall")->text),
                       (begin.toString(kFormat) + " - " + end.toString(kFormat)).toStdString() +
                           " tartó intervallumban:")
                 << label;
           });
         }
         return std::function<bool()>([opened] { return *opened; });
       }},
      {"letters", panel.aPrintDoc, false, editorOpens(true)},
      {"editor", panel.aDocEdit, false, editorOpens(false)},
  };

  for (const Action& action : actions) {
    for (const FieldCase& c : AllFieldCases(action.blanks)) {
      for (Start start : kStarts) {
        const std::string label = Label(action.name, c, start);
        prepare();
        if (HasFatalFailure()) return;
        KavDatePicker* field = c.begin ? panel.dtmBegin : panel.dtmEnd;
        const std::function<bool()> ran = action.expect(c, label);
        const Outcome outcome = TypeAndPress(field, start, c.typing, button(action.action), ran);
        CheckOutcome(outcome, field, c.begin ? Begin() : End(), c.typing, label);
        if (!c.typing.day.isValid()) {
          EXPECT_EQ(panel.Customers().size(), 1u) << label;
        }
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A clerk's first road: after log-in the focus is in "Kezdődátum" with the
// year selected; a whole date, Tab, another whole date without its dot, and the start button
// at once. The typed end is what enables the button: the end before lay before the typed begin.
TEST_F(DateTypingFlow, BeginTabEndAndStartAsAfterLogIn) {
  TfraElso& panel = *fraElso;
  panel.cbHasznalat->setCurrentIndex(panel.cbHasznalat->findText("Teszt A"));
  ASSERT_TRUE(panel.dtmBegin->hasFocus());
  ASSERT_EQ(EditOf(panel.dtmBegin)->selectedText(), EditOf(panel.dtmBegin)->text().left(4));
  QTest::keyClicks(QApplication::focusWidget(), "2090.03.06.");
  EXPECT_FALSE(panel.aStart->isEnabled());  // the end is still today + 30
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(panel.dtmEnd->hasFocus());
  QTest::keyClicks(QApplication::focusWidget(), "2090.03.20");
  EXPECT_TRUE(panel.aStart->isEnabled());
  int rows = -1;
  driver_.Then([&](QWidget* w) {
    const Dismiss dismiss{w};
    ASSERT_NE(frmElsoPrint, nullptr);
    rows = frmElsoPrint->cds.Count();
  });
  QTest::mouseClick(panel.bStart, Qt::LeftButton);
  EXPECT_TRUE(driver_.AllHandled());
  EXPECT_EQ(rows, 2);  // 2090.03.06 and 2090.03.20
  EXPECT_EQ(panel.dtmBegin->date(), QDate(2090, 3, 6));
  EXPECT_EQ(panel.dtmEnd->date(), QDate(2090, 3, 20));
}

// A part of a date typed where a section is selected or under the cursor replaces that section
// only; a separator moves on; Escape gives the date back; a part that names no day is refused.
TEST(DateTypingSections, APartTypedReplacesItsSectionOnly) {
  kavreport::testing::EnsureApp();
  InitTerrav(*qApp);
  TfraElso panel(nullptr, nullptr);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  const QDate before(2024, 1, 15);
  const struct {
    Start start;
    const char* keys;
    Qt::Key end;     // pressed after the keys; Qt::Key_unknown: nothing
    QDate expected;  // null: refused, the date before stays
  } cases[] = {
      {Start::kYearSection, "2025", Qt::Key_Return, QDate(2025, 1, 15)},
      {Start::kAfterTab, "2025.3", Qt::Key_Tab, QDate(2025, 3, 15)},
      {Start::kAfterClick, "3", Qt::Key_Return, QDate(2024, 3, 15)},
      {Start::kAfterClick, "3.6", Qt::Key_Return, QDate(2024, 3, 6)},
      {Start::kDaySection, "20.", Qt::Key_unknown, QDate(2024, 1, 20)},
      {Start::kDaySection, "2", Qt::Key_Tab, QDate(2024, 1, 2)},
      {Start::kDaySection, "45", Qt::Key_Return, QDate()},
      {Start::kWholeText, "2025.03.0", Qt::Key_Escape, before},
      // An arrow steps the section the typing ended in.
      {Start::kAfterTab, "2025.3", Qt::Key_Up, QDate(2025, 4, 15)},
      {Start::kDaySection, "2", Qt::Key_Down, QDate(2024, 1, 1)},
      {Start::kAfterClick, "3", Qt::Key_Up, QDate(2024, 4, 15)},
      // Blanks belong to the typing, and so does any other character typed: no key ends a
      // typing half-way and takes its first part.
      {Start::kWholeText, "2025. 3. ", Qt::Key_Return, QDate(2025, 3, 15)},
      {Start::kAfterClick, "3. 6", Qt::Key_Tab, QDate(2024, 3, 6)},
      {Start::kDaySection, "2025. 3. 6.", Qt::Key_unknown, QDate(2025, 3, 6)},
      {Start::kWholeText, "2025.O3.06.", Qt::Key_Return, QDate()},
      {Start::kWholeText, "2025. 3. 6. ", Qt::Key_Return, QDate(2025, 3, 6)},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(Name(c.start)) + ", \"" + c.keys + "\"";
    panel.dtmBegin->setDate(before);
    panel.dtmEnd->setDate(QDate(2099, 1, 1));
    ModalDriver driver;
    if (!c.expected.isValid()) driver.ThenAccept();
    Focus(panel.dtmBegin, c.start);
    if (HasFatalFailure()) return;
    TypeKeys(c.keys, ReportFor(c.start));
    if (HasFatalFailure()) return;
    if (c.end != Qt::Key_unknown) {
      ASSERT_NE(QApplication::focusWidget(), nullptr) << label << ": the focus was lost";
      QTest::keyClick(QApplication::focusWidget(), c.end);
    }
    const QDate shown = c.expected.isValid() ? c.expected : before;
    EXPECT_EQ(panel.dtmBegin->date(), shown) << label;
    EXPECT_EQ(panel.dtmBegin->text().toStdString(), shown.toString(kFormat).toStdString()) << label;
    EXPECT_TRUE(driver.AllHandled()) << label;
    for (const auto& seen : driver.SeenWindows()) EXPECT_FALSE(seen.unexpected) << label;
    // Tab leaves the field at once, for the next one.
    if (c.end == Qt::Key_Tab) {
      EXPECT_TRUE(panel.dtmEnd->hasFocus()) << label;
    }
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  }
}

// Keys and events a keyboard and an input method send in the middle of a typing, into both
// panels' fields, from the whole text selected: a key that types nothing by itself (a modifier,
// a lock, a dead key) or a release never ends the typing; a character typed with a modifier or
// composed by an input method belongs to it; the act that ends it (Tab, Enter, an arrow, a
// shortcut, a click elsewhere) takes all of it, or refuses all of it with one box quoting the
// whole text and keeps the date before.
TEST(DateTypingKeys, OnlyAnEndingActEndsATypingAndTakesOrRefusesItWhole) {
  kavreport::testing::EnsureApp();
  InitTerrav(*qApp);
  TfraElso elso(nullptr, nullptr);
  TfraMasodik masodik(nullptr, nullptr);
  const auto fields = FieldsOf(elso, masodik);
  const QDate before(2026, 10, 17);
  const QDate typed(2027, 1, 20);
  const struct {
    const char* keys;         // KeyboardScript, ending with the key that ends the typing, if any
    bool click;               // then a click into the other date field
    QDate expected;           // null: refused, the date before stays
    const char* quoted = "";  // what the refusal quotes
  } cases[] = {
      // "/" is Shift+6, a capital O needs Shift.
      {"2027/01/20{Tab}", false, typed},
      {"2027. 01. 2O{Tab}", false, QDate(), "2027. 01. 2O"},
      {"2027.01.2{CapsLock}O{CapsLock}{Return}", false, QDate(), "2027.01.2O"},
      {"2027.01.20;{Return}", false, QDate(), "2027.01.20;"},  // AltGr+,
      // Keys that type nothing by themselves, and releases, half-way: the part typed so far
      // ("2027.0") names no day, and would be refused if they ended the typing.
      {"2027.0{Shift}1.20{Tab}", false, typed},
      {"2027.0{Ctrl}1.20{Tab}", false, typed},
      {"2027.0{Alt}1.20{Tab}", false, typed},
      {"2027.0{AltGr}1.20{Tab}", false, typed},
      {"2027.0{Meta}1.20{Tab}", false, typed},
      {"2027.0{Super}1.20{Tab}", false, typed},
      {"2027.0{CapsLock}1.20{CapsLock}{Tab}", false, typed},
      {"2027.0{NumLock}1.20{NumLock}{Tab}", false, typed},
      {"2027.0{Compose}{DeadAcute}{AltGr+DeadCaron}1.20{Tab}", false, typed},
      {"2027.0{release Tab}{release Return}{release Right}{release Escape}{release x}1.20{Tab}",
       false, typed},
      // An input method's composition and its committed text.
      {"2027.0{preedit ´}{commit 1}.20{Tab}", false, typed},
      {"{commit 2}027.01.20{Tab}", false, typed},
      {"2027.0{DeadAcute}{preedit ´}{commit ó}1.20{Tab}", false, QDate(), "2027.0ó1.20"},
      // Each act that ends a typing takes the whole, or refuses the whole.
      {"2027/01/20{Return}", false, typed},
      {"2027/01/20{Right}", false, typed},
      {"2027.01.2O{Right}", false, QDate(), "2027.01.2O"},
      {"2027/01/20{Ctrl+A}", false, typed},
      {"2027.01.2O{Ctrl+A}", false, QDate(), "2027.01.2O"},
      {"2027/01/20", true, typed},
      {"2027.01.2O", true, QDate(), "2027.01.2O"},
      // An arrow takes the typing, then steps the section its caret stood in, as an arrow steps
      // the section under the caret when nothing was typed.
      {"2027/01/2{Up}", false, QDate(2027, 1, 3)},
      {"2027/01/2{Down}", false, QDate(2027, 1, 1)},
      {"2027/01/2{PageUp}", false, QDate(2027, 1, 12)},
      {"2027/01/20{PageDown}", false, QDate(2027, 1, 10)},
      {"2027/03{Down}", false, QDate(2027, 2, 17)},
      {"2027/03/{Up}", false, QDate(2027, 3, 18)},  // the separator moved on to the day
      {"2027{Up}", false, QDate(2028, 10, 17)},
      {"2027/01/20/{Up}", false, QDate(2027, 1, 21)},    // taken at its closing separator
      {"2027.01.2O{Up}", false, QDate(), "2027.01.2O"},  // refused: nothing stepped
  };
  for (const auto& f : fields) {
    f.panel->show();
    f.panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.panel));
    for (KeyReport report : {KeyReport::kX11, KeyReport::kOther}) {
      for (const auto& c : cases) {
        const std::string label = std::string(f.name) + ", " +
                                  (report == KeyReport::kX11 ? "X11" : "other") + ", \"" + c.keys +
                                  "\"";
        f.field->setDate(before);
        f.other->setDate(f.field == elso.dtmBegin ? QDate(2099, 1, 1) : QDate(2000, 1, 1));
        ModalDriver driver;
        QString refusal;
        if (!c.expected.isValid()) {
          driver.ThenAcceptNoting(&refusal);
        }
        Focus(f.field, Start::kWholeText);
        if (HasFatalFailure()) return;
        KeyboardScript(report).Type(c.keys);
        if (HasFatalFailure()) return;
        if (c.click) QTest::mouseClick(EditOf(f.other), Qt::LeftButton, {}, CharAt(f.other, 2));
        ExpectOutcome(*f.field, c.expected, before, c.quoted, driver, refusal, label);
        f.panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.panel));
      }
    }
    f.panel->hide();
  }
}

// The ways a user pastes into a date field.
enum class PasteBy { kCtrlV, kShiftInsert, kMenu, kMiddleClick };

const char* Name(PasteBy by) {
  switch (by) {
    case PasteBy::kCtrlV: return "Ctrl+V";
    case PasteBy::kShiftInsert: return "Shift+Insert";
    case PasteBy::kMenu: return "context menu";
    case PasteBy::kMiddleClick: return "middle click";
  }
  return "";
}

// Opens the field's context menu with a right click on its day and chooses the paste item with
// the mouse. The item is known by the paste key its text names, whatever the language.
void PasteFromMenu(KavDatePicker* field) {
  QLineEdit* edit = EditOf(field);
  const QPoint pos = CharAt(field, 8);
  auto chosen = std::make_shared<bool>(false);
  QTimer::singleShot(0, [chosen] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    const QString key = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
      if (action->text().endsWith(u'\t' + key) && action->isEnabled()) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        *chosen = true;
        return;
      }
    }
    menu->close();
  });
  QTest::mousePress(edit, Qt::RightButton, {}, pos);
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, edit->mapToGlobal(pos));
  QApplication::sendEvent(edit, &event);
  QTest::mouseRelease(edit, Qt::RightButton, {}, pos);
  EXPECT_TRUE(*chosen) << "no paste item in the context menu";
}

// Puts `text` where `by` pastes from, then pastes it into the focused `field`.
void Paste(KavDatePicker* field, PasteBy by, const QString& text, KeyReport report) {
  QGuiApplication::clipboard()->setText(
      text, by == PasteBy::kMiddleClick ? QClipboard::Selection : QClipboard::Clipboard);
  switch (by) {
    case PasteBy::kCtrlV: KeyboardScript(report).Type("{Ctrl+v}"); break;
    case PasteBy::kShiftInsert: KeyboardScript(report).Type("{Shift+Insert}"); break;
    case PasteBy::kMenu: PasteFromMenu(field); break;
    case PasteBy::kMiddleClick:
      QTest::mouseClick(EditOf(field), Qt::MiddleButton, {}, CharAt(field, 8));
      break;
  }
}

// A date pasted into either panel's field, by every way of pasting, wherever the caret stood
// and whatever was selected: it is taken as a typing of the pasted text, at once. The date it
// names, exactly; or the typing's refusal quoting it, with the date before kept.
TEST(DatePaste, APastedDateIsTakenExactlyOrRefusedWhole) {
  kavreport::testing::EnsureApp();
  InitTerrav(*qApp);
  TfraElso elso(nullptr, nullptr);
  TfraMasodik masodik(nullptr, nullptr);
  const auto fields = FieldsOf(elso, masodik);
  const QDate before(2026, 10, 17);
  const QDate pasted(2027, 3, 4);
  const struct {
    const char* text;
    QDate expected;  // null: refused, the date before stays
    const char* quoted = "";
  } cases[] = {
      {"2027.03.04.", pasted},  // what Ctrl+C copies from a field
      {"2027.03.04", pasted},
      {"2027/03/04", pasted},
      {"2027. 03. 04.", pasted},
      {" 2027.03.04.\n", pasted},  // a copied line or cell
      {"2027.02.30.", QDate(), "2027.02.30."},
      {"2027.03.04 12:00", QDate(), "2027.03.04 12:00"},
      {"2027.03.04.\n2027.03.05.", QDate(), "2027.03.04.\uFFFD2027.03.05."},
  };
  const bool selection = QGuiApplication::clipboard()->supportsSelection();
  for (const auto& f : fields) {
    f.panel->show();
    f.panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.panel));
    for (PasteBy by :
         {PasteBy::kCtrlV, PasteBy::kShiftInsert, PasteBy::kMenu, PasteBy::kMiddleClick}) {
      if (by == PasteBy::kMiddleClick && !selection) continue;  // no selection to paste
      for (Start start :
           {Start::kWholeText, Start::kYearSection, Start::kDaySection, Start::kAfterClick}) {
        // A middle click puts the caret where it clicks.
        if (by == PasteBy::kMiddleClick && start != Start::kAfterClick) continue;
        const KeyReport report = ReportFor(start);
        for (const auto& c : cases) {
          const std::string label =
              std::string(f.name) + ", " + Name(by) + ", " + Name(start) + ", \"" + c.text + "\"";
          f.field->setDate(before);
          f.other->setDate(f.field == elso.dtmBegin ? QDate(2099, 1, 1) : QDate(2000, 1, 1));
          ModalDriver driver;
          QString refusal;
          if (!c.expected.isValid()) {
            driver.ThenAcceptNoting(&refusal);
          }
          Focus(f.field, start);
          if (HasFatalFailure()) return;
          Paste(f.field, by, QString::fromUtf8(c.text), report);
          if (HasFatalFailure()) return;
          ExpectOutcome(*f.field, c.expected, before, c.quoted, driver, refusal, label);
          f.panel->activateWindow();
          ASSERT_TRUE(QTest::qWaitForWindowActive(f.panel));
        }
      }
    }
    f.panel->hide();
  }
}

// A paste in the middle of a typing ends the typing first, as any other key does: the typed date
// is taken and the pasted one follows it, or the typed text is refused and nothing is pasted.
TEST(DatePaste, APasteEndsATypingBeforeIt) {
  kavreport::testing::EnsureApp();
  InitTerrav(*qApp);
  TfraElso panel(nullptr, nullptr);
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  const QDate before(2026, 10, 17);
  const struct {
    const char* keys;
    const char* pasted;
    QDate expected;
    const char* quoted;  // what the refusal quotes; null: none
  } cases[] = {
      {"2027.01.20", "2028.05.06.", QDate(2028, 5, 6), nullptr},
      {"2027.01.2O", "2028.05.06.", before, "2027.01.2O"},
      // Joined, "2027.015" would be refused; the paste begins in the month, where the typing's
      // caret stood.
      {"2027.01", "5", QDate(2027, 5, 17), nullptr},
  };
  for (const auto& c : cases) {
    panel.dtmBegin->setDate(before);
    panel.dtmEnd->setDate(QDate(2099, 1, 1));
    ModalDriver driver;
    QString refusal;
    if (c.quoted) {
      driver.ThenAcceptNoting(&refusal);
    }
    Focus(panel.dtmBegin, Start::kWholeText);
    if (HasFatalFailure()) return;
    KeyboardScript(KeyReport::kX11).Type(c.keys);
    Paste(panel.dtmBegin, PasteBy::kCtrlV, QString::fromLatin1(c.pasted), KeyReport::kX11);
    EXPECT_EQ(panel.dtmBegin->date(), c.expected) << c.keys;
    EXPECT_TRUE(driver.AllHandled()) << c.keys;
    for (const auto& seen : driver.SeenWindows()) EXPECT_FALSE(seen.unexpected) << c.keys;
    if (c.quoted) {
      EXPECT_TRUE(refusal.startsWith(U("A beírt dátum nem érvényes: ") + U(c.quoted) + u'\n'))
          << c.keys << ": " << refusal.toStdString();
    }
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  }
}

// What Ctrl+C copies from a date field pastes back as the same date: a piece of it over the
// selection it was copied from, the whole text into a field of the other panel wherever the
// caret stands there, where a query then runs on it.
TEST_F(DateTypingFlow, WhatCtrlCCopiesPastesBackAsTheSameDate) {
  TfraElso& elso = *fraElso;
  const QDate copied(2090, 3, 6);
  const struct {
    Start start;
    const char* select;  // keys that select what is copied
    const char* text;    // what Ctrl+C copies
  } pieces[] = {
      {Start::kAfterTab, "", "2090"},
      {Start::kDaySection, "", "06"},
      {Start::kAfterClick, "{Shift+End}", nullptr},  // from inside the month: "03.06." or "3.06."
      {Start::kWholeText, "", "2090.03.06."},
  };
  for (const auto& p : pieces) {
    elso.dtmBegin->setDate(copied);
    main_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
    Focus(elso.dtmBegin, p.start);
    if (HasFatalFailure()) return;
    KeyboardScript(KeyReport::kX11).Type(p.select);
    KeyboardScript(KeyReport::kX11).Type("{Ctrl+c}");
    const QString text = QGuiApplication::clipboard()->text();
    if (p.text) {
      EXPECT_EQ(text.toStdString(), p.text) << Name(p.start);
    } else {
      EXPECT_TRUE(text.endsWith(QLatin1String(".06.")) && text.size() >= 5) << text.toStdString();
    }
    KeyboardScript(KeyReport::kX11).Type("{Ctrl+v}");
    EXPECT_EQ(elso.dtmBegin->date(), copied)
        << Name(p.start) << ", \"" << text.toStdString() << "\"";
  }
  ASSERT_EQ(QGuiApplication::clipboard()->text().toStdString(), "2090.03.06.");

  main_->aZKLejar->trigger();
  TfraMasodik& panel = *fraMasodik;
  for (Start start : kStarts) {
    panel.dtmBegin->setDate(Begin());
    panel.dtmEnd->setDate(End());
    main_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
    Focus(panel.dtmBegin, start);
    if (HasFatalFailure()) return;
    KeyboardScript(ReportFor(start)).Type("{Ctrl+v}");
    EXPECT_EQ(panel.dtmBegin->date(), copied) << Name(start);
    panel.aStart->trigger();
    EXPECT_EQ(panel.Customers().size(), static_cast<size_t>(kAllRows - 1)) << Name(start);
  }
  EXPECT_TRUE(driver_.AllHandled());
  for (const auto& seen : driver_.SeenWindows()) EXPECT_FALSE(seen.unexpected);
}

}  // namespace
