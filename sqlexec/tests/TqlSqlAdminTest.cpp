// Sequences, users, roles and system privileges through the TqlSql program, checked with the
// kavdb tool's dump (a second process) and with logins of the users a script creates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "TqlSqlAdminFixture.h"

namespace {

using tqlsqltest::Outcome;

// Adds nothing to the admin program fixture; each test calls MakeService() first, so it starts
// from a fresh service.
class TqlSqlAdmin : public tqlsqltest::TqlSqlAdminProgram {};

// A refused login exits with its error code cut to the low byte of the exit status, as the other
// tests compare: 10014 & 255 is 30.
constexpr int kRefusedStatus = 10014 & 255;

// The dump's line of the row whose first field is key, "" when there is none.
std::string Row(const std::string& dump, const std::string& key) {
  // Reads the dump line by line; a match needs the key at the very start followed by a tab, so key
  // "S" finds "S\t…" but never the line of "SZAM" or "SYSDB_DBUSER".
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "\t", 0) == 0) return line;
  return "";
}

// Every statement prints its own line and a failing one does not stop the script, so the status
// stays 0 while output is compared line for line.
TEST_F(TqlSqlAdmin, SequencesAreCreatedAlteredAndDropped) {
  MakeService();
  const Outcome r = RunScript(
      "CREATE SEQUENCE s;\n"
      "create sequence t INCREMENT_BY 5 START WITH 100 MAXVALUE 1000 MINVALUE 10 CYCLE CACHE 20;\n"
      // ALTER reads the sequence first: the options it does not name keep their values.
      "ALTER SEQUENCE t INCREMENT_BY 2;\n"
      "ALTER SEQUENCE t NOCYCLE NOCACHE;\n"
      "ALTER SEQUENCE nincs MAXVALUE 5;\n"
      // Without a maximum any minimum is fine.
      "CREATE SEQUENCE m MINVALUE 10;\n"
      "CREATE SEQUENCE n MAXVALUE 50 MINVALUE 10;\n"
      "ALTER SEQUENCE n NOMAXVALUE NOMINVALUE;\n"
      "DROP SEQUENCE s;\n"
      "DROP SEQUENCE s;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "S sequence created.\n"
            "T sequence created.\n"
            "T sequence altered.\n"
            "T sequence altered.\n"
            "NINCS sequence not found.\n"
            "M sequence created.\n"
            "N sequence created.\n"
            "N sequence altered.\n"
            "S sequence dropped.\n"
            "S sequence not found.\n");
  const std::string dump = Dump("SYSDB", "sequencies");
  EXPECT_EQ(Row(dump, "S"), "");
  // The two ALTERs keep 100, 1000 and 10 from CREATE, change the increment from 5 to 2, and
  // NOCYCLE NOCACHE clear the last two fields.
  EXPECT_EQ(Row(dump, "T"), "T\t100\t2\t1000\t10\t0\t0");
  EXPECT_EQ(Row(dump, "M"), "M\t1\t1\t0\t10\t0\t0");
  // NOMAXVALUE NOMINVALUE put both limits of N back to 0, where CREATE had 50 and 10.
  EXPECT_EQ(Row(dump, "N"), "N\t1\t1\t0\t0\t0\t0");
  // The ALTER of an unknown sequence reports "not found" and creates no row.
  EXPECT_EQ(Row(dump, "NINCS"), "");

  // A new sequence hands out its values to INSERT.
  const Outcome ids = RunScript(
      "CREATE SEQUENCE szam START WITH 10 INCREMENT_BY 5;\n"
      "INSERT INTO partnertipus (pat_id, pat_nev) VALUES (szam.nextval, 'tiz');\n"
      "INSERT INTO partnertipus (pat_id, pat_nev) VALUES (SZAM.NEXTVAL, 'tizenot');\n"
      "COMMIT;\n");
  EXPECT_EQ(ids.status, 0) << ids.out;
  const std::string types = Dump("ZKKALAP", "partnertipus");
  // START WITH 10 INCREMENT_BY 5 gives 10 to the first nextval and 15 to the second; the
  // upper-case SZAM.NEXTVAL names the same sequence.
  EXPECT_EQ(Row(types, "10"), "10\ttiz") << ids.out;
  EXPECT_EQ(Row(types, "15"), "15\ttizenot") << ids.out;
}

