// What a clerk types into a date field, from each section the typing can begin in.
#include "KavDateTyping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Section = KavDateTyping::Section;

// Starts every typing from 2024-01-15 at the given section and feeds the keys one by one through
// Add. Each key must be accepted.
KavDateTyping Typed(Section section, const char* keys) {
  KavDateTyping typing(QDate(2024, 1, 15), section);
  for (const char* k = keys; *k; ++k) EXPECT_TRUE(typing.Add(QChar::fromLatin1(*k))) << keys;
  return typing;
}

// Parts not typed come from 2024-01-15. From kMonth, "3" keeps the year and the day, giving
// 2024-03-15 shown as "2024.3". From kDay, "20" becomes "2024.01.20". Complete turns true once a
// separator follows the day, as in "20." or "5.3". It does not depend on the day being valid:
// "2025.02.30." is complete yet names no day.
TEST(KavDateTyping, TypedTextNamesTheDayTypedFromWhereverItBegan) {
  const struct {
    Section section;
    const char* keys;
    QDate day;  // null: names no day
    bool complete;
    const char* shown;
  } cases[] = {
      {KavDateTyping::kYear, "2025.03.06.", QDate(2025, 3, 6), true, "2025.03.06."},
      {KavDateTyping::kYear, "2025.03.06", QDate(2025, 3, 6), false, "2025.03.06"},
      {KavDateTyping::kYear, "2025.3.6", QDate(2025, 3, 6), false, "2025.3.6"},
      {KavDateTyping::kYear, "2025,03-06/", QDate(2025, 3, 6), true, "2025.03.06."},
      {KavDateTyping::kYear, "2025", QDate(2025, 1, 15), false, "2025"},  // the rest kept
      {KavDateTyping::kYear, ".3", QDate(2024, 3, 15), false, ".3"},      // the year kept
      {KavDateTyping::kYear, "2025.02.30.", QDate(), true, "2025.02.30."},
      {KavDateTyping::kYear, "2025.13.01", QDate(), false, "2025.13.01"},
      {KavDateTyping::kYear, "20250306", QDate(), false, "20250306"},
      {KavDateTyping::kYear, "25.03.06", QDate(), false, "25.03.06"},
      {KavDateTyping::kYear, "2025.03.06..", QDate(), true, "2025.03.06.."},
      {KavDateTyping::kMonth, "3", QDate(2024, 3, 15), false, "2024.3"},
      {KavDateTyping::kMonth, "3.6.", QDate(2024, 3, 6), true, "2024.3.6."},
      {KavDateTyping::kMonth, "2025.03.", QDate(2025, 3, 15), false, "2025.03."},
      {KavDateTyping::kMonth, "2025.03.06.", QDate(2025, 3, 6), true, "2025.03.06."},
      {KavDateTyping::kDay, "20", QDate(2024, 1, 20), false, "2024.01.20"},
      {KavDateTyping::kDay, "20.", QDate(2024, 1, 20), true, "2024.01.20."},
      {KavDateTyping::kDay, "45", QDate(), false, "2024.01.45"},
      {KavDateTyping::kDay, "5.3", QDate(), true, "2024.01.5.3"},
      {KavDateTyping::kDay, "2025.03.06", QDate(2025, 3, 6), false, "2025.03.06"},
      {KavDateTyping::kDay, "2025.03.06.", QDate(2025, 3, 6), true, "2025.03.06."},
      // Blanks after or around the separators are part of the date, and shown as typed.
      {KavDateTyping::kYear, "2025. 03. 06.", QDate(2025, 3, 6), true, "2025. 03. 06."},
      {KavDateTyping::kYear, "2025 . 03 . 06", QDate(2025, 3, 6), false, "2025 . 03 . 06"},
      {KavDateTyping::kYear, "2025. 3. 6. ", QDate(2025, 3, 6), true, "2025. 3. 6. "},
      {KavDateTyping::kYear, "2025. 3. ", QDate(2025, 3, 15), false, "2025. 3. "},
      {KavDateTyping::kMonth, "3. 6", QDate(2024, 3, 6), false, "2024.3. 6"},
      {KavDateTyping::kDay, "2025. 3. 6.", QDate(2025, 3, 6), true, "2025. 3. 6."},
      {KavDateTyping::kDay, "5 ", QDate(2024, 1, 5), false, "2024.01.5 "},
      // A blank inside a number, or any other character, names no day.
      {KavDateTyping::kYear, "20 25.03.06.", QDate(), true, "20 25.03.06."},
      {KavDateTyping::kYear, "2025.O3.06.", QDate(), true, "2025.O3.06."},
      {KavDateTyping::kYear, "2025.03.06+", QDate(), false, "2025.03.06+"},
  };
  // Each failure message carries the section and the keys, so the failing row of the table can be
  // found.
  for (const auto& c : cases) {
    const KavDateTyping typing = Typed(c.section, c.keys);
    EXPECT_EQ(typing.Result(), c.day) << c.section << " " << c.keys;
    EXPECT_EQ(typing.Complete(), c.complete) << c.section << " " << c.keys;
    EXPECT_EQ(typing.Shown(), QString::fromLatin1(c.shown)) << c.section << " " << c.keys;
  }
}

