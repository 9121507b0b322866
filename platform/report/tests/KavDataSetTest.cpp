/*
 * Tests KavDataSet, a table of typed fields with rows walked by a cursor. The fixture declares one
 * field of each type: text, integer, float and date. Each test appends rows and then writes cells
 * by field name, either as text parsed into the field's type or through typed setters. It reads
 * the cells back through the cursor, or by row and column through At and DisplayText. Failures
 * surface as ReportError.
 */
#include "KavDataSet.h"

#include <gtest/gtest.h>

#include "ReportError.h"

namespace kavreport {
namespace {

// Fields are declared in SetUp before any row exists, because AddField raises once rows are
// present.
class KavDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.AddField("NAME", FieldType::kText, 5);
    data_.AddField("NUM", FieldType::kInteger);
    data_.AddField("VALUE", FieldType::kFloat);
    data_.AddField("WHEN", FieldType::kDate);
  }
  KavDataSet data_;
};

// NAME holds 5 bytes; cp1250 uses one byte per character, so the first five characters are kept.
TEST_F(KavDataSetTest, TextIsCutToTheFieldSizeInBytes) {
  data_.Append();
  data_.SetText("NAME", "\xC1rv\xEDzt\xFBr\xF5");  // "Árvíztűrő" in cp1250
  EXPECT_EQ(data_.AsText("NAME"), "\xC1rv\xEDz");
  data_.SetText("name", "abc");  // names compare without case
  EXPECT_EQ(data_.AsText("NAME"), "abc");
}

// Each case gives the text written and the text read back; an empty read-back means the cell is
// null.
TEST_F(KavDataSetTest, TextConvertsToTheFieldType) {
  struct Case {
    const char* field;
    const char* text;
    const char* shown;
  } cases[] = {
      {"NUM", "1998", "1998"},
      {"NUM", " -42 ", "-42"},
      {"NUM", "+7", "7"},
      {"NUM", "", ""},
      {"NUM", "2147483647", "2147483647"},
      {"VALUE", "0,5", "0.5"},
      {"VALUE", "3.25", "3.25"},
      {"VALUE", " ", ""},
      {"WHEN", "2024.02.29.", "2024.02.29."},
      {"WHEN", "2024.03.01", "2024.03.01."},
  };
  for (const Case& c : cases) {
    data_.Append();
    data_.SetText(c.field, c.text);
    EXPECT_EQ(data_.AsText(c.field), c.shown) << c.field << " <- '" << c.text << "'";
    // An empty expected text stands for a null cell, such as an empty or blank input.
    EXPECT_EQ(data_.IsNull(c.field), *c.shown == 0) << c.text;
  }
}

