// Field sets built at run time, fields by position, local fields of a given type and the table's
// forwarders of locks, transactions, row blocks, options and compound keys.
#include <gtest/gtest.h>

#include "TestService.h"
#include "TqlTable.h"

namespace {

using testsvc::ErrorOf;

// Each test gets a new service and registry with the "partner" tablespace opened, and works on
// desc_, a copy of the registry's PARTNER description. Tests that build a second DbDescription
// from desc_ show that values written through one copy do not appear in the other.
class TqlTableExtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map_.SetDbHandler(svc_.Handle());
    ASSERT_TRUE(map_.OpenTablespace("partner", 0, 0, false));
    desc_ = map_["PARTNER"];
  }

  testsvc::Service svc_;
  DbDescMap map_;
  DbDescription desc_;
};

// Each case gives a type letter, the requested length and the expected stored length. For example,
// 'F' asked for 3 stores 8, and 's' asked for 7 stores 2. A 'c' field keeps the requested 10 but
// is refused with 0, and the unknown letters 'x' and 'k' are refused outright.
TEST(TqlFldLocal, TypeDecidesTheStoredLength) {
  struct Case {
    char type;
    short given;
    short stored;  // -1: refused with 2006
  };
  const Case cases[] = {{'F', 3, 8}, {'d', 0, 4},   {'f', 9, 4},  {'i', 1, 4},  {'l', 0, 4},
                        {'s', 7, 2}, {'c', 10, 10}, {'c', 0, -1}, {'x', 4, -1}, {'k', 4, -1}};
  for (const Case& c : cases) {
    StringVector args;
    // ErrorOf runs the lambda and returns the raised code, or -1 when nothing was raised, which is
    // why accepted cases expect -1. It also fills args with the error's arguments.
    const int code = ErrorOf(
        [&] {
          TqlFld f("T", "F1", c.type, c.given, true);
          EXPECT_EQ(f.GetFieldEntry().length, c.stored) << c.type;
          EXPECT_EQ(f.GetFieldEntry().type, c.type);
          EXPECT_EQ(f.GetFieldEntry().flags, 4);
          EXPECT_EQ(f.GetFieldEntry().offset, 0);
          EXPECT_TRUE(f.IsLocal());
          EXPECT_STREQ(f.GetTableName(), "T");
        },
        &args);
    EXPECT_EQ(code, c.stored < 0 ? kDbErrFieldOperation : -1) << c.type;
    // A refused field reports the table and field names as given, not upper-cased.
    if (c.stored < 0) {
      EXPECT_EQ(args, (StringVector() << "T"
                                      << "F1"));
    }
  }
  // With the last argument false the flags come out 0 instead of 4. A long assigned to the field
  // reads back through the long conversion unchanged.
  TqlFld plain("T", "F1", 'l', 0, false);
  EXPECT_EQ(plain.GetFieldEntry().flags, 0);
  plain = 12;
  EXPECT_EQ(static_cast<long>(plain), 12);
}

// Positions run from 0 to GetFldCount()-1, here 0..3, on both the const and non-const overloads.
// Out-of-range positions -1 and 4 raise kDbErrField with an empty argument list, unlike name
// lookups, which report the name.
TEST_F(TqlTableExtTest, FieldsByPosition) {
  TqlTable t(&desc_, "ugyfel");
  EXPECT_EQ(t.GetFldCount(), 4);
  EXPECT_STREQ(t[short(0)].GetFldName(), "AZON");
  const TqlTable& constant = t;
  EXPECT_STREQ(constant[short(3)].GetFldName(), "CIM_NEV");
  for (short position : {short(-1), short(4)}) {
    StringVector args;
    EXPECT_EQ(ErrorOf([&] { t[position]; }, &args), kDbErrField) << position;
    EXPECT_TRUE(args.empty());
  }
}

