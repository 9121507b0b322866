// TKaLogin: the login of a program to the database. It reads a named connection's settings from
// the registry (HKEY_LOCAL_MACHINE\software\kadbclients\<CONNECTION>), asks the client library
// for a client handle, hands it the 211-byte connection block, opens "SYSDB" in a tablespace
// registry of its own and checks the user against SYSDB's user table "dbuser" (names scrambled,
// passwords as KaPassword stores them). The handle it holds is the program's; the login releases
// it when destroyed. No password, hash or connection block is ever printed or logged.
// One thread.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DbDesc.h"
#include "DbDescMap.h"
#include "TqlTable.h"

// The module text of the login's error positions.
inline constexpr char kKaConnModule[] = "KaConn";

// Where the connections live; each connection is a subkey.
inline constexpr char kConnectionsKey[] = "HKEY_LOCAL_MACHINE\\software\\kadbclients\\";

// The connection-info block handed to the client library: 211 bytes, no padding, numbers
// little-endian, zero-filled before it is filled.
namespace kaconn {
constexpr size_t kBlockSize = 211;
constexpr size_t kOffLength = 0;          // 4: 211
constexpr size_t kOffVersion = 4;         // 4: 2
constexpr size_t kOffUser = 8;            // 32: "DefaultUser", then the login's user name
constexpr size_t kOffComputer = 40;       // 32: the computer's name
constexpr size_t kOffServer = 72;         // 32: "Server"
constexpr size_t kOffService = 104;       // 32: "Service"
constexpr size_t kOffReserved = 136;      // 32: zero
constexpr size_t kOffOpenmode = 168;      // 32: "Openmode"
constexpr size_t kOffUseBlob = 200;       // 1
constexpr size_t kOffUseLock = 201;       // 1
constexpr size_t kOffEnableEvents = 202;  // 1
constexpr size_t kOffProcessId = 203;     // 4
constexpr size_t kOffTimeout = 207;       // 4
constexpr size_t kTextField = 32;         // a text field holds at most 31 bytes and its zero
constexpr uint32_t kBlockVersion = 2;
// A registry value is read with a buffer of this many bytes; a longer one counts as missing.
constexpr size_t kValueBuffer = 260;
}  // namespace kaconn

using ConnectionBlock = std::array<uint8_t, kaconn::kBlockSize>;

// One database file of a server: its file entry and the three values the library gives for it
// (the first is 10011 when the library could not tell).
struct V3_FILE_INFO_S {
  V3_FILE_ENTRY_S entry;
  int32_t first;
  int32_t second;
  int32_t third;
};
static_assert(sizeof(V3_FILE_INFO_S) == 72, "V3_FILE_INFO_S is 72 bytes");

class TKaLogin {
 public:
  // Not connected, handle 10014, user id -1; clears the global dialog object.
  TKaLogin();
  // A copy of a connected login logs in again with the same values and opens the same tablespaces
  // on a handle of its own, so either may go first. A copy of one not connected holds no handle
  // and no tablespaces. A refused or failing login raises and leaves the copy not connected.
  TKaLogin(const TKaLogin& other);
  TKaLogin& operator=(const TKaLogin& other);
  // Destroy when connected.
  ~TKaLogin();

  // Logs in to the connection (upper-cased, as are user and password). With showDialog the login
  // dialog asks for the values and is shown again after a refused user until it is cancelled;
  // without it one attempt is made. code, when not empty, is handed to the library (SetCode).
  // Returns whether connected. A DbDescError (10039 for a connection missing from the registry,
  // 10049 with the connection and "Server" for a data directory the block cannot carry, 10038 for
  // a missing library function, the library's code with the connection and the step; with
  // "OpenTablespace: SYSDB", 10004 when the service has no SYSDB to open, else the library's code
  // of the failure, such as 10065 for a damaged catalogue) destroys the login and passes on.
  bool Login(std::string connection, std::string user, std::string password, bool showDialog,
             std::string code);
  // One attempt; returns whether to try again (a refused user with the dialog shown).
  bool Connect(bool showDialog);
  // Releases the handle (errors swallowed) and resets the login; deletes the dialog object.
  void Destroy();
  // Whether the user exists in "dbuser", the password verifies and the user is enabled; sets the
  // user id. Refusals are reported ("Bejelentkezés") only while the dialog is in use.
  bool CheckUser(const char* user, const char* password);
  // Reads the connection's registry key into block (zero-filled in any case); false when the key
  // cannot be opened. Text values of 32 bytes or more, values of another type and values longer
  // than the 260-byte read buffer leave their field zero. Whatever opens a connection refuses one
  // whose "Server" was left out so (10049): an empty field would mean the default directory.
  bool ReadConnectionInfo(std::string connection, ConnectionBlock& block);
  // Appends the names of the connections (subkeys of kConnectionsKey) in enumeration order. A
  // registry file that cannot be read or is damaged is reported (file and line) through the
  // reporter hook, and nothing is appended.
  void GetConnectionList(std::vector<std::string>& out);

