/*
 * Locates the database server and sends parameter reads and writes to the registry or to the XML
 * file. The constructor asks the family, scans the registry (on the older family also the system
 * directory) for the server's directory and type, and ResolveMode then turns the mode into the
 * xml_ flag. Each read or write lower-cases the names, lets CheckNames vet them for the chosen
 * store, builds a RegParamStore or XmlParamStore for the server's or the database's key or node,
 * and maps the store codes to server codes. The directory is kept in code page 1250 and turned
 * into UTF-8 only for file paths.
 */
#include "SrvConf.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "Cp1250.h"
#include "Machine.h"
#include "RegParamStore.h"
#include "Registry.h"
#include "SrvConfCodes.h"
#include "SrvText.h"
#include "XmlParamStore.h"

namespace {

constexpr char kKadbsrvServiceKey[] =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\kadbsrv";
constexpr char kKavsrvServiceKey[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\kavsrv";
constexpr char kImagePath[] = "ImagePath";
constexpr char kRunKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValue[] = "Quenor Database Server";
constexpr char kServerProgram[] = "kavSrv.exe";

constexpr char kSrvParamKey[] = "SOFTWARE\\KAVSRV\\";
constexpr char kServiceParamKey[] = "SOFTWARE\\KADBSERVICES\\";
constexpr char kServerNode[] = "kavsrv";
constexpr char kServiceNodePrefix[] = "databases/";
constexpr char kDatabasesNode[] = "databases";

// The scan reads values into buffers of 260 bytes: a value that does not fit counts as absent.
constexpr size_t kScanBufferSize = SrvConf::kMaxPathLen + 1;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool ReadScanValue(kav::Registry& reg, const char* key, const char* name, std::string& out) {
  kav::RegValue raw;
  // A raw value longer than the buffer is refused before its text is looked at.
  if (reg.QueryValue(key, name, raw) != kav::kRegOk || raw.data.size() > kScanBufferSize)
    return false;
  out = raw.data.substr(0, raw.data.find('\0'));
  // Example: 259 characters and a zero pass; 260 characters without a zero pass the size test but
  // fail here, as no zero would fit.
  return out.size() < kScanBufferSize;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinPath(const std::string& dir, const char* name) {
  // A directory already ending in either separator gets no second one.
  if (!dir.empty() && IsSeparator(dir.back())) return dir + name;
  return dir + "/" + name;
}

// A database name in registry mode is one key below KADBSERVICES, never a path of keys.
bool IsRegistryKeyName(const std::string& name) {
  return !name.empty() && name.find('\\') == std::string::npos;
}

}  // namespace

SrvConf::SrvConf() noexcept {
  try {
    ScanWin9x();
    ScanServer();
  } catch (...) {
    // A machine that cannot be asked counts as one without a server.
    serverDir_.clear();
    serverType_ = kTypeNone;
  }
  // Runs after a failed scan too, so the mode is decided either way; in scan mode with no server
  // xml_ becomes true. When ScanServer already resolved it, mode_ is kModeDecided and this call
  // changes nothing.
  ResolveMode();
}

int32_t SrvConf::ScanWin9x() {
  win9x_ = !kav::IsNtFamily();
  return 1;
}

int32_t SrvConf::ScanServer() {
  serverType_ = kTypeNone;
  serverDir_.clear();
  kav::Registry reg;
  if (win9x_) {
    const std::string systemDir = kav::SystemDirectory();  // a file-system path, UTF-8
    const std::string systemDirText = kav::Utf8ToCp1250(systemDir);
    // The length is checked in code page 1250, the form callers see; a directory that converts to
    // nothing or is too long ends the scan with no server.
    if (systemDirText.empty() || systemDirText.size() > kMaxPathLen) return kSrvPathNotFound;
    std::string run;
    if (ReadScanValue(reg, kRunKey, kRunValue, run)) {
      CutLastComponent(run);
      serverDir_ = run;
      serverType_ = kTypeKadbsrv;
    }
    // The system directory counts only when the start-up entry gave no directory; the file test
    // uses the UTF-8 path.
    if (serverDir_.empty() && IsRegularFile(JoinPath(systemDir, kServerProgram))) {
      serverDir_ = systemDirText;
      serverType_ = kTypeKavsrv;
    }
  } else {
    std::string image;
    if (ReadScanValue(reg, kKadbsrvServiceKey, kImagePath, image)) {
      CutLastComponent(image);
      serverDir_ = image;
      serverType_ = kTypeKadbsrv;
    }
    if (reg.KeyExists(kKavsrvServiceKey)) {
      // Both services present: the type becomes kTypeBoth, the directory is cleared, and the
      // return comes before ResolveMode, so the mode stays as it was.
      if (serverType_ != kTypeNone) {
        serverType_ = kTypeBoth;
        serverDir_.clear();
        return kSrvSeveralServers;
      }
      // A kavsrv key without a readable ImagePath leaves no server found.
      if (ReadScanValue(reg, kKavsrvServiceKey, kImagePath, image)) {
        CutLastComponent(image);
        serverDir_ = image;
        serverType_ = kTypeKavsrv;
      }
    }
  }
  if (serverDir_.empty()) return kSrvPathNotFound;
  ResolveMode();
  return kSrvOk;
}

int32_t SrvConf::SetServerPath(const std::string& dir) {
  // An empty directory is accepted; XML access then fails with kSrvPathNotFound.
  if (dir.size() > kMaxPathLen) return kSrvPathNotFound;
  serverDir_ = dir;
  return kSrvOk;
}

bool SrvConf::ResolveMode() {
  switch (mode_) {
    case kModeXml: xml_ = true; break;
    case kModeReg: xml_ = false; break;
    // Only a kavsrv server keeps the registry; no server, kadbsrv or both give XML.
    case kModeScan: xml_ = serverType_ != kTypeKavsrv; break;
    // kModeDecided keeps xml_ as last set, so a repeated call returns the same flag.
    default: break;
  }
  mode_ = kModeDecided;
  return xml_;
}

void SrvConf::ForceXML() {
  mode_ = kModeXml;
  ResolveMode();
}

void SrvConf::ForceReg() {
  mode_ = kModeReg;
  ResolveMode();
}

void SrvConf::ForceScan() {
  mode_ = kModeScan;
  ResolveMode();
}

void SrvConf::CutLastComponent(std::string& path) {
  size_t pos = path.find_last_of("\\/");
  // Example: "C:\srv\kavSrv.exe" becomes "C:\srv".
  if (pos != std::string::npos) path.erase(pos);
}

void SrvConf::RemoveLastDir(std::string& path) {
  CutLastComponent(path);
  CutLastComponent(path);
}

const std::string& SrvConf::GetErrorMsg(int32_t code) { return SrvErrorText(code); }

std::string SrvConf::XmlDir() const {
  // serverDir_ is code page 1250, while the XML store needs a UTF-8 file-system path.
  std::string dir = kav::Cp1250ToUtf8(serverDir_);
  if (!dir.empty() && IsSeparator(dir.back())) return dir;
  return dir + "/";
}

int32_t SrvConf::ReadSrvParam(const std::string& name, std::string& value) noexcept {
  // Catching everything keeps the noexcept promise; an exception escaping here would end the
  // program.
  try {
    return ReadParam(nullptr, name, value);
  } catch (...) {
    value.clear();
    return kSrvReadError;
  }
}

int32_t SrvConf::ReadServiceParam(const std::string& db, const std::string& name,
                                  std::string& value) noexcept {
  try {
    return ReadParam(&db, name, value);
  } catch (...) {
    value.clear();
    return kSrvReadError;
  }
}

int32_t SrvConf::WriteSrvParam(const std::string& name, const std::string& value) noexcept {
  try {
    return WriteParam(nullptr, name, value);
  } catch (...) {
    return kSrvWriteError;
  }
}

int32_t SrvConf::WriteServiceParam(const std::string& db, const std::string& name,
                                   const std::string& value) noexcept {
  try {
    return WriteParam(&db, name, value);
  } catch (...) {
    return kSrvWriteError;
  }
}

int32_t SrvConf::CheckNames(const std::string* db, const std::string& lname, const std::string& ldb,
                            int32_t bad) const {
  if (xml_) {
    if (serverDir_.empty()) return kSrvPathNotFound;
    if (!XmlParamStore::IsValidName(lname) || (db != nullptr && !XmlParamStore::IsValidName(ldb))) {
      return bad;
    }
  } else if (db != nullptr && !IsRegistryKeyName(ldb)) {
    return bad;
  }
  return kSrvOk;
}

int32_t SrvConf::ReadParam(const std::string* db, const std::string& name, std::string& value) {
  value.clear();
  // Names are lower-cased before any check, so "Port" and "PORT" reach the same value.
  const std::string lname = LowerAscii(name);
  const std::string ldb = db != nullptr ? LowerAscii(*db) : std::string();
  if (int32_t rc = CheckNames(db, lname, ldb, kSrvReadError); rc != kSrvOk) return rc;
  int32_t rc;
  if (xml_) {
    XmlParamStore store(XmlDir(), db != nullptr ? kServiceNodePrefix + ldb : kServerNode);
    rc = store.ReadAttr(lname, value);
  } else {
    RegParamStore store(db != nullptr ? kServiceParamKey + ldb : kSrvParamKey);
    rc = store.Read(lname, value);
  }
  // A longer value would not fit the caller's buffer.
  if (rc != kStoreOk || value.size() > kMaxValueLen) {
    value.clear();
    return kSrvReadError;
  }
  return kSrvOk;
}

int32_t SrvConf::WriteParam(const std::string* db, const std::string& name,
                            const std::string& value) {
  const std::string lname = LowerAscii(name);
  const std::string ldb = db != nullptr ? LowerAscii(*db) : std::string();
  if (int32_t rc = CheckNames(db, lname, ldb, kSrvWriteError); rc != kSrvOk) return rc;
  int32_t rc;
  if (xml_) {
    if (db == nullptr) {
      XmlParamStore store(XmlDir(), kServerNode);
      rc = store.WriteAttr(lname, value);
    } else {
      std::vector<std::string> names;
      XmlParamStore list(XmlDir(), kDatabasesNode);
      rc = list.ListServices(names);
      // The database is appended to the databases list only when the list could be read and lacks
      // the name.
      if (rc == kStoreOk && std::find(names.begin(), names.end(), ldb) == names.end()) {
        rc = list.AddService(ldb);
      }
      // A failure to list or append stops before the value is written.
      if (rc != kStoreOk) return kSrvWriteError;
      XmlParamStore store(XmlDir(), kServiceNodePrefix + ldb);
      rc = store.WriteAttr(lname, value);
    }
  } else {
    RegParamStore store(db != nullptr ? kServiceParamKey + ldb : kSrvParamKey);
    rc = store.Write(lname, value);
  }
  return rc == kStoreOk ? kSrvOk : kSrvWriteError;
}
