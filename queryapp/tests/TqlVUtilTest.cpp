#include "TqlVUtil.h"

#include <QComboBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include "../../platform/report/tests/QtApp.h"

namespace {

TEST(TqlVUtil, DatesConvertBothWays) {
  const struct {
    int32_t number;
    QDate date;
  } cases[] = {
      {20051231, QDate(2005, 12, 31)}, {20000229, QDate(2000, 2, 29)},
      {19990101, QDate(1999, 1, 1)},   {20240301, QDate(2024, 3, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TqlVUtil::IntToDate(c.number), c.date) << c.number;
    EXPECT_EQ(TqlVUtil::DateToInt(c.date), c.number) << c.number;
  }
  EXPECT_FALSE(TqlVUtil::IntToDate(0).isValid());
  EXPECT_EQ(TqlVUtil::DateToInt(QDate()), 0);
}

TEST(TqlVUtil, ANumberThatIsNoDateRaisesAConversionErrorNamingIt) {
  for (int32_t bad : {20051232, 20051300, 20050001, 20050100, 19000229, 1, 99999999, -20050101}) {
    try {
      TqlVUtil::IntToDate(bad);
      ADD_FAILURE() << bad << " converted";
    } catch (const KavConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(bad)), std::string::npos) << e.what();
    }
  }
}

TEST(TqlVUtil, TextToLongReadsTheLeadingDecimalNumber) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"00000000000000000000012", 12}, {"  42abc", 42}, {"-7", -7}, {"+8", 8},
      {"", 0},                         {"abc", 0},      {"-", 0},   {"4294967297", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(TqlVUtil::TextToLong(c.text), c.value) << c.text;
}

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
  auto* item = new QListWidgetItem("egy", &list);
  item->setData(Qt::UserRole, 5);
  list.setCurrentRow(0);
  EXPECT_EQ(util.ListId(&list), 5);
}

}  // namespace
