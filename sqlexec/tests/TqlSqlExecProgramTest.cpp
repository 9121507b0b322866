// The statements of a script as a user runs them: INSERT, DELETE, UPDATE, COMMIT, ROLLBACK,
// queries with joins and ORDER BY, DESCRIBE. What a statement wrote is read back by a second
// process (kavdb dump), which sees committed rows only.
#include <string>
#include <vector>

#include "TqlSqlProgramFixture.h"

namespace {

using namespace tqlsqltest;

// city: a unique key and a text key; person: a compound unique key over (pcid, pid); plain: no
// unique key at all.
const char* const kShop =
    "tablespace SHOP 30\n"
    "version 1 0 0 1\n"
    "table city\n"
    "  field cid    l     unique\n"
    "  field note   c 10\n"
    "  field cname  c 20  key\n"
    "  field pop    i\n"
    "table person\n"
    "  field pid    l     unique\n"
    "  field pcid   l     key\n"
    "  field pname  c 12  key\n"
    "  key pkey unique pcid pid\n"
    "table plain\n"
    "  field pcode  l     key\n"
    "  field ptext  c 10\n";

// Loads four cities, four persons and two plain rows, then commits, so every test starts from
// committed data. The second city names only cid and cname, so its note dumps empty and its pop as
// 0. The two plain rows share pcode 1, which is possible only because plain has no unique key.
const char* const kLoad =
    "insert into city values (1, 'a', 'Budapest', 1700);\n"
    "insert into city (cid, cname) values (2, 'Bécs');\n"
    "insert into city values (3, NULL, 'Cegléd', 35);\n"
    "insert into city values (4, NULL, 'Szeged', 160);\n"
    "insert into person values (11, 1, 'Anna');\n"
    "insert into person values (12, 1, 'Béla');\n"
    "insert into person values (21, 2, 'Cecil');\n"
    "insert into person values (41, 4, 'Dóra');\n"
    "insert into plain values (1, 'egy');\n"
    "insert into plain values (1, 'uno');\n"
    "commit;\n";

// Each test gets a fresh service holding SHOP, with kLoad already committed. Every RunScript is a
// separate program run, so a transaction left open in one script never carries into the next.
class TqlSqlStatements : public TqlSqlProgram {
 protected:
  void SetUp() override {
    // The base SetUp must come first: it creates root_ and data_ and sets the registry and data
    // directory variables that MakeService and every program run rely on.
    TqlSqlProgram::SetUp();
    MakeService(kShop);
    // An ASSERT inside SetUp ends SetUp at the first failure, and gtest then skips the test body.
    const Outcome r = RunScript(kLoad);
    ASSERT_EQ(r.status, 0) << r.out;
    // The message is 22 bytes with its newline. find returns the first occurrence, so equality
    // with size minus 22 means the commit message appears once, at the very end of the output.
    ASSERT_EQ(r.out.find("Transaction commited."), r.out.size() - 22) << r.out;
  }