// Each malformed statement prints its error and the script carries on, so the status is still 0.
TEST_F(TqlSqlAdmin, SequenceStatementErrors) {
  MakeService();
  const Outcome r = RunScript(
      "CREATE SEQUENCE hiba MAXVALUE 5 MINVALUE 10;\n"
      "CREATE SEQUENCE x START 5;\n"
      "CREATE SEQUENCE y CYCLE gyors;\n"
      "CREATE SEQUENCE z MAXVALUE;\n"
      "CREATE SEQUENCE;\n"
      "ALTER SEQUENCE SYSDB_DBUSER MAXVALUE 1 MINVALUE 2;\n"
      "CREATE TABLE x;\n"
      "ALTER USER scott;\n"
      "DROP TABLE x;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "A feltételben adott érték hibás: A szekvencia maximuma kisebb a minimumnál!\n"
            "Az utasítás nem megfelelően ért véget!\n (Hiányzik az START után a WITH)\n"
            "Ismeretlen token: gyors\n"
            "Az utasítás nem megfelelően ért véget!\n"
            "Az utasítás nem megfelelően ért véget!\n"
            "A feltételben adott érték hibás: A szekvencia maximuma kisebb a minimumnál!\n"
            "Ez a művelet itt nem megengedett!\n"
            "Ez a művelet itt nem megengedett!\n"
            "Ez a művelet itt nem megengedett!\n");
  // Nothing was written; the failed ALTER left the user sequence as it was.
  const std::string dump = Dump("SYSDB", "sequencies");
  for (const char* name : {"HIBA", "X", "Y", "Z"}) EXPECT_EQ(Row(dump, name), "") << name;
  // The system sequence row after the refused ALTER, which would have set a maximum of 1 below a
  // minimum of 2.
  EXPECT_EQ(Row(dump, "SYSDB_DBUSER"), "SYSDB_DBUSER\t2\t1\t0\t1\t0\t0");
}

TEST_F(TqlSqlAdmin, UsersAndRolesLogInAsCreated) {
  MakeService();
  const Outcome r = RunScript(
      "CREATE USER kiss IDENTIFIED BY Jelszo;\n"
      "CREATE USER lakatos IDENTIFIED BY jelszo ACCOUNT LOCK;\n"
      "CREATE USER nagy IDENTIFIED BY 'Hosszu jelszo' ACCOUNT UNLOCK;\n"
      "CREATE USER jelszotlan;\n"
      "CREATE ROLE lekerdezo;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "User KISS created succesfuly!\n"
            "User LAKATOS created succesfuly!\n"
            "User NAGY created succesfuly!\n"
            "User JELSZOTLAN created succesfuly!\n"
            "Role LEKERDEZO created succesfuly!\n");

  // The login upper-cases what is typed, so any letter case of the password logs in.
  struct Login {
    const char* login;
    int status;
  } logins[] = {
      {"kiss/jelszo@TEST", 0},
      {"KISS/JELSZO@TEST", 0},
      {"kiss/rossz@TEST", kRefusedStatus},
      {"nagy/hosszu jelszo@TEST", 0},
      {"lakatos/jelszo@TEST", kRefusedStatus},
      {"jelszotlan/x@TEST", kRefusedStatus},
      {"lekerdezo/x@TEST", kRefusedStatus},
  };
  // Refused here are a wrong password, a user created with ACCOUNT LOCK, a user with no password
  // and a role; each runs only a COMMIT.
  for (const auto& l : logins)
    EXPECT_EQ(RunScriptAs(l.login, "COMMIT;").status, l.status) << l.login;

  // Names are stored scrambled and read back by the dump; passwords only as hashes.
  const std::string dump = Dump("SYSDB", "dbuser");
  // Each kind of record is told apart by where the \x01 markers and "(hash)" stand in its dump
  // line: KISS has a password and no lock, LAKATOS is locked, JELSZOTLAN has no password,
  // LEKERDEZO is a role.
  EXPECT_NE(Row(dump, "KISS").find("\t\t\\x01\t(hash)"), std::string::npos) << dump;
  EXPECT_NE(Row(dump, "LAKATOS").find("\t\t\t(hash)"), std::string::npos) << dump;
  EXPECT_NE(Row(dump, "JELSZOTLAN").find("\t\t\\x01\t"), std::string::npos) << dump;
  EXPECT_NE(Row(dump, "LEKERDEZO").find("\t\\x01\t\\x01\t"), std::string::npos) << dump;
  // The typed password never appears in the dump in plain text.
  EXPECT_EQ(dump.find("Jelszo"), std::string::npos);
}

