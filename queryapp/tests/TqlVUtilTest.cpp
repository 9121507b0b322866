/*
 * Tests TqlVUtil's helpers. It converts between yyyymmdd integers and QDate, reads a leading
 * decimal number from text, and gives the item data of the current combo or list entry. Against a
 * database opened by TerravDb, it fills a combo or list from a table's id and name columns and
 * hands out numbers from named counters. The database tests open their own TerravDb, the default
 * one holding demo rows and the Empty one the schema alone, and read one table through a TqlTable
 * over a description taken from the registry.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include "QtApp.h"
#include "TerravDb.h"
#include "TqlVUtil.h"

namespace {

// A date is held as year*10000 + month*100 + day, so 2005-12-31 is 20051231. 0 and an invalid
// QDate map to each other both ways.
TEST(TqlVUtil, DatesConvertBothWays) {
  const struct {
    int32_t number;
    QDate date;
  } cases[] = {
      {20051231, QDate(2005, 12, 31)},
      {20000229, QDate(2000, 2, 29)},
      {19990101, QDate(1999, 1, 1)},
      {20240301, QDate(2024, 3, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TqlVUtil::IntToDate(c.number), c.date) << c.number;
    EXPECT_EQ(TqlVUtil::DateToInt(c.date), c.number) << c.number;
  }
  EXPECT_FALSE(TqlVUtil::IntToDate(0).isValid());
  EXPECT_EQ(TqlVUtil::DateToInt(QDate()), 0);
}

TEST(TqlVUtil, ANumberThatIsNoDateRaisesAConversionErrorNamingIt) {
  // Each value has an impossible day or month, is a 29 February in a non-leap year (1900 is
  // divisible by 100 but not by 400), or is out of range. The error's text must contain the number
  // as written.
  for (int32_t bad : {20051232, 20051300, 20050001, 20050100, 19000229, 1, 99999999, -20050101}) {
    try {
      TqlVUtil::IntToDate(bad);
      ADD_FAILURE() << bad << " converted";
    } catch (const KavConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(bad)), std::string::npos) << e.what();
    }
  }
}

// Leading blanks and tabs are skipped, then an optional sign and digits are read, and anything
// after them is ignored. Text with no number gives 0. The last case, 2^32 + 1, gives 1, so the
// value wraps at 32 bits.
TEST(TqlVUtil, TextToLongReadsTheLeadingDecimalNumber) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"00000000000000000000012", 12},
      {"  42abc", 42},
      {"\t-3", -3},
      {"\n5", 0},  // only blanks and tabs are skipped
      {"-7", -7},
      {"+8", 8},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"4294967297", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(TqlVUtil::TextToLong(c.text), c.value) << c.text;
}

// The id is the item's Qt::UserRole data, which is what addItem's second argument sets. With no
// current entry, on an empty widget or after setCurrentIndex(-1), the id is -1.
TEST(TqlVUtil, SelectedIdIsTheItemDataOrMinusOne) {
  kavreport::testing::EnsureApp();
  TqlVUtil util;
  QComboBox combo;
  EXPECT_EQ(util.ComboId(&combo), -1);
  combo.addItem("egy", 12);
  combo.addItem("ketto", 7);
  combo.setCurrentIndex(1);
  EXPECT_EQ(util.ComboId(&combo), 7);
  combo.setCurrentIndex(-1);
  EXPECT_EQ(util.ComboId(&combo), -1);

  QListWidget list;
  EXPECT_EQ(util.ListId(&list), -1);
  // Giving the list as parent makes it the item's owner, so the item is freed with the list.
  auto* item = new QListWidgetItem("egy", &list);
  item->setData(Qt::UserRole, 5);
  list.setCurrentRow(0);
  EXPECT_EQ(util.ListId(&list), 5);
}

}  // namespace

namespace {

using terravtest::TerravDb;

TEST(TqlVUtilDb, FillsTheComboFromATableWithTheIdsAsData) {
  kavreport::testing::EnsureApp();
  TerravDb db;
  db.Open();
  DbDescription desc = db.Registry()["zkknaplo"];
  TqlTable modes(&desc, "szolg_hasz");
  TqlVUtil util;
  QComboBox combo;
  combo.addItem("régi");
  // The existing item is gone afterwards (5 items, not 6), so the combo is cleared before it is
  // filled. The second item, Taxi, carries id 2 as its data.
  util.FillCombo(&combo, modes, "szh_id", "szh_nev", true);
  ASSERT_EQ(combo.count(), 5);  // the demo's usage modes
  EXPECT_EQ(combo.itemText(1), QString::fromUtf8("Taxi"));
  combo.setCurrentIndex(1);
  EXPECT_EQ(util.ComboId(&combo), 2);

  // Without reselect the selection goes on from where it stands: here, at its end.
  util.FillCombo(&combo, modes, "szh_id", "szh_nev", false);
  // The combo is cleared even when no row is read, so its id falls back to -1.
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(util.ComboId(&combo), -1);

  QListWidget list;
  util.FillList(&list, modes, "szh_id", "szh_nev", true);
  ASSERT_EQ(list.count(), 5);
  // Row 4 is the fifth usage mode, whose id is 5.
  list.setCurrentRow(4);
  EXPECT_EQ(util.ListId(&list), 5);
}

TEST(TqlVUtilDb, AnEmptyTableGivesAnEmptyCombo) {
  kavreport::testing::EnsureApp();
  // The same schema with no rows, so FillCombo reads nothing and leaves the combo empty.
  TerravDb db(TerravDb::Empty{}, terravtest::SchemaDir());
  db.Open();
  DbDescription desc = db.Registry()["zkknaplo"];
  TqlTable modes(&desc, "szolg_hasz");
  QComboBox combo;
  TqlVUtil util;
  util.FillCombo(&combo, modes, "szh_id", "szh_nev", true);
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(util.ComboId(&combo), -1);
}

// NextId keys its counter by name regardless of letter case. tesztszamlalo and TesztSzamlalo share
// one counter, which starts at 1 and then gives 2. A new name, masik, starts its own counter at 1.
// The stored row is found under the upper-cased name and holds 3, the next value to hand out.
TEST(TqlVUtilDb, NextIdStartsANewCounterAtOneWhateverTheCaseOfItsName) {
  TerravDb db;
  db.Open();
  DbDescription desc = db.Registry()["appright"];
  TqlTable counters(&desc, "appsys");
  // The table_name index makes the Find below look the row up by that field.
  counters.SetIndex("table_name");
  TqlVUtil util;
  EXPECT_EQ(util.NextId(counters, "tesztszamlalo"), 1);
  EXPECT_EQ(util.NextId(counters, "TesztSzamlalo"), 2);
  EXPECT_EQ(util.NextId(counters, "masik"), 1);
  counters["table_name"] = "TESZTSZAMLALO";
  ASSERT_TRUE(counters.Find(DbDescription::kStepBeforeFirst));
  EXPECT_EQ(static_cast<long>(counters["nextid"]), 3);
}

}  // namespace
