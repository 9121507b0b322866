#include "KaConn.h"

#include <algorithm>
#include <cstring>

#include "Cp1250.h"
#include "DbText.h"
#include "FunctionLoader.h"
#include "KaCode.h"
#include "KaPassword.h"
#include "Machine.h"
#include "Registry.h"
#include "Reporter.h"
#include "TqlLogin.h"

namespace {

constexpr char kUserTable[] = "dbuser";
constexpr char kEnabled = 1;
// "Adatbázis zárva!": SYSDB could not be opened.
constexpr int kSysDbClosed = kDbLibDbClosed;

KavErrPos Pos(const char* procedure, int line) { return KavErrPos(kKaConnModule, procedure, line); }

void PutU32(ConnectionBlock& block, size_t offset, uint32_t value) {
  DbPutU32(block.data() + offset, value);
}

// A text into a 32-byte field when it is shorter than 32 characters; otherwise the field stays 0.
void PutText(ConnectionBlock& block, size_t offset, const std::string& text) {
  if (text.size() >= kaconn::kTextField) return;
  std::memcpy(block.data() + offset, text.data(), text.size());
}

// The raw data of a value as a Windows query with a 260-byte buffer gets it; false when the value
// is missing or does not fit.
bool QueryRaw(kav::Registry& reg, const std::string& key, const char* name, kav::RegValue& out) {
  if (reg.QueryValue(key, name, out) != kav::kRegOk) return false;
  return out.data.size() <= kaconn::kValueBuffer;
}

// A text value: its text up to the first zero; false for a value of another type.
bool QueryText(kav::Registry& reg, const std::string& key, const char* name, std::string& out) {
  kav::RegValue value;
  if (!QueryRaw(reg, key, name, value)) return false;
  if (value.type != kav::kRegTypeSz && value.type != kav::kRegTypeExpandSz) return false;
  out = value.AsText();
  return true;
}

// The first byte of a value's data, whatever its type ("1" as text gives 0x31, 1 as a number 1).
uint8_t QueryByte(kav::Registry& reg, const std::string& key, const char* name) {
  kav::RegValue value;
  if (!QueryRaw(reg, key, name, value) || value.data.empty()) return 0;
  return static_cast<uint8_t>(value.data[0]);
}

// The first four bytes of a value's data as a little-endian number (missing bytes zero).
uint32_t QueryU32(kav::Registry& reg, const std::string& key, const char* name) {
  kav::RegValue value;
  if (!QueryRaw(reg, key, name, value)) return 0;
  uint8_t bytes[4] = {};
  std::memcpy(bytes, value.data.data(), std::min<size_t>(4, value.data.size()));
  return DbGetU32(bytes);
}

void ReportRefusal(const char* utf8) {
  kav::Report(kav::Utf8ToCp1250("Bejelentkezés"), kav::Utf8ToCp1250(utf8));
}

// Overwrites a secret before its memory is given back.
void Wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

// A connection is one subkey: an empty name (the connections key itself) or a path is none.
bool IsConnectionName(const std::string& connection) {
  return !connection.empty() && connection.find('\\') == std::string::npos;
}

// A text field of the block up to its zero (at most the field's width).
std::string FieldText(const char* block, size_t offset) {
  const char* field = block + offset;
  return std::string(field, strnlen(field, kaconn::kTextField));
}

uint32_t FieldU32(const char* block, size_t offset) {
  return DbGetU32(reinterpret_cast<const uint8_t*>(block) + offset);
}

}  // namespace

TKaLogin::TKaLogin() { LoginDialog().reset(); }

TKaLogin::TKaLogin(const TKaLogin& other) : TKaLogin() { *this = other; }

