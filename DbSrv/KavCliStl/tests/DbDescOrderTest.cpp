// Ordering the row list and aggregating over it.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace enginetest {
namespace {

using OrderTest = EngineDb;

TEST_F(OrderTest, OrderingIsStableAndWithoutCase) {
  AddItem(1, "alma");
  AddItem(2, "Barack");
  AddItem(3, "Alma");
  // The selected list holds the three rows in insertion order, ids 1, 2, 3, so "alma" and "Alma"
  // tie when compared without case.
  ASSERT_TRUE(db_.Select("ITEM", "", DbDescription::kStepFirst));
  // The field is named in lower case. Sorting ignores case and keeps equal names in list order:
  // alma (1) stays before Alma (3). Order then reports the field upper-cased.
  db_.OrderBy("ITEM", "name", false);
  EXPECT_EQ(Column("ITEM", "NAME"), (std::vector<std::string>{"alma", "Alma", "Barack"}));
  EXPECT_EQ(db_.Order("item"), "NAME");
  EXPECT_EQ(GetInt("ITEM", "ID"), 1);  // current index 0: the new first row

  // Descending order is the ascending order turned round, ties included: Barack, Alma, alma. The
  // work buffer follows the new first row, id 2.
  db_.OrderBy("ITEM", "NAME", true);
  EXPECT_EQ(Column("ITEM", "NAME"), (std::vector<std::string>{"Barack", "Alma", "alma"}));
  EXPECT_EQ(GetInt("ITEM", "ID"), 2);

  // Ordering by ID stores ID as the table's order field. The empty name on the next line falls
  // back to it.
  db_.OrderBy("ITEM", "ID", false);
  db_.OrderBy("ITEM", "", true);  // the stored field again
  EXPECT_EQ(Ids(), (std::vector<int>{3, 2, 1}));

  // A new Select drops the stored order field, so an empty name has nothing to fall back on.
  ASSERT_TRUE(db_.Select("ITEM", "", DbDescription::kStepBeforeFirst));
  EXPECT_EQ(db_.Order("ITEM"), "");
  StringVector args;
  EXPECT_EQ(CodeOf([&] { db_.OrderBy("ITEM", "", false); }, &args), kDbErrField);
  // DAY can be summed but not ordered. The error carries the table and the field as its arguments.
  EXPECT_EQ(CodeOf([&] { db_.OrderBy("ITEM", "DAY", false); }, &args), kDbErrFieldOperation);
  EXPECT_EQ(args, (StringVector() << "ITEM"
                                  << "DAY"));
  // Neither failed call touched the list, which is still in selection order.
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
}

// With no rows, OrderBy still records the upper-cased field and zeroes the work buffer: the ID set
// to 4 reads back 0.
TEST_F(OrderTest, OrderingAnEmptyListStoresTheFieldAndClearsTheBuffer) {
  Set("ITEM", "ID", 4);
  db_.OrderBy("ITEM", "score", false);
  EXPECT_EQ(db_.Order("ITEM"), "SCORE");
  EXPECT_EQ(GetInt("ITEM", "ID"), 0);
  EXPECT_EQ(CodeOf([&] { db_.Order("nosuch"); }), kDbErrTable);
}

TEST_F(OrderTest, AggregatesGiveTheirTextForms) {
  // Worked values: ID sum 1+2+4 = 7, and average 7/3 shown with six digits. AMOUNT sums
  // 0.5+0.25+1.0. DAY sums 20240101+20240102+20240103 = 60720306, shown as 6.07203e+07.
  AddItem(1, "b", 1, 5, 0.5, 20240101);
  AddItem(2, "C", 2, -3, 0.25, 20240102);
  AddItem(4, "a", 4, 7, 1.0, 20240103);
  // Before any Select the row list is empty, and every aggregate gives "0", even Max on a text
  // field.
  EXPECT_EQ(db_.DoAggregate("ITEM", "ID", DbDescription::kAggSum), "0");  // no rows yet
  EXPECT_EQ(db_.DoAggregate("ITEM", "NAME", DbDescription::kAggMax), "0");
  EXPECT_EQ(db_.DoAggregate("ITEM", "*", DbDescription::kAggCount), "0");
  ASSERT_TRUE(db_.Select("ITEM", "", DbDescription::kStepBeforeFirst));
  // Max and Min on NAME ignore case: C outranks b, which a case-sensitive byte comparison would
  // not allow.
  struct Case {
    const char* field;
    uint8_t operation;
    const char* text;
  } cases[] = {
      {"*", DbDescription::kAggCount, "3"},       {"NAME", DbDescription::kAggCount, "3"},
      {"ID", DbDescription::kAggSum, "7"},        {"ID", DbDescription::kAggAvg, "2.33333"},
      {"AMOUNT", DbDescription::kAggSum, "1.75"}, {"NAME", DbDescription::kAggMax, "C"},
      {"NAME", DbDescription::kAggMin, "a"},      {"SCORE", DbDescription::kAggMin, "-3"},
      {"SCORE", DbDescription::kAggMax, "7"},     {"DAY", DbDescription::kAggSum, "6.07203e+07"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db_.DoAggregate("ITEM", c.field, c.operation), c.text) << c.field << int(c.operation);
  EXPECT_EQ(GetInt("ITEM", "ID"), 0) << "the work buffer is not touched";

  StringVector args;
  // DAY takes Sum, as the cases above show, but not Max.
  EXPECT_EQ(CodeOf([&] { db_.DoAggregate("ITEM", "DAY", DbDescription::kAggMax); }, &args),
            kDbErrFieldOperation);
  // The args set by the previous call are overwritten here, so only the table remains.
  EXPECT_EQ(CodeOf([&] { db_.DoAggregate("ITEM", "ID", 5); }, &args), kDbErrNoSummable);
  EXPECT_EQ(args, StringVector("ITEM"));
  // The field is checked before the operation: the same operation on an unknown field raises
  // kDbErrField instead.
  EXPECT_EQ(CodeOf([&] { db_.DoAggregate("ITEM", "NOPE", 5); }), kDbErrField);
  EXPECT_EQ(CodeOf([&] { db_.DoAggregate("ITEM", "NAME", DbDescription::kAggSum); }),
            kDbErrFieldOperation);
}

}  // namespace
}  // namespace enginetest