// A blank cannot start a typing, although blanks around the separators are taken once a typing has
// begun.
TEST(KavDateTyping, OnlyDigitsAndSeparatorsStartATypingAndBackspaceTakesBack) {
  for (char c : {'a', ' ', '+'}) EXPECT_FALSE(KavDateTyping::IsDateChar(QChar::fromLatin1(c))) << c;
  for (char c : {'0', '9', '.', ',', '-', '/'})
    EXPECT_TRUE(KavDateTyping::IsDateChar(QChar::fromLatin1(c))) << c;
  KavDateTyping typing(QDate(2024, 1, 15), KavDateTyping::kYear);
  EXPECT_EQ(typing.Result(), QDate(2024, 1, 15));  // nothing typed: the day stays
  // With nothing typed there is nothing to take back, so Backspace reports false.
  EXPECT_FALSE(typing.Backspace());
  // Tab, carriage return and DEL are control characters, and Add refuses each of them.
  for (QChar c : {QChar(u'\t'), QChar(u'\r'), QChar(0x7f)}) EXPECT_FALSE(typing.Add(c));  // no text
  // "2025.03.077" asks for day 77, which does not exist. Backspace drops the last '7' and leaves
  // day 07, so the result is 2025-03-07.
  for (char c : std::string("2025.03.077")) typing.Add(QChar::fromLatin1(c));
  EXPECT_FALSE(typing.Result().isValid());
  EXPECT_TRUE(typing.Backspace());
  EXPECT_EQ(typing.Result(), QDate(2025, 3, 7));
  // A held-down key does not grow the text without end.
  for (int i = 0; i < 1000; ++i) typing.Add(u'1');
  EXPECT_LE(typing.Typed().size(), 32);
}

// A paste replaces the whole date even though the typing starts at the day. The leading blank and
// the trailing line break are dropped, and '/' is shown as '.'. Each tab is shown as U+FFFD and
// names no day.
TEST(KavDateTyping, APastedTextIsOneTypingAndNothingOfItIsDropped) {
  // Ten date characters, twenty blanks and an 'x' make 31 characters. Only 23 are kept, followed
  // by an ellipsis. Those 23 are the date and trailing blanks, which alone would name 2027-03-04,
  // yet the dropped 'x' still leaves no day.
  const QString longText = QString::fromLatin1("2027.03.04") + QString(20, u' ') + u'x';
  const struct {
    QString text;
    QDate day;  // null: names no day
    QString shown;
  } cases[] = {
      {QString::fromLatin1(" 2027/03/04\r\n"), QDate(2027, 3, 4),
       QString::fromLatin1("2027.03.04")},
      {QString::fromLatin1("2027\t03\t04"), QDate(), QString::fromUtf8("2027\uFFFD03\uFFFD04")},
      // Cut at the length a typing holds, but marked: the part kept alone would name a day.
      {longText, QDate(), longText.left(23) + QChar(0x2026)},
  };
  for (const auto& c : cases) {
    KavDateTyping typing(QDate(2024, 1, 15), KavDateTyping::kDay);
    typing.AddPasted(c.text);
    EXPECT_EQ(typing.Result(), c.day) << c.text.toStdString();
    EXPECT_EQ(typing.Shown(), c.shown) << c.text.toStdString();
  }
}

}  // namespace