TEST_F(TqlSqlAdmin, DropRemovesOnlyARecordOfTheNamedKind) {
  MakeService();
  const Outcome r = RunScript(
      "CREATE USER kiss IDENTIFIED BY jelszo;\n"
      "CREATE ROLE lekerdezo;\n"
      "DROP USER lekerdezo;\n"
      "DROP ROLE kiss;\n"
      "DROP USER senki;\n"
      "DROP ROLE lekerdezo;\n"
      "DROP USER kiss;\n"
      "DROP USER kiss;\n"
      "DROP USER;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string missing = "A megadott feltétel hibás: nincs ilyen nevű felhasználó!\n";
  // A DROP of the wrong kind, of an unknown name and the second DROP USER kiss all print the same
  // missing message; the bare DROP USER fails as an unfinished statement.
  EXPECT_EQ(r.out,
            "User KISS created succesfuly!\n"
            "Role LEKERDEZO created succesfuly!\n" +
                missing + missing + missing +
                "Role LEKERDEZO dropped!\n"
                "User KISS dropped!\n" +
                missing + "Az utasítás nem megfelelően ért véget!\n");
  const std::string dump = Dump("SYSDB", "dbuser");
  EXPECT_EQ(Row(dump, "KISS"), "");
  EXPECT_EQ(Row(dump, "LEKERDEZO"), "");
  // The drops touched only the named records; the built-in SCOTT user is still there.
  EXPECT_NE(Row(dump, "SCOTT"), "");
  // A dropped user can no longer log in.
  EXPECT_EQ(RunScriptAs("kiss/jelszo@TEST", "COMMIT;").status, kRefusedStatus);
}

TEST_F(TqlSqlAdmin, UserStatementErrors) {
  MakeService();
  const Outcome r = RunScript(
      "CREATE USER;\n"
      "CREATE ROLE ;\n"
      "CREATE USER a IDENTIFIED jelszo;\n"
      "CREATE USER b IDENTIFIED BY;\n"
      "CREATE USER c ACCOUNT OPEN;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string noName =
      "Az utasítás nem megfelelően ért véget!\n (Nincs megadva a felhasználó vagy szerepkör "
      "neve!)\n";
  // Both CREATE USER; and CREATE ROLE ; give the same missing-name message.
  EXPECT_EQ(r.out, noName + noName +
                       "Az IDENTIFIED BY hiányzik!\n"
                       "Az utasítás nem megfelelően ért véget!\n"
                       "Az utasítás nem megfelelően ért véget!\n (Az ACCOUNT után nem a LOCK "
                       "vagy az UNLOCK szerepel!)\n");
  const std::string dump = Dump("SYSDB", "dbuser");
  // No failed CREATE USER left a record behind.
  for (const char* name : {"A", "B", "C"}) EXPECT_EQ(Row(dump, name), "") << name;
}

TEST_F(TqlSqlAdmin, GrantAndRevokeSystemPrivileges) {
  MakeService();
  const std::string users = Dump("SYSDB", "dbuser");
  const std::string scott = Row(users, "SCOTT");
  ASSERT_NE(scott, "");
  // The dump line starts "SCOTT\t", six characters, so the id is the second field: from index 6 up
  // to the next tab.
  const std::string scottId = scott.substr(6, scott.find('\t', 6) - 6);
  const Outcome r = RunScript(
      "GRANT CREATE SESSION, SELECT ANY TABLE TO scott;\n"
      // Granting again is no error.
      "GRANT CREATE SESSION TO scott;\n"
      // The privileges before an unknown one stay granted.
      "GRANT CREATE USER, nincs ilyen TO scott;\n"
      "GRANT CREATE SESSION TO senki;\n"
      "GRANT CREATE SESSION scott;\n"
      "GRANT CREATE SESSION TO;\n"
      "GRANT CREATE SESSION TO scott kiss;\n"
      "REVOKE SELECT ANY TABLE FROM scott;\n"
      // Revoking what is not granted is no error.
      "REVOKE SELECT ANY TABLE FROM scott;\n"
      "REVOKE CREATE SESSION TO scott;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  // A grant list is applied in order, so CREATE USER before the unknown privilege stays granted; a
  // grant to an unknown user, a missing TO or name, or extra words after the name print errors.
  EXPECT_EQ(r.out,
            "Role(s) granted.\n"
            "Role(s) granted.\n"
            "A megadott feltétel hibás: nincs ilyen rendszerprivilégium!\n (nincs ilyen)\n"
            "A megadott feltétel hibás: nincs ilyen nevű felhasználó!\n"
            "Az utasítás nem megfelelően ért véget!\n (Hiányzik a TO kulcsszó!)\n"
            "Az utasítás nem megfelelően ért véget!\n (Hiányzik felhasználónév!)\n"
            "Az utasítás nem megfelelően ért véget!\n (Hiányzik ; az utasítás végéről!)\n"
            "Role(s) revoked.\n"
            "Role(s) revoked.\n"
            "Az utasítás nem megfelelően ért véget!\n (Hiányzik a FROM kulcsszó!)\n");
  // CREATE SESSION is privilege 1, CREATE USER 2 (kavdb's dictionary).
  EXPECT_EQ(Dump("SYSDB", "sysprivilegs"),
            "dbuserid\tspid\n" + scottId + "\t1\n" + scottId + "\t2\n");
}

TEST_F(TqlSqlAdmin, GrantAndRevokeReportAnyOtherWriteError) {
  MakeService();
  // CREATE SESSION is granted before the triggers exist, so the later REVOKE has a real row to
  // delete.
  ASSERT_EQ(RunScript("GRANT CREATE SESSION TO scott;\n").out, "Role(s) granted.\n");
  // From now on the store fails every new and every removed privilege row with an error of its
  // own (a trigger writing to a table that does not exist), not with "already there".
  std::string refuse = "/usr/bin/sqlite3 '" + (data_ / "svc.kdb").string() + "' \"";
  // One BEFORE trigger for INSERT and one for DELETE on the privilege table, both sent to the
  // sqlite3 command-line tool in a single call.
  for (const char* when : {"INSERT", "DELETE"})
    refuse += std::string("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
              " ON t19_SYSPRIVILEGS BEGIN INSERT INTO nowhere VALUES (1); END;";
  refuse += "\"";
  // The test depends on the sqlite3 tool being at /usr/bin/sqlite3; a non-zero result stops it
  // here.
  ASSERT_EQ(std::system(refuse.c_str()), 0);
  const Outcome r = RunScript("GRANT CREATE USER TO scott;\nREVOKE CREATE SESSION FROM scott;\n");
  EXPECT_EQ(r.status, 0) << r.out;
  // Neither statement reports success, but each prints some error of its own.
  EXPECT_EQ(r.out.find("Role(s)"), std::string::npos) << r.out;
  EXPECT_NE(r.out, "") << r.out;
  const std::string granted = Dump("SYSDB", "sysprivilegs");
  // The failed REVOKE left privilege 1 in place, and the failed GRANT stored no privilege 2.
  EXPECT_NE(granted.find("\t1\n"), std::string::npos) << granted;
  EXPECT_EQ(granted.find("\t2\n"), std::string::npos) << granted;
}

}  // namespace