TKaLogin& TKaLogin::operator=(const TKaLogin& other) {
  if (this == &other) return *this;
  // This login's own handle would be lost by the copy.
  if (connected_) Destroy();
  block_ = other.block_;
  service_ = other.service_;
  userId_ = other.userId_;
  hook_ = other.hook_;
  hookPending_ = other.hookPending_;
  user_ = other.user_;
  password_ = other.password_;
  connection_ = other.connection_;
  code_ = other.code_;
  // The other login's handle stays the other's alone: a copy logs in on its own.
  dbHandler_ = kNoDbHandle;
  connected_ = false;
  if (!other.connected_) return *this;
  try {
    Login(other.connection_, other.user_, other.password_, false, other.code_);
    for (const auto& [name, description] : other.map_.Descriptions()) {
      if (!connected_ || map_.IsRegistered(name)) continue;
      map_.OpenTablespace(name.c_str(), description.GetDbId(), 0, false);
    }
  } catch (...) {
    Destroy();
    throw;
  }
  return *this;
}

TKaLogin::~TKaLogin() {
  if (connected_) Destroy();
  Wipe(password_);
  block_.fill(0);
}

bool TKaLogin::Login(std::string connection, std::string user, std::string password,
                     bool showDialog, std::string code) {
  try {
    hookPending_ = true;
    // The old connection goes first: Destroy empties the values this login is about to use.
    if (connected_) Destroy();
    user_ = DbUpper(user);
    password_ = DbUpper(password);
    connection_ = DbUpper(connection);
    code_ = code;
    Wipe(password);
    std::vector<std::string> names;
    GetConnectionList(names);
    if (!LoginDialog()) LoginDialog() = std::make_unique<TTqlLogin>();
    LoginDialog()->SetDatabaseList(names);
    LoginDialog()->SetDatabase(connection_);
    LoginDialog()->SetUser(user_);
    LoginDialog()->SetPassword(password_);
    while (Connect(showDialog) && !connected_) {}
    if (connected_) {
      LoginDialog().reset();
    } else {
      Destroy();
    }
    return connected_;
  } catch (const DbDescError& e) {
    Destroy();
    throw DbDescError(e);
  } catch (...) {
    // Anything else (a damaged registry value, no memory) must not leave a handle behind either.
    Destroy();
    throw;
  }
}

bool TKaLogin::Connect(bool showDialog) {
  withDialog_ = showDialog;
  if (showDialog) {
    TTqlLogin* dialog = LoginDialog().get();
    if (!dialog || !dialog->Execute()) return false;
    user_ = dialog->GetUser();
    password_ = dialog->GetPassword();
    connection_ = dialog->GetDatabase();
  }
  FireConnectHook();

  bool serverLost = false;
  if (!_ReadConnectionInfo(connection_, block_, serverLost)) {
    throw DbDescError(kDbLibNoService, Pos("TKaLogin::Connect", __LINE__),
                      StringVector(connection_));
  }
  // An empty "Server" means the default directory: a service of the same name there is another
  // database.
  if (serverLost) {
    StringVector args;
    args << connection_ << "Server";
    throw DbDescError(kDbLibNameTooLong, Pos("TKaLogin::Connect", __LINE__), args);
  }
  // The block's user field holds 31 bytes and its zero; a longer name is no user of the table.
  if (user_.size() >= kaconn::kTextField) {
    if (withDialog_) ReportRefusal("Ismeretlen a felhasználónév vagy hibás a jelszó!");
    _Refuse();
    return showDialog;
  }
  std::memset(block_.data() + kaconn::kOffUser, 0, kaconn::kTextField);
  std::memcpy(block_.data() + kaconn::kOffUser, user_.data(), user_.size());

  auto createHandler = DbBound(DB_SLOT(CreateDbHandler), Pos("TKaLogin::Connect", __LINE__));
  auto initUser = DbBound(DB_SLOT(InitUserEx), Pos("TKaLogin::Connect", __LINE__));
  int32_t code = createHandler(&dbHandler_);
  if (code != kDbOk) {
    StringVector args;
    args << connection_ << "CreateDbHandler";
    throw DbDescError(code, Pos("TKaLogin::Connect", __LINE__), args);
  }
  code = initUser(dbHandler_, reinterpret_cast<const char*>(block_.data()));
  if (code != kDbOk) {
    StringVector args;
    args << connection_ << "InitUserEx";
    throw DbDescError(code, Pos("TKaLogin::Connect", __LINE__), args);
  }
  if (!code_.empty()) {
    code = DbBound(DB_SLOT(SetCode), Pos("TKaLogin::Connect", __LINE__))(
        dbHandler_, static_cast<int32_t>(code_.size()), code_.c_str());
    if (code != kDbOk) {
      StringVector args;
      args << connection_ << "SetCode";
      throw DbDescError(code, Pos("TKaLogin::Connect", __LINE__), args);
    }
  }

  map_.SetDbHandler(dbHandler_);
  if (!map_.OpenTablespace(kSysDbName, kSysDbId, 0, false)) {
    StringVector args;
    args << connection_ << "OpenTablespace: SYSDB";
    // A service that failed (damaged, unreadable, busy) says so: "closed" would send the
    // administrator looking for a tablespace that is there.
    const DbDescError* failure = map_.Failure();
    throw DbDescError(failure ? failure->GetCode() : kSysDbClosed,
                      Pos("TKaLogin::Connect", __LINE__), args);
  }
  sysdb_ = map_[std::string(kSysDbName)];
  userTable_ = TqlTable(&sysdb_, kUserTable);

  connected_ = CheckUser(user_.c_str(), password_.c_str());
  if (connected_) return true;
  _Refuse();
  return showDialog;
}

