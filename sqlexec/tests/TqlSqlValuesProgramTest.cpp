// What a script's values become, as a user runs the program and a second process (kavdb dump)
// reads the rows back: text the code page cannot hold, SYSDATE wherever a value stands, numbers
// that a field cannot hold or that go on with other characters, the rows a condition on a number
// finds, and the transaction a failed statement leaves.
#include <iterator>
#include <string>
#include <vector>

#include "TqlSqlAdminFixture.h"

namespace {

using tqlsqltest::Outcome;

const char* const kValuesShop =
    "tablespace SHOP 30\n"
    "version 1 0 0 1\n"
    "table note\n"
    "  field nday   l     unique\n"
    "  field ntext  c 10\n"
    "table city\n"
    "  field cid    l     unique\n"
    "  field cname  c 20  key\n"
    "table nums\n"
    "  field nid    l     unique\n"
    "  field ns     s\n"
    "  field ni     i\n"
    "  field nd     d\n"
    "  field nf     f\n"
    "  field nbig   F\n"
    "table meas\n"
    "  field wid    c 4   unique\n"
    "  field wf     f\n"
    "  field wd     F\n"
    "  field ws     s\n"
    "  field wus    s     unsigned\n"
    "  field wi     i\n"
    "  field wl     l     key\n"
    "  field wul    l     unsigned\n"
    "  field wdd    d\n"
    "  field wk     f     key\n"
    "  field wtag   c 4\n"
    "  field wkd    F     key\n"
    "  field wks    s     key\n"
    "  field wki    i     key\n"
    "  field wkul   l     key unsigned\n"
    "  field wkdd   d     key\n"
    "  field wc     l     key\n";

class TqlSqlValues : public tqlsqltest::TqlSqlAdminProgram {
 protected:
  void SetUp() override {
    TqlSqlAdminProgram::SetUp();
    MakeService(kValuesShop);
  }
  // The table's committed rows as another process reads them, without the header line.
  std::string Rows(const std::string& table) {
    const std::string dump = Dump("SHOP", table);
    return dump.substr(dump.find('\n') + 1);
  }
};

TEST_F(TqlSqlValues, CharactersTheCodePageCannotHoldRefuseTheirStatement) {
  const Outcome r = RunScript(
      "INSERT INTO city VALUES (7, '?\?');\n"
      "DELETE FROM city WHERE cname = '日本';\n"
      "INSERT INTO city VALUES (8, '日本€ő😀');\n"
      "-- 日本 in a comment stores nothing\n"
      "INSERT INTO city VALUES (9, 'ő€');\r\n"
      "INSERT INTO city VALUES (10,\n'x😀');\n"
      "COMMIT;\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "1 record inserted.\n"
            "Hibás mezőérték!\n (U+65E5 nem tárolható karakter, 2. sor)\n"
            "Hibás mezőérték!\n (U+65E5 nem tárolható karakter, 3. sor)\n"
            "1 record inserted.\n"
            "Hibás mezőérték!\n (U+1F600 nem tárolható karakter, 7. sor)\n"
            "Transaction commited.\n");
  EXPECT_EQ(Rows("city"), "7\t?\?\n9\tő€\n");
}

TEST_F(TqlSqlValues, SysdateInAnyCaseIsTheDateWhereverAValueStands) {
  const Outcome r = RunScript(
      "INSERT INTO note VALUES (SYSDATE, 'x');\n"
      "INSERT INTO note VALUES (1,SYSDATE);\n"
      "INSERT INTO note (nday,ntext) VALUES (2,sysDate);\n"
      "INSERT INTO note VALUES (3, 'y');\n"
      "UPDATE note SET ntext = Sysdate WHERE nday = 3;\n"
      "INSERT INTO note VALUES (4, 'SYSDATE');\n"
      "DELETE FROM note WHERE nday=sysdate;\n"
      "COMMIT;\n");
  EXPECT_EQ(r.out,
            "1 record inserted.\n1 record inserted.\n1 record inserted.\n1 record inserted.\n"
            "1 record updated.\n1 record inserted.\n1 record deleted.\nTransaction commited.\n");
  // The row keyed by the date went again with the DELETE; the others hold the date as text.
  const std::string rows = Rows("note");
  ASSERT_GE(rows.size(), 10u) << rows;
  const std::string date = rows.substr(2, 8);
  EXPECT_EQ(date.find_first_not_of("0123456789"), std::string::npos) << rows;
  EXPECT_EQ(rows, "1\t" + date + "\n2\t" + date + "\n3\t" + date + "\n4\tSYSDATE\n");
}

// Every numeric field type stores a number as written or refuses it, naming field and value;
// a WHERE refuses the same values.
TEST_F(TqlSqlValues, NumbersAreStoredAsWrittenOrRefused) {
  ASSERT_EQ(RunScript("INSERT INTO city VALUES (3, 'c');\nCOMMIT;\n").status, 0);
  struct Case {
    const char* statement;
    const char* out;  // empty: stored
  } cases[] = {
      {"INSERT INTO city VALUES (4294967297, 'a')", "(CITY, CID, 4294967297)"},
      {"INSERT INTO city VALUES (99999999999, 'b')", "(CITY, CID, 99999999999)"},
      {"INSERT INTO city VALUES (-2147483649, 'c')", "(CITY, CID, -2147483649)"},
      {"INSERT INTO city VALUES (12abc, 'd')", "(CITY, CID, 12abc)"},
      {"INSERT INTO city VALUES ('', 'e')", "(CITY, CID, )"},
      {"UPDATE city SET cid = 4294967300 WHERE cid = 3", "(CITY, CID, 4294967300)"},
      {"UPDATE city SET cid = 4x WHERE cid = 3", "(CITY, CID, 4x)"},
      {"INSERT INTO nums (nid, ns) VALUES (1, 32768)", "(NUMS, NS, 32768)"},
      {"INSERT INTO nums (nid, ns) VALUES (1, 7s)", "(NUMS, NS, 7s)"},
      {"INSERT INTO nums (nid, ni) VALUES (1, 2147483648)", "(NUMS, NI, 2147483648)"},
      {"INSERT INTO nums (nid, nd) VALUES (1, -1)", "(NUMS, ND, -1)"},
      {"INSERT INTO nums (nid, nf) VALUES (1, 1e39)", "(NUMS, NF, 1e39)"},
      {"INSERT INTO nums (nid, nf) VALUES (1, 1.5x)", "(NUMS, NF, 1.5x)"},
      {"INSERT INTO nums (nid, nbig) VALUES (1, 1e400)", "(NUMS, NBIG, 1e400)"},
      {"INSERT INTO nums (nid, nbig) VALUES (1, '2.5e')", "(NUMS, NBIG, 2.5e)"},
      {"INSERT INTO nums VALUES (1, -32768, -2147483648, 4294967295, 1.5, -2.5e-3)", ""},
      {"INSERT INTO nums VALUES (2, '32767', +7, 0, .5, 1E+300)", ""},
      // A float field would hold these only as 0 or as infinity; mere rounding is kept.
      {"INSERT INTO nums (nid, nf) VALUES (5, 1e-50)", "(NUMS, NF, 1e-50)"},
      {"INSERT INTO nums (nid, nf) VALUES (5, -1e-50)", "(NUMS, NF, -1e-50)"},
      {"INSERT INTO nums (nid, nf) VALUES (5, 1e300)", "(NUMS, NF, 1e300)"},
      {"INSERT INTO nums (nid, nbig) VALUES (5, 1e-400)", "(NUMS, NBIG, 1e-400)"},
      {"INSERT INTO nums (nid, nf) VALUES (5, 3.4028236e38)", "(NUMS, NF, 3.4028236e38)"},
      // The largest double shown in 16 digits lies beyond it.
      {"INSERT INTO nums (nid, nbig) VALUES (5, 1.797693134862316e+308)",
       "(NUMS, NBIG, 1.797693134862316e+308)"},
      {"UPDATE nums SET nf = 1e-50 WHERE nid = 2", "(NUMS, NF, 1e-50)"},
      {"INSERT INTO nums VALUES (3, 0, 0, 0, 1e-40, 4.9e-324)", ""},
      {"INSERT INTO nums VALUES (4, 0, 0, 0, 0.1, 0e-400)", ""},
  };
  std::string script, expected;
  for (const Case& c : cases) {
    script += std::string(c.statement) + ";\n";
    expected += *c.out ? "Hibás mezőérték!\n " + std::string(c.out) + "\n"
                       : std::string("1 record inserted.\n");
  }
  script +=
      "DELETE FROM city WHERE cid = 12abc;\nDELETE FROM city WHERE cid = 4294967299;\n"
      "DELETE FROM nums WHERE nf = 1e-50;\nSELECT nid FROM nums WHERE nbig <> -1e-400;\n";
  expected +=
      "A feltételben adott érték hibás: 12abc\nA feltételben adott érték hibás: 4294967299\n"
      "A feltételben adott érték hibás: 1e-50\nA feltételben adott érték hibás: -1e-400\n";
  const Outcome r = RunScript(script + "COMMIT;\n");
  EXPECT_EQ(r.out, expected + "Transaction commited.\n");
  EXPECT_EQ(Rows("city"), "3\tc\n");
  EXPECT_EQ(Rows("nums"),
            "1\t-32768\t-2147483648\t4294967295\t1.5\t-0.0025\n"
            "2\t32767\t7\t0\t0.5\t1e+300\n"
            "3\t0\t0\t0\t9.99994610111476e-41\t4.940656458412465e-324\n"
            "4\t0\t0\t0\t0.1000000014901161\t0\n");
}

// A condition on a numeric field matches exactly the rows an INSERT of the same literal wrote:
// the literal is held as the field holds it, so 0.1 finds the float 0.1 an INSERT stored, and
// a double is told from its neighbours. "=" and "<>" agree on a key (the record engine selects
// by it) and on any other field, alone, in UPDATE and DELETE, on a joined table and on the main
// table of a join; "<>" keeps the table's row order.
TEST_F(TqlSqlValues, AConditionMatchesTheRowsAnInsertOfItsValueWrote) {
  struct Case {
    const char* field;
    const char* stored;  // written into the case's own row; the other rows hold 0 there
    const char* probe;   // the value of the conditions
    bool matches;
  } cases[] = {
      {"wf", "0.1", "0.1", true},
      {"wf", "-0.1", "-0.1", true},
      {"wf", "0.2", "0.2000000001", true},   // the same float
      {"wf", "0.25", "0.2500001", false},    // three floats away
      {"wf", "16777216", "16777217", true},  // past a float's 24 bits
      {"wf", "1e-40", "1e-40", true},        // below the normal floats
      {"wd", "0.1", "0.1", true},
      {"wd", "0.30000000000000004", "0.30000000000000004", true},  // 17 digits
      {"wd", "1.0000000000000002", "1", false},
      {"wd", "-2.5e-3", "-0.0025", true},
      {"ws", "-32768", "-32768", true},
      {"ws", "-5", "-5", true},
      {"wus", "65535", "65535", true},
      {"wi", "-2147483648", "-2147483648", true},
      {"wl", "-7", "-7", true},
      {"wul", "4294967295", "4294967295", true},
      {"wdd", "20261215", "20261215", true},
      {"wk", "0.1", "0.1", true},  // a key: the record engine selects by it
      {"wk", "-1.5", "-1.5", true},
      {"wk", "0.2", "0.2000000001", true},
      {"wk", "0.25", "0.2500001", false},
      {"wkd", "0.1", "0.1", true},
      {"wkd", "-2.5e-3", "-0.0025", true},
      {"wkd", "0.30000000000000004", "0.30000000000000004", true},
      {"wkd", "1.0000000000000002", "1", false},  // alike in 16 digits
      {"wkd", "3", "3.0000000000000004", false},
      {"wkd", "2.0000000000000004", "2", false},
      {"wks", "-32768", "-32768", true},
      {"wki", "-2147483648", "-2147483648", true},
      {"wl", "5", "6", false},
      {"wkul", "4294967295", "4294967295", true},
      {"wkdd", "20261215", "20261215", true},
  };
  const int rows = static_cast<int>(std::size(cases));
  std::string script;
  for (int i = 0; i < rows; ++i)
    script += "INSERT INTO meas (wid, " + std::string(cases[i].field) + ") VALUES ('R" +
              std::to_string(i) + "', " + cases[i].stored + ");\n";
  script += "INSERT INTO city VALUES (0, 'z');\nCOMMIT;\n";
  std::string expected;
  for (int i = 0; i <= rows; ++i) expected += "1 record inserted.\n";
  expected += "Transaction commited.\n";
  const auto count = [](int n, const char* text) { return std::to_string(n) + text; };
  const auto row = [](int i) {
    std::string text = "R" + std::to_string(i);
    text.resize(6, ' ');
    return text + "\n";
  };
  for (int i = 0; i < rows; ++i) {
    const Case& c = cases[i];
    const std::string is = std::string(" ") + c.field + " = " + c.probe + ";\n";
    const std::string isNot = std::string(" ") + c.field + " <> " + c.probe + ";\n";
    const std::string equal = " WHERE" + is, unequal = " WHERE" + isNot;
    // Joined: meas as the detail of city, whose filter joins as an equal value, and as the
    // main table of the join.
    script += "SELECT wid FROM meas" + equal + "SELECT wid FROM meas" + unequal +
              "SELECT wid FROM city, meas WHERE wc = cid AND" + is +
              "SELECT wid FROM meas, city WHERE cid = wc AND" + isNot +
              "UPDATE meas SET wtag = 'x'" + equal + "UPDATE meas SET wtag = 'y'" + unequal +
              "DELETE FROM meas" + unequal + "DELETE FROM meas" + equal + "ROLLBACK;\n";
    const int hit = c.matches ? 1 : 0;
    std::string others;
    for (int j = 0; j < rows; ++j)
      if (j != i || !c.matches) others += row(j);
    const std::string found = count(hit, " row selected.\nWID   \n") + (c.matches ? row(i) : "");
    const std::string rest = count(rows - hit, " row selected.\nWID   \n") + others;
    expected += found + rest + found + rest + count(hit, " record updated.\n") +
                count(rows - hit, " record updated.\n") + count(rows - hit, " record deleted.\n") +
                count(hit, " record deleted.\n") + "Transaction aborted.\n";
  }
  // Joined by another key field.
  script +=
      "SELECT wid FROM city, meas WHERE wl = cid AND wf = 0.1;\n"
      "SELECT wid FROM city, meas WHERE wl = cid AND wd = 0.30000000000000004;\n"
      "SELECT wid FROM city, meas WHERE wl = cid AND wus = 65535;\n"
      "SELECT wid FROM city, meas WHERE wl = cid AND wf = 0.2500001;\n";
  expected +=
      "1 row selected.\nWID   \nR0    \n"
      "1 row selected.\nWID   \nR7    \n"
      "1 row selected.\nWID   \nR12   \n"
      "0 row selected.\nWID   \n";
  const Outcome r = RunScript(script);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
}

// The text shown for a float field's value, typed back, finds its row (by a key too) and is
// stored as the same float, the largest and the smallest floats included.
TEST_F(TqlSqlValues, AFloatIsFoundAndStoredAsItIsShown) {
  struct Case {
    const char* written;
    const char* shown;
  } cases[] = {
      {"3.4028235e38", "3.402823466385289e+38"},   {"-3.4028235e38", "-3.402823466385289e+38"},
      {"1.17549435e-38", "1.175494350822288e-38"}, {"1e-45", "1.401298464324817e-45"},
      {"-1e-45", "-1.401298464324817e-45"},        {"0.1", "0.1000000014901161"},
  };
  std::string script, expected, rows;
  for (size_t i = 1; i <= std::size(cases); ++i) {
    const std::string id = std::to_string(i), written = cases[i - 1].written;
    script += "INSERT INTO nums (nid, nf) VALUES (" + id + ", " + written +
              ");\nINSERT INTO meas (wid, wk) VALUES ('F" + id + "', " + written + ");\n";
    expected += "1 record inserted.\n1 record inserted.\n";
  }
  script += "COMMIT;\n";
  expected += "Transaction commited.\n";
  // One row of one column as the console prints it: the column as wide as its type, a longer
  // value whole.
  const auto column = [](const std::string& name, const std::string& value, size_t width) {
    const auto pad = [&](std::string text) {
      if (text.size() < width) text.resize(width, ' ');
      return text + " \n";
    };
    return "1 row selected.\n" + pad(name) + pad(value);
  };
  for (size_t i = 1; i <= std::size(cases); ++i) {
    const std::string id = std::to_string(i), shown = cases[i - 1].shown;
    script += "SELECT nf FROM nums WHERE nid = " + id +
              ";\nSELECT nid FROM nums WHERE nf = " + shown +
              ";\nSELECT wid FROM meas WHERE wk = " + shown + ";\nUPDATE nums SET nf = " + shown +
              " WHERE nf = " + shown + ";\nINSERT INTO nums (nid, nf) VALUES (1" + id + ", " +
              shown + ");\n";
    expected += column("NF", shown, 16) + column("NID", id, 12) + column("WID", "F" + id, 5) +
                "1 record updated.\n1 record inserted.\n";
    rows += id + "\t0\t0\t0\t" + shown + "\t0\n";
  }
  script += "COMMIT;\n";
  expected += "Transaction commited.\n";
  const Outcome r = RunScript(script);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
  std::string again;
  for (size_t i = 1; i <= std::size(cases); ++i)
    again += "1" + std::to_string(i) + "\t0\t0\t0\t" + cases[i - 1].shown + "\t0\n";
  EXPECT_EQ(Rows("nums"), rows + again);
}

// INSERT, DELETE and UPDATE open the script's transaction as soon as their table is known, also
// when they then fail or match no row; a statement that never ran opens nothing.
TEST_F(TqlSqlValues, EveryWriteStatementOnATableOpensTheTransaction) {
  struct Case {
    const char* statement;
    const char* rollback;
  } cases[] = {
      {"INSERT INTO city VALUES (1)", "Transaction aborted."},
      {"INSERT INTO city VALUES (1x, 'a')", "Transaction aborted."},
      {"UPDATE city SET cname = 'x' WHERE cid = 99", "Transaction aborted."},
      {"DELETE FROM city WHERE cid = 99", "Transaction aborted."},
      {"DELETE FROM city", "Transaction aborted."},
      {"DELETE FROM nosuch", ""},
      {"INSERT INTO city VALUES (1, '日本')", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const Outcome r = RunScript(std::string(c.statement) + ";\nROLLBACK;\n");
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), std::string(c.rollback) + "\n")
        << r.out;
  }
  EXPECT_EQ(Rows("city"), "");
}

}  // namespace