  // The table's committed rows as another process reads them, without the header line.
  std::string Dump(const std::string& table) {
    // A second kavdb process reads the table straight from the data directory rather than through
    // the TqlSql session, so rows of a transaction still open or rolled back do not appear.
    const Outcome r =
        RunProgram(root_, "kavdb",
                   {"dump", "--data-dir=" + data_.string(), "--service", "svc", "SHOP", table});
    // EXPECT rather than ASSERT: a failing dump is reported, and its output is still returned and
    // compared.
    EXPECT_EQ(r.status, 0) << r.out;
    // Drops everything through the first newline. With no newline, find gives npos, npos + 1 wraps
    // to 0, and the whole output is returned.
    return r.out.substr(r.out.find('\n') + 1);
  }
};

// The loaded city rows as Dump prints them: tab-separated fields, a NULL note as an empty field,
// and the unset pop of Bécs as 0.
const char* const kCities =
    "1\ta\tBudapest\t1700\n"
    "2\t\tBécs\t0\n"
    "3\t\tCegléd\t35\n"
    "4\t\tSzeged\t160\n";

// Each result prints the row count before the column header, and the header appears even when no
// row matches. A text column is its declared length plus two wide, so c 10 NOTE takes 12 and c 20
// CNAME takes 22, while the l and i columns take 13. The fourth query keeps Budapest and Szeged:
// Bécs fails the cname condition and Cegléd has pop 35.
TEST_F(TqlSqlStatements, QueriesPrintTheirRowsAsATable) {
  const Outcome r = RunScript(
      "select * from city;\n"
      // The columns stand in the order the select list names them.
      "select cname, cid from city where cid = 3;\n"
      "select cname from city where cid = 99;\n"
      "select cname from city where cname <> 'Bécs' and pop <> 35;\n"
      "select cname from city where note = 'a';\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "4 row selected.\n"
            "CID          NOTE        CNAME                 POP          \n"
            "1            a           Budapest              1700         \n"
            "2                        Bécs                  0            \n"
            "3                        Cegléd                35           \n"
            "4                        Szeged                160          \n"
            "1 row selected.\n"
            "CNAME                 CID          \n"
            "Cegléd                3            \n"
            "0 row selected.\n"
            "CNAME                 \n"
            "2 row selected.\n"
            "CNAME                 \n"
            "Budapest              \n"
            "Szeged                \n"
            "1 row selected.\n"
            "CNAME                 \n"
            "Budapest              \n");
}

// Faulty statements print a message and the script goes on, so the status stays 0. Without a join
// condition the two tables are refused, cid = 1 alone still names no main table, and a select
// without FROM is refused. In both ordered results ORDER BY places Budapest before Bécs.
TEST_F(TqlSqlStatements, JoinsFollowTheConditionsAndOrderByShowsInTheRows) {
  const Outcome r = RunScript(
      // person's field on the left of "=": person is the detail, city the main table.
      "select cname, pname from city, person where pcid = cid order by cname;\n"
      "select cname, pname from city, person where pcid = cid and pname = 'Béla';\n"
      "select * from city, person;\n"
      "select * from city, person where cid = 1;\n"
      "select * city;\n"
      "select cname from city order by cname;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "4 row selected.\n"
            "CNAME                 PNAME         \n"
            "Budapest              Anna          \n"
            "Budapest              Béla          \n"
            "Bécs                  Cecil         \n"
            "Szeged                Dóra          \n"
            "1 row selected.\n"
            "CNAME                 PNAME         \n"
            "Budapest              Béla          \n"
            "Hiányzik a feltétel!\n"
            "A lekérdezés fő táblája nem azonosítható!\n"
            "Hiányzik a FROM utasítás!\n"
            "4 row selected.\n"
            "CNAME                 \n"
            "Budapest              \n"
            "Bécs                  \n"
            "Cegléd                \n"
            "Szeged                \n");
}

// Both spellings, with or without the tablespace prefix, print the same definition with CRLF line
// ends and a blank line after it. l and i fields both become NUMBER(10), and c n becomes
// VARCHAR2(n). The exit status is not checked here.
TEST_F(TqlSqlStatements, DescribeGivesTheTableDefinition) {
  const Outcome r = RunScript("describe city;\ndesc SHOP.city;\n");
  const std::string text =
      "create table CITY(\r\n"
      "  CID  NUMBER(10),\r\n"
      "  NOTE  VARCHAR2(10),\r\n"
      "  CNAME  VARCHAR2(20),\r\n"
      "  POP  NUMBER(10));\r\n\n";
  EXPECT_EQ(r.out, text + text);
}

// Every read-back goes through Dump, so each check sees only committed rows. The first insert is
// rolled back, and a second rollback with nothing open prints an empty line instead of the
// message.
TEST_F(TqlSqlStatements, WritesAreSeenByOthersOnlyWhenCommitted) {
  Outcome r = RunScript(
      "insert into city values (5, 'x', 'Eger', 56);\n"
      "rollback;\n"
      "rollback;\n"
      "insert into city (cname, cid) values ('Győr', 6);\n"
      "commit;\n");
  EXPECT_EQ(r.out,
            "1 record inserted.\nTransaction aborted.\n\n1 record inserted.\n"
            "Transaction commited.\n");
  // Eger never reaches the data. Győr, inserted with its columns in another order, dumps with an
  // empty note and pop 0.
  EXPECT_EQ(Dump("city"), std::string(kCities) + "6\t\tGyőr\t0\n");
  // A transaction left open at the script's end is rolled back, and the user is told.
  r = RunScript("delete from city;\n");
  // Five records are deleted: the four loaded plus Győr. No commit follows, so the end of the run
  // rolls them back, and the next dump still holds all five.
  EXPECT_EQ(r.out, "5 record deleted.\nTransaction aborted.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Dump("city"), std::string(kCities) + "6\t\tGyőr\t0\n");
  // SYSDATE, in any letter case, is the server's date.
  r = RunScript("insert into city values (7, 'sysdate', 'Vác', sysdate);\ncommit;\n");
  EXPECT_EQ(r.out, "1 record inserted.\nTransaction commited.\n");
  const std::string rows = Dump("city");
  // The value depends on the day of the run, so only its leading 20 and its width are checked. The
  // row must end exactly as many bytes after its start as the sample row is long.
  const size_t at = rows.find("7\tsysdate\tVác\t20");
  ASSERT_NE(at, std::string::npos) << rows;
  EXPECT_EQ(rows.find('\n', at) - at, std::string("7\tsysdate\tVác\t20261214").size()) << rows;
  // Deleting every record ends at the last one, without an error.
  r = RunScript("delete from plain;\ncommit;\n");
  EXPECT_EQ(r.out, "2 record deleted.\nTransaction commited.\n");
  EXPECT_EQ(Dump("plain"), "");
}

// Each script runs on the loaded tables; the rows of the table afterwards are as listed. One
// test per case, so the cases run side by side.
struct StatementCase {
  // Label shown through SCOPED_TRACE when the case fails.
  const char* what;
  // The whole script for one run. Without a final commit, the end of the run rolls its work back.
  const char* script;
  // Expected standard output and error together, with messages and counts in the order of the run.
  const char* out;
  // The table dumped after the run.
  const char* table;
  // Expected dump without its header. It is a std::string so that both kCities and string literals
  // fit.
  std::string rows;
};

// Scripts that end without a commit after a failure print Transaction aborted last, from the
// end-of-run rollback, and their dumps show the loaded rows unchanged. A refused key still lets
// the following commit print its message, and a statement stopped midway keeps what it changed
// before stopping, as the cid 9 row shows. The sequence cases start at 7 and hand out 7, 8, 9 in
// the order the records are updated. The last script contains %i in its own text, which must come
// back unchanged in the messages.
const StatementCase kStatementCases[] = {
    {"text inside quotes is a value, never SQL",
     "update city SET note = 'x;DELETE' WHERE cid = 1;\n"
     "insert into city values (5, ',', ')', 0);\n"
     "insert into city values (6, 'NULL', 'SYSDATE', 0);\n"
     "insert into city values (7, 's.nextval', 'x.NEXTVAL', 0);\ncommit;\n",
     "1 record updated.\n1 record inserted.\n1 record inserted.\n1 record inserted.\n"
     "Transaction commited.\n",
     "city",
     "1\tx;DELETE\tBudapest\t1700\n2\t\tBécs\t0\n3\t\tCegléd\t35\n4\t\tSzeged\t160\n"
     "5\t,\t)\t0\n6\tNULL\tSYSDATE\t0\n7\ts.nextval\tx.NEXTVAL\t0\n"},
    {"LIKE is a pattern",
     "delete from city where cname like 'B%';\ndelete from city where cname like '_zeg%';\n"
     "commit;\n",
     "2 record deleted.\n1 record deleted.\nTransaction commited.\n", "city", "3\t\tCegléd\t35\n"},
    {"every condition on the table applies",
     "delete from person where pcid = 1 and pid = 11;\ncommit;\n",
     "1 record deleted.\nTransaction commited.\n", "person",
     "12\t1\tBéla\n21\t2\tCecil\n41\t4\tDóra\n"},
    {"a further condition on a field that is no key",
     "update city set note = 'big' where cname like '%' and pop <> 35 and pop <> 0;\n"
     "commit;\n",
     "2 record updated.\nTransaction commited.\n", "city",
     "1\tbig\tBudapest\t1700\n2\t\tBécs\t0\n3\t\tCegléd\t35\n4\tbig\tSzeged\t160\n"},
    {"conditions that cannot be applied change nothing",
     "delete from person where pcid = pid;\ndelete from person where city.cid = 1;\n"
     "delete from person where pcid = 1 or pid = 21;\ndelete from person where pcid =;\n"
     "delete from person where pcid > 1;\n",
     "A megadott feltétel hibás: PCID=PID\nA megadott feltétel hibás: CITY.CID=1\n"
     "A megadott feltétel hibás: or\nAz utasítás nem megfelelően ért véget!\n"
     "Ismeretlen operátor: >\nTransaction aborted.\n",
     "person", "11\t1\tAnna\n12\t1\tBéla\n21\t2\tCecil\n41\t4\tDóra\n"},
    {"a condition on a field that is no key", "delete from city where pop = 35;\ncommit;\n",
     "1 record deleted.\nTransaction commited.\n", "city",
     "1\ta\tBudapest\t1700\n2\t\tBécs\t0\n4\t\tSzeged\t160\n"},
    {"UPDATE finds the record by its old key",
     "update city set cid = 9, cname = 'Buda' where cid = 1;\ncommit;\n",
     "1 record updated.\nTransaction commited.\n", "city",
     "9\ta\tBuda\t1700\n2\t\tBécs\t0\n3\t\tCegléd\t35\n4\t\tSzeged\t160\n"},
    {"a changed key finds and orders its record by the new value only",
     "update city set cname = 'Abony' where cid = 3;\n"
     "update city set note = 'n' where cid = 4;\n"
     "update city set pop = 1 where cname = 'Cegléd';\n"
     "update city set pop = 2 where cname = 'Abony';\n"
     "update city set pop = 3 where cname = 'Szeged';\n"
     "commit;\n"
     "select cname, pop from city where cname like '%';\n",
     "1 record updated.\n1 record updated.\n0 record updated.\n1 record updated.\n"
     "1 record updated.\nTransaction commited.\n"
     "4 row selected.\n"
     "CNAME                 POP          \n"
     "Abony                 2            \n"
     "Budapest              1700         \n"
     "Bécs                  0            \n"
     "Szeged                3            \n",
     "city", "1\ta\tBudapest\t1700\n2\t\tBécs\t0\n3\t\tAbony\t2\n4\tn\tSzeged\t3\n"},
    {"records moved to another key value by the key they were selected with",
     "update person set pcid = 3 where pcid = 1;\ncommit;\n"
     "select pname from person where pcid = 3;\nselect pname from person where pcid = 1;\n",
     "2 record updated.\nTransaction commited.\n2 row selected.\nPNAME         \n"
     "Anna          \nBéla          \n0 row selected.\nPNAME         \n",
     "person", "11\t3\tAnna\n12\t3\tBéla\n21\t2\tCecil\n41\t4\tDóra\n"},
    {"a statement that matches no record leaves the transaction open",
     "update city set pop = 1 where cid = 99;\ndelete from city where pop = 12345;\n"
     "rollback;\n",
     "0 record updated.\n0 record deleted.\nTransaction aborted.\n", "city", kCities},
    {"records selected by a field that is no key, written, rolled back and written again",
     "update city set note = 'r' where pop <> 0;\nrollback;\n"
     "update city set note = 's' where pop <> 0;\ndelete from city where pop = 35;\ncommit;\n",
     "3 record updated.\nTransaction aborted.\n3 record updated.\n1 record deleted.\n"
     "Transaction commited.\n",
     "city", "1\ts\tBudapest\t1700\n2\t\tBécs\t0\n4\ts\tSzeged\t160\n"},
    {"a record changed, then deleted, is not found again",
     "update city set note = 'x' where pop = 35;\ndelete from city where pop = 35;\n"
     "update city set note = 'y' where cid = 3;\ncommit;\n",
     "1 record updated.\n1 record deleted.\n0 record updated.\nTransaction commited.\n", "city",
     "1\ta\tBudapest\t1700\n2\t\tBécs\t0\n4\t\tSzeged\t160\n"},
    {"a SET of the key to the value it holds",
     "update city set cid = 2, note = 'same' where pop = 0;\ncommit;\n",
     "1 record updated.\nTransaction commited.\n", "city",
     "1\ta\tBudapest\t1700\n2\tsame\tBécs\t0\n3\t\tCegléd\t35\n4\t\tSzeged\t160\n"},
    {"a new key that is taken is refused", "update city set cid = 2 where cid = 1;\ncommit;\n",
     "Az egyedi azonosító már létezik!\n (CITY)\nTransaction commited.\n", "city", kCities},
    {"a compound key locates the record",
     "update person set pname = 'Anikó' where pid = 11;\ncommit;\n",
     "1 record updated.\nTransaction commited.\n", "person",
     "11\t1\tAnikó\n12\t1\tBéla\n21\t2\tCecil\n41\t4\tDóra\n"},
    {"every selected record takes the constants, a zero and a shorter text included",
     "update city set note = 'hosszabb', pop = 5 where pop <> 0;\n"
     "update city set pop = 0, note = 'x' where pop = 5;\ncommit;\n",
     "3 record updated.\n3 record updated.\nTransaction commited.\n", "city",
     "1\tx\tBudapest\t0\n2\t\tBécs\t0\n3\tx\tCegléd\t0\n4\tx\tSzeged\t0\n"},
    {"a sequence's next value is read again for each record",
     "create sequence s start with 7;\nupdate city set pop = s.nextval, note = 'n' where pop <> "
     "0;\n"
     "commit;\n",
     "S sequence created.\n3 record updated.\nTransaction commited.\n", "city",
     "1\tn\tBudapest\t7\n2\t\tBécs\t0\n3\tn\tCegléd\t8\n4\tn\tSzeged\t9\n"},
    {"NULL clears a field", "update city set note = NULL, pop = NULL where cid = 1;\ncommit;\n",
     "1 record updated.\nTransaction commited.\n", "city",
     "1\t\tBudapest\t0\n2\t\tBécs\t0\n3\t\tCegléd\t35\n4\t\tSzeged\t160\n"},
    {"WHERE needs a unique key",
     "delete from plain where pcode = 1;\nupdate plain set ptext = 'x' where pcode = 1;\n",
     "Nincs egyértelmű kulcs!\n (PLAIN)\nNincs egyértelmű kulcs!\n (PLAIN)\n"
     "Transaction aborted.\n",
     "plain", "1\tegy\n1\tuno\n"},
    {"without WHERE every record", "update plain set ptext = 'x';\ncommit;\n",
     "2 record updated.\nTransaction commited.\n", "plain", "1\tx\n1\tx\n"},
    {"without WHERE nor a unique key, a key moved too",
     "update plain set pcode = 2, ptext = 'y';\ncommit;\n"
     "select ptext from plain where pcode = 2;\n",
     "2 record updated.\nTransaction commited.\n2 row selected.\nPTEXT       \ny           \n"
     "y           \n",
     "plain", "2\ty\n2\ty\n"},
    {"without WHERE a taken key stops the statement, the records before it kept",
     "update city set cid = 9, note = 'm';\ncommit;\n",
     "Az egyedi azonosító már létezik!\n (CITY)\nTransaction commited.\n", "city",
     "9\tm\tBudapest\t1700\n2\t\tBécs\t0\n3\t\tCegléd\t35\n4\t\tSzeged\t160\n"},
    {"without WHERE every record moved to another key value",
     "update person set pcid = 5;\ncommit;\nselect pname from person where pcid = 5;\n"
     "select pname from person where pcid = 1;\n",
     "4 record updated.\nTransaction commited.\n4 row selected.\nPNAME         \n"
     "Anna          \nBéla          \nCecil         \nDóra          \n0 row selected.\n"
     "PNAME         \n",
     "person", "11\t5\tAnna\n12\t5\tBéla\n21\t5\tCecil\n41\t5\tDóra\n"},
    {"without WHERE every record, and again in the same transaction",
     "update city set note = 'e', pop = 1;\nupdate city set pop = 2;\n"
     "select cid, note, pop from city where pop = 2;\ncommit;\n",
     "4 record updated.\n4 record updated.\n4 row selected.\n"
     "CID          NOTE        POP          \n1            e           2            \n"
     "2            e           2            \n3            e           2            \n"
     "4            e           2            \nTransaction commited.\n",
     "city", "1\te\tBudapest\t2\n2\te\tBécs\t2\n3\te\tCegléd\t2\n4\te\tSzeged\t2\n"},
    {"without WHERE after other statements changed records, and after a rollback",
     "update city set note = 'a';\ninsert into city values (5, NULL, 'Eger', 56);\n"
     "delete from city where cid = 2;\nupdate city set cid = 8 where cid = 1;\n"
     "update city set pop = 9;\nselect cid, note, pop from city where pop = 9;\n"
     "delete from city;\nupdate city set pop = 3;\nrollback;\n"
     "create sequence s start with 7;\nupdate city set pop = s.nextval;\ncommit;\n",
     "4 record updated.\n1 record inserted.\n1 record deleted.\n1 record updated.\n"
     "4 record updated.\n4 row selected.\nCID          NOTE        POP          \n"
     "8            a           9            \n3            a           9            \n"
     "4            a           9            \n5                        9            \n"
     "4 record deleted.\n0 record updated.\nTransaction aborted.\n"
     "S sequence created.\n4 record updated.\nTransaction commited.\n",
     "city", "1\ta\tBudapest\t7\n2\t\tBécs\t8\n3\t\tCegléd\t9\n4\t\tSzeged\t10\n"},
    {"DELETE without WHERE after other statements changed records",
     "update city set note = 'd';\ninsert into city values (5, NULL, 'Eger', 56);\n"
     "delete from city;\ninsert into city values (6, NULL, 'Vác', 1);\ncommit;\n",
     "4 record updated.\n1 record inserted.\n5 record deleted.\n1 record inserted.\n"
     "Transaction commited.\n",
     "city", "6\t\tVác\t1\n"},
    {"INSERT stops at the statement end",
     "insert into city values (8, 'a', 'b', 0;\ninsert into city values (8, 'a');\n"
     "insert into city values (8, 'a', 'b', 0, 1);\ninsert into city;\n"
     "insert into city (cid, cname) values (8);\n",
     "A mezők és a megadott értékek száma nem egyezik!\n"
     "A mezők és a megadott értékek száma nem egyezik!\n"
     "A mezők és a megadott értékek száma nem egyezik!\n"
     "Nincsenek megadva a beszúrandó mezők értékei!\n"
     "A mezők és a megadott értékek száma nem egyezik!\nTransaction aborted.\n",
     "city", kCities},
    {"counts fill only the statements' own texts", "x%i;\nupdate x%i set a = 1;\n",
     "Ismeretlen token: x%i\nTábla nem elérhető!\n (x%i)\n", "city", kCities},
};

// Same SetUp as TqlSqlStatements, so every case starts from the freshly loaded tables, with one
// StatementCase as its parameter.
class TqlSqlStatementCases : public TqlSqlStatements,
                             public testing::WithParamInterface<StatementCase> {};

// Each case is a separate test with its own service, so the writes of one case never reach
// another.
TEST_P(TqlSqlStatementCases, StatementsChangeOnlyTheRowsTheyName) {
  const StatementCase& c = GetParam();
  // Names the case in every failure message below.
  SCOPED_TRACE(c.what);
  const Outcome r = RunScript(c.script);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.status, 0);
  // The dump runs after the script's process has exited, so it shows the committed state only.
  EXPECT_EQ(Dump(c.table), c.rows);
}

// One test instance per array element, named by its index under the Scripts prefix.
INSTANTIATE_TEST_SUITE_P(Scripts, TqlSqlStatementCases, testing::ValuesIn(kStatementCases));

}  // namespace
