// The register panel's date pickers as a user meets them: a date typed over the whole field, and
// the drop-down calendar's language.
#include "KavDatePicker.h"

#include <QCalendarWidget>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "QtApp.h"
#include "TerravApp.h"
#include "TfraElso.h"

namespace {

using terravtest::ModalDriver;

// SetUpTestSuite runs once before both tests of this suite, so the application and InitTerrav are
// set up a single time and each test builds its own panel on top of them.
class TfraElsoDates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kavreport::testing::EnsureApp();
    InitTerrav(*qApp);
  }
};

TEST_F(TfraElsoDates, ADateTypedOverTheWholeFieldIsTakenAsTypedOrRefusedVisibly) {
  TfraElso panel(nullptr, nullptr);
  panel.show();
  const QDate before(2026, 12, 14);
  const struct {
    const char* typed;
    bool enter;      // Enter pressed after the text
    // A null expected date means the text is refused: the field must still hold `before`, and a
    // box naming the typed text must have appeared.
    QDate expected;  // the null date: refused, the date before stays
  } cases[] = {
      {"2025.03.06.", false, QDate(2025, 3, 6)},
      {"2025.03.06", true, QDate(2025, 3, 6)},
      {"2025.3.6", true, QDate(2025, 3, 6)},
      {"2025.02.30.", true, QDate()},  // no such day: refused when the typing ends
      {"20250306", true, QDate()},
      {"2025.13.01", true, QDate()},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh driver. Only a case that expects a refusal arms it with
    // ThenAcceptNoting, and the box's text lands in `refusal`.
    ModalDriver driver;
    QString refusal;
    if (!c.expected.isValid()) {
      driver.ThenAcceptNoting(&refusal);
    }
    // Resetting to `before` and selecting everything makes each case type over the whole field,
    // whatever the case before it left there.
    panel.dtmBegin->setDate(before);
    panel.dtmBegin->setFocus();
    panel.dtmBegin->selectAll();
    QTest::keyClicks(panel.dtmBegin, c.typed);
    if (c.enter) QTest::keyClick(panel.dtmBegin, Qt::Key_Return);

    // For example, "2025.02.30." expects the null date, so the field must show 2026.12.14 with the
    // text "2026.12.14.".
    const QDate shown = c.expected.isValid() ? c.expected : before;
    EXPECT_EQ(panel.dtmBegin->date(), shown) << c.typed;
    EXPECT_EQ(panel.dtmBegin->text(), shown.toString("yyyy.MM.dd.")) << c.typed;
    EXPECT_TRUE(driver.AllHandled()) << c.typed << ": no refusal shown";
    for (const auto& seen : driver.SeenWindows()) EXPECT_FALSE(seen.unexpected) << c.typed;
    if (!c.expected.isValid()) {
      EXPECT_TRUE(refusal.contains(c.typed)) << refusal.toStdString();
    }
  }
}

// The month button is found through its object name. For March it must read "március", and the
// week must start on Monday.
TEST_F(TfraElsoDates, TheCalendarIsHungarianWhateverTheMachinesLocale) {
  TfraElso panel(nullptr, nullptr);
  panel.dtmBegin->setDate(QDate(2026, 3, 14));
  QCalendarWidget* calendar = panel.dtmBegin->calendarWidget();
  ASSERT_NE(calendar, nullptr);
  calendar->setCurrentPage(2026, 3);
  auto* month = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->text(), QString::fromUtf8("március"));
  EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
}

}  // namespace