void TKaLogin::_Refuse() {
  if (dbHandler_ != kNoDbHandle) {
    DbBound(DB_SLOT(FreeDbHandler), Pos("TKaLogin::Connect", __LINE__))(dbHandler_);
  }
  dbHandler_ = kNoDbHandle;
  user_.clear();
  Wipe(password_);
  connection_.clear();
}

bool TKaLogin::CheckUser(const char* user, const char* password) {
  if (!userTable_.Select("", DbDescription::kStepBeforeFirst)) {
    if (withDialog_) ReportRefusal("Ismeretlen a felhasználónév vagy hibás a jelszó!");
    return false;
  }
  const std::string wanted = DbUpper(user);
  while (userTable_.Fetch()) {
    if (_CurrentUserName() != wanted) continue;
    std::string stored = userTable_["psw"];
    const bool verified = KaPassword::Verify(stored, password);
    Wipe(stored);
    if (!verified) continue;
    userId_ = static_cast<long>(userTable_["userid"]);
    if (static_cast<char>(userTable_["enabled"]) != kEnabled) {
      if (withDialog_) ReportRefusal("A felhasználó tiltott!");
      return false;
    }
    return true;
  }
  if (withDialog_) ReportRefusal("Ismeretlen a felhasználónév vagy hibás a jelszó!");
  return false;
}

void TKaLogin::Destroy() {
  try {
    DbBound(DB_SLOT(FreeDbHandler), Pos("TKaLogin::Destroy", __LINE__))(dbHandler_);
  } catch (const KavExceptBase&) {}
  dbHandler_ = kNoDbHandle;
  connected_ = false;
  service_.clear();
  userId_ = -1;
  user_.clear();
  Wipe(password_);
  connection_.clear();
  block_.fill(0);
  LoginDialog().reset();
}

bool TKaLogin::ReadConnectionInfo(std::string connection, ConnectionBlock& block) {
  bool serverLost = false;
  return _ReadConnectionInfo(connection, block, serverLost);
}

bool TKaLogin::_ReadConnectionInfo(const std::string& connection, ConnectionBlock& block,
                                   bool& serverLost) {
  using namespace kaconn;
  block.fill(0);
  serverLost = false;
  kav::Registry reg;
  const std::string key = std::string(kConnectionsKey) + connection;
  if (!IsConnectionName(connection) || !reg.KeyExists(key)) return false;

  std::string text;
  if (QueryText(reg, key, "Service", text) && text.size() < kTextField) {
    PutText(block, kOffService, text);
    service_ = text;
  }
  if (QueryText(reg, key, "Server", text) && text.size() < kTextField) {
    PutText(block, kOffServer, text);
  } else {
    kav::RegValue present;
    serverLost = reg.QueryValue(key, "Server", present) == kav::kRegOk;
  }
  if (QueryText(reg, key, "DefaultUser", text)) PutText(block, kOffUser, text);
  if (QueryText(reg, key, "Openmode", text)) PutText(block, kOffOpenmode, text);
  block[kOffUseBlob] = QueryByte(reg, key, "UseBlob");
  PutU32(block, kOffTimeout, QueryU32(reg, key, "Timeout"));
  block[kOffEnableEvents] = QueryByte(reg, key, "EnableEvents");
  block[kOffUseLock] = QueryByte(reg, key, "UseLock");

  PutText(block, kOffComputer, kav::ComputerName().substr(0, 15));
  PutU32(block, kOffProcessId, static_cast<uint32_t>(kav::ProcessId()));
  PutU32(block, kOffLength, static_cast<uint32_t>(kBlockSize));
  PutU32(block, kOffVersion, kBlockVersion);
  return true;
}

