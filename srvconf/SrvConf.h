// The configuration object of the server configuration library: where the database server is
// installed (a service on the NT family; on the older family a start-up entry or a program in the
// system directory), and whether its parameters live in the registry or in "kavsrv.xml" in the
// server directory. One global object, srvConf, is built when the library is loaded; callers are
// expected one at a time (no locks). No operation throws out of the object's constructor.
#pragma once
#include <cstdint>
#include <string>

class SrvConf {
 public:
  // Mode of the parameter store.
  static constexpr int32_t kModeScan = 0;     // decide from the server found
  static constexpr int32_t kModeXml = 1;      // XML forced
  static constexpr int32_t kModeReg = 2;      // registry forced
  static constexpr int32_t kModeDecided = 3;  // decided; the XML flag stands

  // Server type found by the scan.
  static constexpr int32_t kTypeNone = 0;
  static constexpr int32_t kTypeKavsrv =
      1;  // service "kavsrv", or "kavSrv.exe" in the system directory
  static constexpr int32_t kTypeKadbsrv = 2;  // service "kadbsrv", or the start-up entry
  static constexpr int32_t kTypeBoth = 3;     // both services: several servers

  // The longest server directory, in characters (a Windows path buffer holds 260 bytes).
  static constexpr size_t kMaxPathLen = 259;
  // The longest parameter value, in characters (a value buffer holds 10,000 bytes).
  static constexpr size_t kMaxValueLen = 9999;

  // Determines the family, scans for the server and decides the mode.
  SrvConf() noexcept;
  SrvConf(const SrvConf&) = delete;
  SrvConf& operator=(const SrvConf&) = delete;

  // Asks the machine for the family again; returns non-zero (the system call's success).
  int32_t ScanWin9x();
  bool IsWin9x() const { return win9x_; }

  // Searches again: kSrvOk (found; the mode is then decided), kSrvPathNotFound (none found; the
  // mode is left as it was) or kSrvSeveralServers (both services; empty directory, mode left).
  int32_t ScanServer();
  int32_t GetServerType() const { return serverType_; }
  const std::string& GetServerPath() const { return serverDir_; }
  // Replaces the server directory; type and mode stay. kSrvPathNotFound, and nothing changed,
  // for a directory longer than kMaxPathLen, which no caller's buffer could take back.
  int32_t SetServerPath(const std::string& dir);

  // Decides the XML flag from the mode (XML unless the server is of type 1, when not forced)
  // and marks the mode decided; returns the XML flag.
  bool ResolveMode();
  void ForceXML();
  void ForceReg();
  void ForceScan();

  // Removes the last separator ("\" or "/") and everything after it; no separator: unchanged.
  static void CutLastComponent(std::string& path);
  // CutLastComponent twice: "C:\A\B\C" and "C:\A\B\" both give "C:\A".
  static void RemoveLastDir(std::string& path);
  // The error table's text of a code (code page 1250); codes outside 0 to 9 give that of 10.
  static const std::string& GetErrorMsg(int32_t code);

  // A parameter of the server or of one database. Names are lower-cased (A-Z only); the value is
  // returned as stored. kSrvOk; kSrvPathNotFound in XML mode without a server directory;
  // kSrvReadError when it cannot be read, is empty or missing, is longer than kMaxValueLen, or a
  // name could not stand in the store (not an XML name in XML mode, a database name that is empty
  // or holds "\" in registry mode). value is empty on failure. Never throws.
  int32_t ReadSrvParam(const std::string& name, std::string& value) noexcept;
  int32_t ReadServiceParam(const std::string& db, const std::string& name,
                           std::string& value) noexcept;
  // Writes a parameter; in XML mode a missing database element is appended to "databases" first.
  // kSrvOk; kSrvPathNotFound as above; kSrvWriteError when the store refuses, a name could not
  // stand in it (as above) or the file cannot be read or saved (it is then left as it was).
  int32_t WriteSrvParam(const std::string& name, const std::string& value) noexcept;
  int32_t WriteServiceParam(const std::string& db, const std::string& name,
                            const std::string& value) noexcept;

 private:
  int32_t ReadParam(const std::string* db, const std::string& name, std::string& value);
  int32_t WriteParam(const std::string* db, const std::string& name, const std::string& value);
  // Whether the store can take the (lower-case) names: kSrvPathNotFound when the XML file has no
  // server directory, bad when a name cannot stand in the store, else kSrvOk.
  int32_t CheckNames(const std::string* db, const std::string& lname, const std::string& ldb,
                     int32_t bad) const;
  // The server directory as a file-system path (UTF-8) with its trailing separator.
  std::string XmlDir() const;

  bool win9x_ = false;  // not the NT family
  bool xml_ = false;    // parameters live in the XML file, else in the registry
  int32_t mode_ = kModeScan;
  std::string serverDir_;  // code page 1250, as callers see it; empty when no server was found
  int32_t serverType_ = kTypeNone;
};

// The library's one object.
extern SrvConf srvConf;
