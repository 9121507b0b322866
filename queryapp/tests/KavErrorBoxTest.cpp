/*
 * Checks the text StandardErrorText builds from a KavExceptBase and the box RunGuarded shows for
 * what its work throws. Guard arms a zero-delay timer that reads the active modal message box and
 * accepts it, then runs the work. The box's blocking call therefore returns, and the test sees
 * what was on screen.
 */
#include "KavErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "QtApp.h"
#include "QtText.h"
#include "ReportError.h"

namespace {

// Forty-nine dashes separate the exception's message from the block of extra information.
const QString kDashes(49, '-');

TEST(KavErrorBox, StandardTextCarriesMessageCodeAndPosition) {
  const KavExceptBase placed(8, KavErrPos("DbDesc", "DbDescription::_SelectGe", 123));
  EXPECT_EQ(StandardErrorText(placed),
            Cp1250ToQString(placed.what()) + "\n" + kDashes +
                QString::fromUtf8("\nKiegészítő információk:\nHibakód:\t8\n"
                                  "Modul:\tDbDesc\nEljárás:\tDbDescription::_SelectGe\nSor:\t123"));
  // Without a position the last block is empty: the text ends after the code's line.
  const KavExceptBase bare(8);
  // The bare exception carries only the code 8.
  EXPECT_TRUE(StandardErrorText(bare).endsWith(QString::fromUtf8("Hibakód:\t8\n")));
}

// Reads the box the guard shows, then closes it.
struct BoxSeen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool onTop = false;
};

template <class Work>
BoxSeen Guard(Work work) {
  BoxSeen seen;
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(), box->text(), box->icon(),
            box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
    box->accept();
  });
  RunGuarded(work);
  return seen;
}

// A KavExceptBase gets a fixed title, no icon and the stays-on-top flag. Any other error gets the
// application's display name as its title, which is set first so it can be compared, along with a
// critical icon and its message unchanged.
TEST(KavErrorBox, GuardShowsTheFamilyInTheStandardBoxAndOthersInThePlainOne) {
  kavreport::testing::EnsureApp();
  QApplication::setApplicationDisplayName(QString::fromUtf8("Környezetvédelmi lekérdezések"));
  const BoxSeen standard =
      Guard([] { throw KavExceptBase(8, KavErrPos("TqlTable", "TqlTable::Find", 7)); });
  EXPECT_EQ(standard.title, QString::fromUtf8("Hiba történt!"));
  EXPECT_EQ(standard.icon, QMessageBox::NoIcon);
  EXPECT_TRUE(standard.onTop);
  EXPECT_TRUE(standard.text.contains("TqlTable::Find"));

  const BoxSeen plain =
      Guard([] { throw kavreport::ReportError("'19a8' is not a valid integer value"); });
  EXPECT_EQ(plain.title, QString::fromUtf8("Környezetvédelmi lekérdezések"));
  EXPECT_EQ(plain.icon, QMessageBox::Critical);
  EXPECT_EQ(plain.text, "'19a8' is not a valid integer value");
}

}  // namespace
