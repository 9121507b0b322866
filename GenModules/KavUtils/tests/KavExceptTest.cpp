/*
 * Tests the base exception family and the keyed map built on it. Codes map to standard texts and
 * to the error and failure classes, positions are formatted through a printf-style pattern, and
 * arguments fill %s markers. A derived class can supply its own message table through GetMessage
 * or a fixed text through ownText_. KaMap lookups of missing keys throw code 8 instead of
 * inserting.
 */
#include "KaMap.h"
#include "KavExcept.h"

#include <gtest/gtest.h>

#include "Cp1250.h"

namespace {

std::string Utf8(const char* cp1250) { return kav::Cp1250ToUtf8(cp1250); }

TEST(KavExceptBase, StandardTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0, "Nincs hiba!"},
      {1, "Ismeretlen hiba!"},
      {8, "Hiányzó objektum!"},
      {13, "Érvénytelen paraméter"},
      {19, "Adattípus ütközés"},
      {20, "Ismeretlen hiba!"},
      {250, "Inicializáció megszakadt"},
      {251, "Ismeretlen hiba!"},
      {-1, "Ismeretlen hiba!"},
  };
  // Codes 20, 251 and -1 have no text of their own and get the same unknown-error text as code 1.
  for (const auto& c : cases) EXPECT_EQ(Utf8(KavExceptBase(c.code).what()), c.text) << c.code;
}

TEST(KavExceptBase, Classification) {
  struct Case {
    int code;
    bool error;
    bool failure;
  } cases[] = {
      {-1, true, true},  {0, false, true},  {1, true, true},    {4, true, true},
      {5, false, true},  {7, false, true},  {8, true, true},    {9, true, true},
      {10, false, true}, {19, false, true}, {249, false, true}, {250, true, true},
      {499, true, true},
  };
  for (const auto& c : cases) {
    KavExceptBase e(c.code);
    // Per row: IsError is true for -1, 1, 4, 8, 9, 250 and 499. IsFailure is true for every listed
    // code, and IsCritical is false for every one.
    EXPECT_EQ(e.IsError(), c.error) << c.code;
    EXPECT_EQ(e.IsFailure(), c.failure) << c.code;
    EXPECT_FALSE(e.IsCritical());
    EXPECT_EQ(e.GetCategory(), "generic");
  }
}

TEST(KavExceptBase, PositionText) {
  KavExceptBase none(3);
  // Without a position the result is "" whatever the pattern.
  EXPECT_EQ(none.PosAsString("Modul: %s\nEljárás: %s\nSor: %d"), "");
  KavExceptBase at(3, KavErrPos("DbDesc", "DbDescription::_SelectGe", 42));
  // The pattern receives file, procedure and line, in that order.
  EXPECT_EQ(at.PosAsString("%s|%s|%d"), "DbDesc|DbDescription::_SelectGe|42");
  KavExceptBase longPos(3, KavErrPos(std::string(400, 'm').c_str(), "P::Q", 1));
  // 400 + 4 + 1 = 405 characters would come out, and the result is cut to 259.
  EXPECT_EQ(longPos.PosAsString("%s%s%d").size(), 259u);
}

TEST(KavExceptBaseArg, InsertsArgumentsLeftToRight) {
  struct Case {
    const char* text;
    StringVector args;
    const char* result;
  } cases[] = {
      {"a %s b %s",
       StringVector() << "X"
                      << "Y",
       "a X b Y"},
      {"a %s",
       StringVector() << "X"
                      << "Y",
       "a X\n (Y)"},
      {"none",
       StringVector() << "X"
                      << "Y",
       "none\n (X, Y)"},
      {"keep %s", StringVector(), "keep %s"},
      {"%s and %s",
       StringVector() << "<%s>"
                      << "Z",
       "<Z> and %s"},
      {"%d %s", StringVector() << 5, "%d 5"},
  };
  for (const auto& c : cases) {
    KavExceptBaseArg e(0, KavErrPos(), c.args);
    // Inserted text is searched again: "<%s>" fills the first %s, Z then fills the %s it brought
    // in, and the original second %s is left. %d is never filled.
    EXPECT_EQ(e.InsertArgs(c.text), c.result) << c.text;
  }
}