void TKaLogin::GetConnectionList(std::vector<std::string>& out) {
  kav::Registry reg;
  std::vector<std::string> names;
  std::string key = kConnectionsKey;
  key.pop_back();  // the key itself, without the separator
  const int32_t found = reg.EnumSubKeys(key, names);
  if (found == kav::kRegBadDb || found == kav::kRegIoFailed) {
    // Else the user would only see an empty list, or hear that the connection does not exist.
    kav::Report(kav::Utf8ToCp1250("Bejelentkezés"), kav::Utf8ToCp1250(reg.LastError()));
  }
  if (found != kav::kRegOk) return;
  for (const std::string& name : names) {
    if (name.size() <= 259) out.push_back(name);
  }
}

void TKaLogin::FireConnectHook() {
  if (!hookPending_ || !hook_) return;
  hookPending_ = false;
  try {
    hook_();
  } catch (...) {}
}

bool TKaLogin::WriteConnectionInfo(std::string connection, const char* block) {
  using namespace kaconn;
  if (!IsConnectionName(connection) || !block) return false;
  // A text of 32 bytes is read back as none: a "Server" would become the default directory.
  for (size_t offset : {kOffService, kOffServer, kOffUser, kOffOpenmode}) {
    if (!std::memchr(block + offset, 0, kTextField)) return false;
  }
  kav::Registry reg;
  const std::string key = std::string(kConnectionsKey) + connection;
  if (reg.CreateKey(key) != kav::kRegOk) return false;
  reg.SetValue(key, "Service", kav::RegValue::Text(FieldText(block, kOffService)));
  reg.SetValue(key, "Server", kav::RegValue::Text(FieldText(block, kOffServer)));
  reg.SetValue(key, "DefaultUser", kav::RegValue::Text(FieldText(block, kOffUser)));
  reg.SetValue(key, "Openmode", kav::RegValue::Text(FieldText(block, kOffOpenmode)));
  reg.SetValue(key, "UseBlob", kav::RegValue::Dword(static_cast<uint8_t>(block[kOffUseBlob])));
  reg.SetValue(key, "Timeout", kav::RegValue::Dword(FieldU32(block, kOffTimeout)));
  reg.SetValue(key, "EnableEvents",
               kav::RegValue::Dword(static_cast<uint8_t>(block[kOffEnableEvents])));
  reg.SetValue(key, "UseLock", kav::RegValue::Dword(static_cast<uint8_t>(block[kOffUseLock])));
  return true;
}

bool TKaLogin::DeleteConnection(std::string connection) {
  // The registry deletes recursively: "" would take every connection with it.
  if (!IsConnectionName(connection)) return false;
  kav::Registry reg;
  std::string parent = kConnectionsKey;
  parent.pop_back();
  if (!reg.KeyExists(parent)) return false;
  return reg.DeleteKey(std::string(kConnectionsKey) + connection) == kav::kRegOk;
}

std::string TKaLogin::_CurrentUserName() {
  std::string name = userTable_["NAME"];
  SecurityCode().Decode(static_cast<int32_t>(name.size()), name.data());
  return DbUpper(name);
}

const char* TKaLogin::GetUserNameById(long userId) {
  userTable_["userid"] = userId;
  if (!userTable_.Find("userid", DbDescription::kStepBeforeFirst)) return "";
  nameBuffer_ = _CurrentUserName();
  return nameBuffer_.c_str();
}