// The given names are upper-cased, and the later "NEV" repeat is dropped, so the order is NEV,
// AZON. Fields left out can no longer be looked up. A list containing one unknown name is refused
// whole: "irszam" exists but is still not added, and the previous list survives.
TEST_F(TqlTableExtTest, SetFieldNamesChecksEveryNameFirstAndKeepsTheFirstOfARepeat) {
  TqlTable t(&desc_, "ugyfel");
  // Clearing the flag first shows that SetFieldNames itself marks the table changed.
  t.SetChanged(false);
  t.SetFieldNames({"nev", "azon", "NEV"});
  EXPECT_TRUE(t.IsChanged());
  std::vector<std::string> names;
  t.GetFieldNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"NEV", "AZON"}));
  EXPECT_EQ(t.GetFldCount(), 2);
  EXPECT_STREQ(t[short(1)].GetFldName(), "AZON");
  EXPECT_EQ(ErrorOf([&] { t["irszam"]; }), kDbErrField);

  EXPECT_EQ(ErrorOf([&] { t.SetFieldNames({"irszam", "nincs"}); }), kDbErrField);
  t.GetFieldNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"NEV", "AZON"}));
  EXPECT_EQ(t.GetFldCount(), 2);
}

// A local field added to the table raises the count to 5. A field whose name matches an existing
// one regardless of case is refused, reported in the spelling given ("Nev"), and the count stays
// 5.
TEST_F(TqlTableExtTest, AddedLocalFieldsAreCopiedEmptyAndBoundFieldsFollowTheirOwnTable) {
  TqlTable t(&desc_, "ugyfel");
  t.AddField(TqlFld("UGYFEL", "SZAM", 'l', 0, true));
  t["szam"] = 5;
  EXPECT_EQ(t.GetFldCount(), 5);
  StringVector args;
  EXPECT_EQ(ErrorOf([&] { t.AddField(TqlFld("UGYFEL", "Nev", 'c', 4, false)); }, &args),
            kDbErrField);
  EXPECT_EQ(args, StringVector("Nev"));
  EXPECT_EQ(t.GetFldCount(), 5);

  DbDescription other(desc_);
  TqlTable u(&other, "ugyfel");
  u.SetFieldNames({"nev"});
  // After CopyFields, u has t's field names. The local SZAM arrives with its type but an empty
  // value, while t keeps 5. Bound fields in u write into u's own description, so desc_ still reads
  // "".
  u.CopyFields(t);
  EXPECT_EQ(u.GetFieldNames(), t.GetFieldNames());
  EXPECT_TRUE(u["szam"].IsLocal());
  EXPECT_EQ(u["szam"].GetFieldEntry().type, 'l');
  EXPECT_EQ(static_cast<std::string>(u["szam"]), "");
  EXPECT_EQ(static_cast<long>(t["szam"]), 5);
  u["nev"] = "Uj";
  EXPECT_EQ(other.GetFieldValue("UGYFEL", "NEV"), "Uj");
  EXPECT_EQ(desc_.GetFieldValue("UGYFEL", "NEV"), "");
}

// Update writes a bound field's buffer value into the stored row: the row appended as "Regi" reads
// "Uj" after a fresh Find.
TEST_F(TqlTableExtTest, FieldUpdateWritesTheRecordALocalFieldRefuses) {
  TqlTable t(&desc_, "ugyfel");
  t.SetIndex("azon");
  t.ClearRecBuffer();
  t["azon"] = 1L;
  t["nev"] = "Regi";
  t.Append();
  t["nev"] = "Uj";
  EXPECT_TRUE(t["nev"].Update());
  // The buffer is cleared before the Find, so "Uj" must come from the stored row and not from
  // leftovers.
  t.ClearRecBuffer();
  t["azon"] = 1L;
  ASSERT_TRUE(t.Find("azon", 0));
  EXPECT_EQ(static_cast<std::string>(t["nev"]), "Uj");

  StringVector args;
  // A field built on its own with the last argument false refuses Update with kDbErrNotStorable,
  // naming table and field.
  EXPECT_EQ(ErrorOf([&] { TqlFld("UGYFEL", "X", 'l', 0, false).Update(); }, &args),
            kDbErrNotStorable);
  EXPECT_EQ(args, (StringVector() << "UGYFEL"
                                  << "X"));
}