TEST(KavExceptBaseArg, WhatUsesTheCodesText) {
  KavExceptBaseArg e(10, KavErrPos("KavUtils", "ToString", 1),
                     StringVector() << "FractCount" << 17);
  // The code 10 text has no %s, so both arguments go into parentheses.
  EXPECT_EQ(Utf8(e.what()), "Az érték túl nagy!\n (FractCount, 17)");
  KavExceptBaseArg copy(e);
  // The copy keeps the formatted text and the position.
  EXPECT_STREQ(copy.what(), e.what());
  EXPECT_EQ(copy.GetPos().procedure, "ToString");
}

TEST(StringVector, NumbersAsDecimal) {
  StringVector v;
  v << -12 << 4294967295ul << "t" << std::string("s");
  EXPECT_EQ(v, (KaVector<std::string>{"-12", "4294967295", "t", "s"}));
}

TEST(KaMap, LookupOfMissingKeyThrowsCode8AndInsertsNothing) {
  KaMap<std::string, int> m;
  // Unlike std::map, a missing key throws and adds nothing. Insert refuses a duplicate and keeps
  // the first value.
  EXPECT_THROW(m["x"], KaMapExcept);
  EXPECT_TRUE(m.empty());
  EXPECT_TRUE(m.Insert("x", 1));
  EXPECT_FALSE(m.Insert("x", 2));
  EXPECT_EQ(m["x"], 1);
  try {
    m["y"];
    FAIL();
  } catch (const KavExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 8);
    EXPECT_EQ(e.PosAsString("%s%s%d"), "");
    EXPECT_EQ(Utf8(e.what()), "Hiányzó objektum!");
  }
}

// A derived exception with its own message table, as the client library's errors have.
struct TableError : KavExceptBaseArg {
  TableError(int code, const char* text, const StringVector& args)
      : KavExceptBaseArg(code, KavErrPos("DbDesc", "DbDescription::_Find", 7), args), text_(text) {}
  // what() formats the arguments into this text. An empty text falls back to the code's standard
  // text, and nullptr for a code without one gives the unknown-error text.
  const char* GetMessage() const override { return text_; }
  const char* text_;
};

struct OwnTextError : KavExceptBase {
  // A non-empty ownText_ is returned as is, bypassing the code table. An empty one falls back to
  // the code's text.
  OwnTextError(int code, const char* text) : KavExceptBase(code) { ownText_ = text; }
};

TEST(KavExceptBase, OwnTextReplacesTheCodesText) {
  EXPECT_STREQ(OwnTextError(8, "saját").what(), "saját");
  EXPECT_STREQ(OwnTextError(-5, "saját").GetMessage(), "saját");
  EXPECT_EQ(Utf8(OwnTextError(8, "").what()), "Hiányzó objektum!");
}

TEST(KavExceptBaseArg, WhatTakesTheClassesMessage) {
  const TableError found(2001, "Nincs %s",
                         StringVector() << "rekord"
                                        << "X");
  EXPECT_STREQ(found.what(), "Nincs rekord\n (X)");
  const KavExceptBase& asBase = found;
  EXPECT_STREQ(asBase.what(), "Nincs rekord\n (X)");
  // A table without a text for the code falls back to the code's standard text.
  EXPECT_EQ(Utf8(TableError(10, "", StringVector() << "a").what()), "Az érték túl nagy!\n (a)");
  EXPECT_EQ(Utf8(TableError(2001, nullptr, StringVector()).what()), "Ismeretlen hiba!");
}

TEST(KaMap, ConstLookupThrowsToo) {
  KaMap<long, bool> m;
  m.Insert(3, true);
  const auto& view = m;
  EXPECT_TRUE(view[3]);
  // The const operator throws in the same way and leaves the size at 1.
  EXPECT_THROW(view[4], KaMapExcept);
  EXPECT_EQ(m.size(), 1u);
}

}  // namespace