// The cases cover a bad character, one past the largest int32, a lone sign, a fraction in an
// integer, and a non-leap 29 February or a day-first date.
TEST_F(KavDataSetTest, TextThatIsNoValueOfTheTypeRaisesAndKeepsTheCell) {
  const struct {
    const char* field;
    const char* text;
  } cases[] = {{"NUM", "19a8"},   {"NUM", "2147483648"},   {"NUM", "-"},          {"NUM", "1.5"},
               {"VALUE", "1e5x"}, {"WHEN", "2023.02.29."}, {"WHEN", "29.02.2024"}};
  data_.Append();
  data_.SetInteger("NUM", 5);
  for (const auto& c : cases) {
    EXPECT_THROW(data_.SetText(c.field, c.text), ReportError) << c.field << " <- " << c.text;
  }
  // Each failed SetText left the cell as it was, so the earlier 5 survives.
  EXPECT_EQ(data_.AsInteger("NUM"), 5);
  // The throw is already checked above; this reads the message, which names both the text in
  // quotes and the field.
  try {
    data_.SetText("NUM", "19a8");
  } catch (const ReportError& e) {
    EXPECT_NE(std::string(e.what()).find("'19a8'"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("NUM"), std::string::npos) << e.what();
  }
}

TEST_F(KavDataSetTest, CursorWalksTheRowsInOrder) {
  EXPECT_TRUE(data_.IsEmpty());
  // On an empty set, First leaves the cursor at Eof straight away.
  data_.First();
  EXPECT_TRUE(data_.Eof());
  for (int i = 1; i <= 3; ++i) {
    data_.Append();
    data_.SetInteger("NUM", i);
  }
  EXPECT_EQ(data_.Count(), 3);
  EXPECT_FALSE(data_.IsEmpty());
  std::vector<int32_t> seen;
  for (data_.First(); !data_.Eof(); data_.Next()) seen.push_back(data_.AsInteger("NUM"));
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
  // The loop ends with the cursor past the last row, so reading a cell there raises.
  EXPECT_THROW(data_.AsInteger("NUM"), ReportError);  // past the end: no current row
}

TEST_F(KavDataSetTest, NewRowsAreNullAndTypesAreChecked) {
  data_.Append();
  for (const char* f : {"NAME", "NUM", "VALUE", "WHEN"}) {
    EXPECT_TRUE(data_.IsNull(f)) << f;
    EXPECT_EQ(data_.AsText(f), "") << f;
  }
  data_.SetDate("WHEN", QDate(2026, 1, 5));
  EXPECT_EQ(data_.AsText("WHEN"), "2026.01.05.");
  // An integer widens into a float field; the reverse, a float into NUM, raises below.
  data_.SetInteger("VALUE", 3);
  EXPECT_DOUBLE_EQ(data_.AsFloat("VALUE"), 3.0);
  EXPECT_THROW(data_.SetInteger("WHEN", 1), ReportError);
  EXPECT_THROW(data_.SetFloat("NUM", 1.5), ReportError);
  EXPECT_THROW(data_.SetDate("NAME", QDate(2026, 1, 5)), ReportError);
  EXPECT_THROW(data_.AsDate("NUM"), ReportError);
  EXPECT_THROW(data_.SetText("MISSING", "x"), ReportError);
}

// Cells of many rows side by side, some rewritten, read back by cursor and by index; a copy keeps
// its rows when the original is cleared.
TEST_F(KavDataSetTest, RowsKeepTheirOwnCellsAndCopiesAreDeep) {
  // Every third row has its NAME rewritten and cut to 5 bytes: i=3 gives "3xxxxxxx", which is cut
  // to "3xxxx". Odd rows get a VALUE and every fifth row gets a date, so the other cells stay
  // null.
  for (int i = 0; i < 300; ++i) {
    data_.Append();
    data_.SetText("NAME", "r" + std::to_string(i));
    if (i % 3 == 0) data_.SetText("NAME", std::to_string(i) + "xxxxxxx");  // rewritten, cut to 5
    data_.SetInteger("NUM", -i);
    if (i % 2) data_.SetFloat("VALUE", i / 4.0);
    if (i % 5 == 0) data_.SetDate("WHEN", QDate(2000, 1, 1).addDays(i));
  }
  // The copy must not share cells with data_: clearing and refilling data_ leaves the copy's 300
  // rows unchanged.
  KavDataSet copy = data_;
  data_.ClearRows();
  data_.Append();
  data_.SetText("NAME", "other");
  ASSERT_EQ(copy.Count(), 300);
  int i = 0;
  for (copy.First(); !copy.Eof(); copy.Next(), ++i) {
    const std::string name =
        i % 3 == 0 ? (std::to_string(i) + "xxxxxxx").substr(0, 5) : "r" + std::to_string(i);
    EXPECT_EQ(copy.AsText("NAME"), name) << i;
    EXPECT_EQ(copy.AsInteger("NUM"), -i);
    EXPECT_EQ(copy.IsNull("VALUE"), i % 2 == 0) << i;
    EXPECT_DOUBLE_EQ(copy.AsFloat("VALUE"), i % 2 ? i / 4.0 : 0.0);
    EXPECT_EQ(copy.AsDate("WHEN"), i % 5 == 0 ? QDate(2000, 1, 1).addDays(i) : QDate()) << i;
  }
  // At takes a row and a column, with columns in AddField order: 0 NAME, 1 NUM, 2 VALUE, 3 WHEN.
  // Row 4 is even, so its VALUE is null (monostate).
  EXPECT_EQ(std::get<std::string>(copy.At(3, 0)), "3xxxx");
  EXPECT_EQ(std::get<int32_t>(copy.At(299, 1)), -299);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(copy.At(4, 2)));
  // Row 10 is a multiple of 5, so WHEN is 2000-01-01 plus 10 days.
  EXPECT_EQ(copy.DisplayText(10, 3), "2000.01.11.");
  EXPECT_THROW(copy.At(300, 0), std::out_of_range);
  EXPECT_EQ(data_.AsText("NAME"), "other");
}

TEST_F(KavDataSetTest, FieldsAreFixedOnceRowsExist) {
  // "num" clashes with "NUM" because names compare without case; a text field of size 0 is refused
  // too.
  EXPECT_THROW(data_.AddField("num", FieldType::kInteger), ReportError);
  EXPECT_THROW(data_.AddField("EMPTY", FieldType::kText, 0), ReportError);
  data_.Append();
  EXPECT_THROW(data_.AddField("LATE", FieldType::kInteger), ReportError);
  data_.ClearRows();
  EXPECT_TRUE(data_.IsEmpty());
}

}  // namespace
}  // namespace kavreport
