// TqlSqlExec: sequences, users, roles and system privileges. Each statement works on plain
// tables of SYSDB and first commits the script's open transaction, so its change lasts whatever
// the script does afterwards.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Cp1250.h"
#include "DbDescError.h"
#include "DbDescMap.h"
#include "DbText.h"
#include "KaCode.h"
#include "KaPassword.h"
#include "TqlSqlExec.h"
#include "TqlTable.h"

namespace {

constexpr char kModule[] = "TqlSqlExec";
constexpr char kSequences[] = "sequencies";
constexpr char kUsers[] = "dbuser";
constexpr char kPrivilegeNames[] = "sysprivilegdict";
constexpr char kPrivileges[] = "sysprivilegs";
constexpr char kUserSequence[] = "sysdb_dbuser";
// "type" of a role (a user's is 0x00) and "enabled" of a usable account.
constexpr char kRoleTypeText[] = "0x01";
constexpr char kUserTypeText[] = "0x00";
constexpr char kRoleType = '\x01';
constexpr char kUsableText[] = "0x01";
constexpr char kLockedText[] = "0x00";

[[noreturn]] void Raise(int code, const char* procedure, int line, const StringVector& args = {}) {
  throw DbDescError(code, KavErrPos(kModule, procedure, line), args);
}

// A message text of this file (UTF-8 here) as the database's code page.
std::string Text(const char* utf8) { return kav::Utf8ToCp1250(utf8); }

// A name of "dbuser" as stored: scrambled with the shared key over its own length.
std::string Scrambled(std::string name) {
  SecurityCode().Encode(static_cast<int32_t>(name.size()),
                        reinterpret_cast<unsigned char*>(name.data()));
  return name;
}

// Whether the keyword stands at pos; it is consumed then, also when it is the statement's last.
bool Takes(TqlSqlBase& statement, size_t& pos, std::string_view keyword) {
  const size_t before = pos;
  statement.IsKeyword(pos, keyword);
  return pos != before;
}

// A sequence option: its keyword, the field it sets, and the value it stores (null: the value
// is the token after the keyword).
struct SequenceOption {
  const char* keyword;
  const char* field;
  const char* fixed;
};

constexpr SequenceOption kSequenceOptions[] = {
    {"INCREMENT_BY", "seq_step", nullptr}, {"START", "seq_id", nullptr},
    {"MAXVALUE", "seq_max", nullptr},      {"NOMAXVALUE", "seq_max", "0"},
    {"MINVALUE", "seq_min", nullptr},      {"NOMINVALUE", "seq_min", "0"},
    {"CYCLE", "seq_recycle", "1"},         {"NOCYCLE", "seq_recycle", "0"},
    {"CACHE", "seq_chace", nullptr},       {"NOCACHE", "seq_chace", "0"},
};

}  // namespace

void TqlSqlExec::Create(size_t& pos) {
  CommitOpenTransaction();
  if (Takes(*this, pos, "SEQUENCE")) {
    CreateSequence(pos);
  } else if (Takes(*this, pos, "ROLE")) {
    CreateUser(pos, true);
  } else if (Takes(*this, pos, "USER")) {
    CreateUser(pos, false);
  } else {
    Raise(kDbErrNotAllowed, "TqlSqlExec::Create", __LINE__);
  }
}

void TqlSqlExec::Alter(size_t& pos) {
  CommitOpenTransaction();
  if (!Takes(*this, pos, "SEQUENCE")) Raise(kDbErrNotAllowed, "TqlSqlExec::Alter", __LINE__);
  AlterSequence(pos);
}

void TqlSqlExec::Drop(size_t& pos) {
  CommitOpenTransaction();
  if (Takes(*this, pos, "SEQUENCE")) {
    DropSequence(pos);
  } else if (Takes(*this, pos, "ROLE")) {
    DropUser(pos, true);
  } else if (Takes(*this, pos, "USER")) {
    DropUser(pos, false);
  } else {
    Raise(kDbErrNotAllowed, "TqlSqlExec::Drop", __LINE__);
  }
}

void TqlSqlExec::CreateSequence(size_t& pos) {
  TqlTable sequences(&Description(kSysDbName), kSequences);
  sequences.ClearRecBuffer();
  sequences["seq_step"] = 1;
  sequences["seq_id"] = 1;
  // A sequence needs a name; ";" is none.
  if (TokenAt(pos).IsStatementEnd())
    Raise(kDbErrBadStatementEnd, "TqlSqlExec::CreateSequence", __LINE__);
  sequences["seq_name"] = DbUpper(TokenAt(pos).text);
  Advance(pos);
  ParseSequenceOptions(pos, sequences);
  sequences.Append();
  result_ = static_cast<std::string>(sequences["seq_name"]) + " sequence created.";
}