// A second TransactionBegin while one is open fails with kDbLibTransactionActive and names the new
// transaction "b". TransactionEnd(false) then closes the first.
TEST_F(TqlTableExtTest, ForwardersPassTheTableName) {
  TqlTable t(&desc_, "ugyfel");
  t.TransactionBegin("a");
  StringVector args;
  EXPECT_EQ(ErrorOf([&] { t.TransactionBegin("b"); }, &args), kDbLibTransactionActive);
  EXPECT_EQ(args, StringVector("b"));
  t.TransactionEnd(false);

  // Components match in any order and case. A single plain field is no compound key and gives "".
  EXPECT_EQ(t.GetCompoundIndexName({"cim_nev", "NEV"}), "NEVCIM");
  EXPECT_EQ(t.GetCompoundIndexName({"nev"}), "");
  std::vector<FIELD_ENTRY_S> entries;
  t.GetFieldEntries(entries);
  EXPECT_EQ(entries.size(), 5u);  // the compound key included

  t.AddTableOption(ttoKeepPosition);
  EXPECT_TRUE(t.GetTableOptions().count(ttoKeepPosition));
  t.DelTableOption(ttoClearOnFailedFind);
  EXPECT_EQ(t.GetTableOptions(), TqlTableOptions{ttoKeepPosition});
  // Setting the table's options writes through to the description's options for UGYFEL.
  t.SetTableOptions({});
  EXPECT_TRUE(desc_.GetTableOptions("UGYFEL").empty());

  // Rows come from a column list (2), a field-to-values map (1) and the current buffer (1), giving
  // 4. StoreBuffer with one zeroed row of the table's row length leaves exactly 1.
  EXPECT_TRUE(t.AppendBuffer("azon", {"3", "4"}));
  EXPECT_TRUE(t.AppendBuffer({{"AZON", {"5"}}}));
  t["azon"] = 6L;
  t.AppendBuffer();
  EXPECT_EQ(t.Size(), 4);
  std::vector<uint8_t> row(desc_.GetRowLength("ugyfel"), 0);
  t.StoreBuffer(row.data(), static_cast<int>(row.size()));
  EXPECT_EQ(t.Size(), 1);

  std::string holder;
  EXPECT_TRUE(t.LockRecord(1, &holder));
  EXPECT_TRUE(t.WhoMadeLock(1, &holder));
  EXPECT_TRUE(t.UnlockRecord(1));

  // A default-constructed table has no description: forwarders raise kDbErrNotInitialised and
  // GetDescription returns null.
  TqlTable unbound;
  EXPECT_EQ(ErrorOf([&] { unbound.TransactionBegin("x"); }), kDbErrNotInitialised);
  EXPECT_EQ(ErrorOf([&] { unbound.GetTableOptions(); }), kDbErrNotInitialised);
  EXPECT_EQ(unbound.GetDescription(), nullptr);
}

TEST_F(TqlTableExtTest, StepConstantsAreDirectionsNotPositions) {
  TqlTable t(&desc_, "ugyfel");
  EXPECT_TRUE(t.AppendBuffer("azon", {"1", "2", "3"}));
  // Typed constants pick the direction overload; plain ints would name position 5 and fail.
  EXPECT_FALSE(t.Step(5, 5));
  // With three rows, kStepLast lands on position 2 and kStepBeforeFirst on -1.
  t.Step(DbDescription::kStepLast, DbDescription::kStepLast);
  EXPECT_EQ(t.GetCursorPos(), 2);
  t.Step(DbDescription::kStepBeforeFirst, DbDescription::kStepBeforeFirst);
  EXPECT_EQ(t.GetCursorPos(), -1);
}

}  // namespace
