#include "TQLSrvConf.h"

#include <cstring>
#include <string>

#include "SrvConf.h"
#include "SrvConfCodes.h"

SrvConf srvConf;

namespace {

// Copies text with its zero; text is never longer than the buffer's documented room.
void CopyOut(const std::string& text, char* out) {
  if (out == nullptr) return;
  std::memcpy(out, text.c_str(), text.size() + 1);
}

}  // namespace

static_assert(SrvConf::kMaxValueLen + 1 == kTqlSrvValueBufSize);
static_assert(SrvConf::kMaxPathLen + 1 == kTqlSrvPathBufSize);
static_assert(kSrvMaxErrorTextLen + 1 == kTqlSrvErrorBufSize);

TQLSRVCONF_API int32_t ReadSrvParam(const char* name, char* value) {
  try {
    std::string v;
    int32_t rc = name != nullptr ? srvConf.ReadSrvParam(name, v) : kSrvReadError;
    CopyOut(rc == kSrvOk ? v : std::string(), value);
    return rc;
  } catch (...) {
    CopyOut("", value);
    return kSrvReadError;
  }
}

TQLSRVCONF_API int32_t ReadServiceParam(const char* db, const char* name, char* value) {
  try {
    std::string v;
    int32_t rc = (db != nullptr && name != nullptr) ? srvConf.ReadServiceParam(db, name, v) : kSrvReadError;
    CopyOut(rc == kSrvOk ? v : std::string(), value);
    return rc;
  } catch (...) {
    CopyOut("", value);
    return kSrvReadError;
  }
}

TQLSRVCONF_API int32_t WriteSrvParam(const char* name, const char* value) {
  try {
    if (name == nullptr || value == nullptr) return kSrvWriteError;
    return srvConf.WriteSrvParam(name, value);
  } catch (...) {
    return kSrvWriteError;
  }
}

TQLSRVCONF_API int32_t WriteServiceParam(const char* db, const char* name, const char* value) {
  try {
    if (db == nullptr || name == nullptr || value == nullptr) return kSrvWriteError;
    return srvConf.WriteServiceParam(db, name, value);
  } catch (...) {
    return kSrvWriteError;
  }
}

TQLSRVCONF_API int32_t ScanServer() {
  try {
    return srvConf.ScanServer();
  } catch (...) {
    return kSrvUnknown;
  }
}

TQLSRVCONF_API int32_t GetServerType() { return srvConf.GetServerType(); }

TQLSRVCONF_API int32_t GetServerPath(char* path) {
  const std::string& dir = srvConf.GetServerPath();
  if (dir.size() > SrvConf::kMaxPathLen) {  // SetServerPath keeps this from happening
    CopyOut("", path);
    return kSrvPathNotFound;
  }
  CopyOut(dir, path);
  return kSrvOk;
}

TQLSRVCONF_API int32_t SetServerPath(const char* path) {
  try {
    if (path == nullptr) return kSrvPathNotFound;
    return srvConf.SetServerPath(path);
  } catch (...) {
    return kSrvUnknown;
  }
}

TQLSRVCONF_API int32_t RemoveLastDir(char* path) {
  try {
    if (path == nullptr) return kSrvOk;
    std::string text = path;
    SrvConf::RemoveLastDir(text);
    CopyOut(text, path);  // never longer than what was there
    return kSrvOk;
  } catch (...) {
    return kSrvUnknown;
  }
}

TQLSRVCONF_API int32_t IsXMLConfig() { return srvConf.ResolveMode() ? 1 : 0; }

TQLSRVCONF_API int32_t ForceXML() {
  srvConf.ForceXML();
  return kSrvOk;
}

TQLSRVCONF_API int32_t ForceReg() {
  srvConf.ForceReg();
  return kSrvOk;
}

TQLSRVCONF_API int32_t ForceScan() {
  srvConf.ForceScan();
  return kSrvOk;
}

TQLSRVCONF_API int32_t IsWin9x() { return srvConf.IsWin9x() ? 1 : 0; }

TQLSRVCONF_API int32_t ScanWin9x() {
  try {
    srvConf.ScanWin9x();
    return kSrvOk;
  } catch (...) {
    return kSrvUnknown;
  }
}

TQLSRVCONF_API int32_t GetErrorMsg(int32_t code, char* msg) {
  try {
    CopyOut(SrvConf::GetErrorMsg(code), msg);
    return kSrvOk;
  } catch (...) {
    CopyOut("", msg);
    return kSrvUnknown;
  }
}