void TqlSqlExec::AlterSequence(size_t& pos) {
  TqlTable sequences(&Description(kSysDbName), kSequences);
  if (TokenAt(pos).IsStatementEnd())
    Raise(kDbErrBadStatementEnd, "TqlSqlExec::AlterSequence", __LINE__);
  const std::string name = DbUpper(TokenAt(pos).text);
  Advance(pos);
  // The record is read first, so the fields no option names keep their stored values.
  sequences.ClearRecBuffer();
  sequences["seq_name"] = name;
  if (!sequences.Find("seq_name", DbDescription::kStepBeforeFirst)) {
    result_ = name + " sequence not found.";
    pos = FindToken(pos, end_, ";");
    return;
  }
  ParseSequenceOptions(pos, sequences);
  sequences.SetIndex("seq_name");
  result_ = name + (sequences.Update(false) ? " sequence altered." : " sequence not found.");
}

void TqlSqlExec::DropSequence(size_t& pos) {
  TqlTable sequences(&Description(kSysDbName), kSequences);
  if (TokenAt(pos).IsStatementEnd())
    Raise(kDbErrBadStatementEnd, "TqlSqlExec::DropSequence", __LINE__);
  const std::string name = DbUpper(TokenAt(pos).text);
  Advance(pos);
  IsKeyword(pos, ";");
  sequences.ClearRecBuffer();
  sequences["seq_name"] = name;
  sequences.SetIndex("seq_name");
  result_ = name + (sequences.Delete(false) ? " sequence dropped." : " sequence not found.");
}

void TqlSqlExec::ParseSequenceOptions(size_t& pos, TqlTable& sequences) {
  static constexpr char kProc[] = "TqlSqlExec::ParseSequenceOptions";
  sequences.TransactionEnd(true);
  while (!AtEnd(pos)) {
    const size_t start = pos;
    if (TokenAt(pos).IsStatementEnd()) ++pos;
    for (const SequenceOption& option : kSequenceOptions) {
      if (!Takes(*this, pos, option.keyword)) continue;
      if (std::string_view(option.keyword) == "START" && !Takes(*this, pos, "WITH"))
        Raise(kDbErrBadStatementEnd, kProc, __LINE__, Text("Hiányzik az START után a WITH"));
      if (option.fixed) {
        sequences[option.field] = std::string(option.fixed);
        continue;
      }
      // The value must stand before the statement's ";".
      if (AtEnd(pos) || TokenAt(pos).IsStatementEnd())
        Raise(kDbErrBadStatementEnd, kProc, __LINE__);
      sequences[option.field] = TokenAt(pos).text;
      Advance(pos);
    }
    if (pos == start) Raise(kDbErrUnknownToken, kProc, __LINE__, TokenAt(pos).text);
  }
  // A maximum of 0 is no maximum (NOMAXVALUE), so any minimum goes with it.
  TqlFld& maximum = sequences["seq_max"];
  if (static_cast<long>(maximum) != 0 && maximum < sequences["seq_min"])
    Raise(kDbErrBadConditionValue, kProc, __LINE__,
          Text("A szekvencia maximuma kisebb a minimumnál!"));
}

void TqlSqlExec::CreateUser(size_t& pos, bool role) {
  static constexpr char kProc[] = "TqlSqlExec::CreateUser";
  TqlTable users(&Description(kSysDbName), kUsers);
  users.ClearRecBuffer();
  users.SetNextIdKey(kUserSequence);
  users["userid"] = static_cast<long>(users.GetNextId());
  users["type"] = std::string(role ? kRoleTypeText : kUserTypeText);
  std::string enabled = kUsableText;
  if (TokenAt(pos).IsStatementEnd())
    Raise(kDbErrBadStatementEnd, kProc, __LINE__,
          Text("Nincs megadva a felhasználó vagy szerepkör neve!"));
  const std::string name = DbUpper(TokenAt(pos).text);
  Advance(pos);

  std::string password;
  // The password goes from memory once hashed, however the statement ends.
  struct Wiped {
    std::string& text;
    ~Wiped() { KaPassword::Wipe(text); }
  } wiped{password};
  if (!role) {
    if (Takes(*this, pos, "IDENTIFIED")) {
      if (!Takes(*this, pos, "BY")) Raise(kDbErrMissingIdentifiedBy, kProc, __LINE__);
      password = TokenAt(pos).text;
      Advance(pos);
    }
    if (Takes(*this, pos, "ACCOUNT")) {
      if (Takes(*this, pos, "LOCK")) {
        enabled = kLockedText;
      } else if (Takes(*this, pos, "UNLOCK")) {
        enabled = kUsableText;
      } else {
        Raise(kDbErrBadStatementEnd, kProc, __LINE__,
              Text("Az ACCOUNT után nem a LOCK vagy az UNLOCK szerepel!"));
      }
    }
  }

  users["name"] = Scrambled(name);
  // The login compares the typed password upper-cased against a hash; a user created without a
  // password has none stored and cannot log in until one is set.
  users["psw"] = password.empty() ? std::string() : KaPassword::HashAsTyped(password);
  users["enabled"] = enabled;
  users.Append();
  users.TransactionEnd(true);
  result_ = std::string(role ? "Role " : "User ") + name + " created succesfuly!";
}