  // Writes the connection's registry values from a 211-byte block; false, writing nothing, when
  // the name is empty or holds "\\" (it would name the connections key or another key), when a
  // text field of the block lacks its terminating zero (it would not read back), or when the key
  // cannot be made.
  bool WriteConnectionInfo(std::string connection, const char* block);
  // Deletes the connection's key; false for a missing connection and for names refused as above.
  bool DeleteConnection(std::string connection);
  // The upper-cased name of the "dbuser" row with the id, kept in the login's name buffer; an
  // empty text (and the buffer unchanged) when no row has it.
  const char* GetUserNameById(long userId);

  // Administration on the login's handle: 10014 when not connected, 10038 for a function the
  // library lacks, the library's code when it refuses. No right of the user is checked here.
  bool CreateArchive();
  bool RestoreArchive(int archive);
  void DropDatabase(std::string name);
  void CreateTablespace(std::string name);
  void Reindex();
  // Appends the server's service names; the result of handing the block back. The connected flag
  // is not tested. A block whose names run past its length raises 10031, appending nothing.
  int GetSrvServiceList(std::vector<std::string>& out);

  // Administration on a temporary handle of its own, released whatever happens.
  void CreateDatabase(std::string server, std::string first, std::string second, std::string third);
  // Checks a service named by a connection of the registry (10039 when it has no key).
  bool RegisterDatabase(std::string connection, std::string first, std::string second);
  // Appends the file information of every data file ('d') of the connection's service. A damaged
  // descriptor block raises 10031 and appends nothing.
  void GetV3FileInfo(std::string connection, std::vector<V3_FILE_INFO_S>& out);

  bool IsConnected() const { return connected_; }
  int32_t GetHandle() const { return dbHandler_; }
  int32_t GetUserId() const { return userId_; }
  const std::string& GetService() const { return service_; }
  const std::string& GetUser() const { return user_; }
  const std::string& GetConnection() const { return connection_; }
  DbDescMap& GetDescMap() { return map_; }

  // A hook called once per Login, right after the dialog is confirmed (or before the attempt
  // without dialog); its exceptions are swallowed.
  using ConnectHook = void (*)();
  void SetConnectHook(ConnectHook hook) { hook_ = hook; }
  void FireConnectHook();

 private:
  // Releases the handle after a refused attempt and empties the entered values.
  void _Refuse();
  // The handle of a connected login; 10014 otherwise.
  int32_t _ConnectedHandle(const char* procedure, int line) const;
  // ReadConnectionInfo; serverLost tells whether the key holds a "Server" value that the block's
  // field does not carry.
  bool _ReadConnectionInfo(const std::string& connection, ConnectionBlock& block, bool& serverLost);
  // The "Server" and "Service" texts of a connection's registry key; 10039 when it has none, 10049
  // when its "Server" does not fit the block.
  void _ReadServer(const std::string& connection, std::string& server, std::string& service,
                   const KavErrPos& pos);
  // The unscrambled, upper-cased name of the user table's current record.
  std::string _CurrentUserName();

  int32_t dbHandler_ = kNoDbHandle;
  bool connected_ = false;
  ConnectionBlock block_{};
  std::string service_;
  int32_t userId_ = -1;
  ConnectHook hook_ = nullptr;
  bool hookPending_ = false;
  std::string user_, password_, connection_, code_;
  DbDescMap map_;
  DbDescription sysdb_;
  TqlTable userTable_;
  bool withDialog_ = false;  // whether refusals are reported
  std::string nameBuffer_;   // GetUserNameById's last name; not copied
};