void TqlSqlExec::DropUser(size_t& pos, bool role) {
  static constexpr char kProc[] = "TqlSqlExec::DropUser";
  if (TokenAt(pos).IsStatementEnd()) Raise(kDbErrBadStatementEnd, kProc, __LINE__);
  const std::string name = DbUpper(TokenAt(pos).text);
  Advance(pos);
  TqlTable users(&Description(kSysDbName), kUsers);
  users.ClearRecBuffer();
  users["name"] = Scrambled(name);
  // Only a record of the kind the statement names goes: DROP ROLE never removes a user.
  const bool found = users.Find("name", DbDescription::kStepBeforeFirst) &&
                     (static_cast<char>(users["type"]) == kRoleType) == role;
  if (!found) Raise(kDbErrBadCondition, kProc, __LINE__, Text("nincs ilyen nevű felhasználó!"));
  users.Delete(true);
  users.TransactionEnd(true);
  result_ = std::string(role ? "Role " : "User ") + name + " dropped!";
}

int32_t TqlSqlExec::FindUser(TqlTable& users, const std::string& name) {
  users.ClearRecBuffer();
  users["name"] = Scrambled(DbUpper(name));
  if (!users.Find("name", DbDescription::kStepBeforeFirst))
    Raise(kDbErrBadCondition, "TqlSqlExec::FindUser", __LINE__,
          Text("nincs ilyen nevű felhasználó!"));
  return static_cast<long>(users["userid"]);
}

void TqlSqlExec::Revoke(size_t& pos) { Grant(pos); }

// GRANT and REVOKE share this body; the statement's keyword, just before pos, tells which.
void TqlSqlExec::Grant(size_t& pos) {
  static constexpr char kProc[] = "TqlSqlExec::Grant";
  const bool grant = pos == 0 || !TokenAt(pos - 1).Is("REVOKE");
  DbDescription& sysdb = Description(kSysDbName);
  TqlTable users(&sysdb, kUsers);
  TqlTable names(&sysdb, kPrivilegeNames);
  TqlTable privileges(&sysdb, kPrivileges);
  CommitOpenTransaction();
  names.Select("", DbDescription::kStepBeforeFirst);

  const size_t target = FindToken(pos, end_, grant ? "TO" : "FROM");
  if (target >= end_)
    Raise(kDbErrBadStatementEnd, kProc, __LINE__,
          grant ? Text("Hiányzik a TO kulcsszó!") : Text("Hiányzik a FROM kulcsszó!"));
  size_t at = target;
  Advance(at);
  if (TokenAt(at).IsStatementEnd())
    Raise(kDbErrBadStatementEnd, kProc, __LINE__, Text("Hiányzik felhasználónév!"));
  const int32_t userId = FindUser(users, TokenAt(at).text);
  Advance(at);
  if (!TokenAt(at).IsStatementEnd())
    Raise(kDbErrBadStatementEnd, kProc, __LINE__, Text("Hiányzik ; az utasítás végéről!"));

  // One name per comma-separated run of tokens, its words joined by one blank.
  std::vector<std::string> wanted(1);
  for (size_t i = pos; i < target; ++i) {
    const TqlSqlToken& token = TokenAt(i);
    if (token.Is(",")) {
      wanted.emplace_back();
      continue;
    }
    if (!wanted.back().empty()) wanted.back() += ' ';
    wanted.back() += token.text;
  }

  if (!grant) privileges.SetIndex("spkey");
  for (const std::string& name : wanted) {
    if (!names.Locate("spname", name, 0)) {
      StringVector args(Text("nincs ilyen rendszerprivilégium!"));
      args.push_back(name);
      Raise(kDbErrBadCondition, kProc, __LINE__, args);
    }
    privileges["dbuserid"] = static_cast<long>(userId);
    privileges["spid"] = static_cast<long>(names["spid"]);
    // Granting twice and revoking what was not granted are no errors; every other failure is.
    try {
      if (grant) {
        privileges.Append();
      } else {
        privileges.Delete(true);
      }
    } catch (const DbDescError& e) {
      if (e.GetCode() != (grant ? kDbLibUniqueExists : kDbLibNotFound)) throw;
    }
  }
  pos = at;
  result_ = grant ? "Role(s) granted." : "Role(s) revoked.";
}
