/*
 * Exposes the C functions of TQLSrvConf.h over one global SrvConf object. Each export checks its
 * pointers and calls the matching SrvConf method inside Guard. It then copies any text result,
 * with its terminating zero, into the caller's buffer. Guard turns any exception into a fixed
 * failure code for that function and empties the output buffer it was handed, so no C++ exception
 * crosses the C boundary.
 */
#include "TQLSrvConf.h"

#include <cstring>
#include <string>

#include "SrvConf.h"
#include "SrvConfCodes.h"

// All the exports share this object. It is a namespace-scope object, so it is constructed when the
// library is loaded, before any call.
SrvConf srvConf;

namespace {

// Copies text with its zero; text is never longer than the buffer's documented room.
void CopyOut(const std::string& text, char* out) {
  if (out == nullptr) return;
  // Writes size()+1 bytes, so text must stay within the buffer sizes that the static_asserts tie
  // to SrvConf's limits. For example, a 9,999-byte value fills all 10,000 bytes.
  std::memcpy(out, text.c_str(), text.size() + 1);
}

// Every export runs through here: an exception becomes `failure`, after `clear` (an output
// buffer, may be null) got an empty text.
template <typename Fn>
int32_t Guard(int32_t failure, char* clear, const Fn& fn) {
  try {
    return fn();
  } catch (...) {
    CopyOut("", clear);
    return failure;
  }
}

}  // namespace

// These keep the header's buffer sizes exactly one larger than SrvConf's maximum lengths, so a
// maximal text plus its zero fits. A change on either side fails the build.
static_assert(SrvConf::kMaxValueLen + 1 == kTqlSrvValueBufSize);
static_assert(SrvConf::kMaxPathLen + 1 == kTqlSrvPathBufSize);
static_assert(kSrvMaxErrorTextLen + 1 == kTqlSrvErrorBufSize);

TQLSRVCONF_API int32_t ReadSrvParam(const char* name, char* value) {
  return Guard(kSrvReadError, value, [&] {
    std::string v;
    int32_t rc = name != nullptr ? srvConf.ReadSrvParam(name, v) : kSrvReadError;
    // On failure the buffer gets an empty text, never a partial value.
    CopyOut(rc == kSrvOk ? v : std::string(), value);
    return rc;
  });
}

TQLSRVCONF_API int32_t ReadServiceParam(const char* db, const char* name, char* value) {
  return Guard(kSrvReadError, value, [&] {
    std::string v;
    int32_t rc =
        (db != nullptr && name != nullptr) ? srvConf.ReadServiceParam(db, name, v) : kSrvReadError;
    CopyOut(rc == kSrvOk ? v : std::string(), value);
    return rc;
  });
}

TQLSRVCONF_API int32_t WriteSrvParam(const char* name, const char* value) {
  return Guard(kSrvWriteError, nullptr, [&] {
    if (name == nullptr || value == nullptr) return kSrvWriteError;
    return srvConf.WriteSrvParam(name, value);
  });
}

TQLSRVCONF_API int32_t WriteServiceParam(const char* db, const char* name, const char* value) {
  return Guard(kSrvWriteError, nullptr, [&] {
    if (db == nullptr || name == nullptr || value == nullptr) return kSrvWriteError;
    return srvConf.WriteServiceParam(db, name, value);
  });
}

TQLSRVCONF_API int32_t ScanServer() {
  return Guard(kSrvUnknown, nullptr, [] { return srvConf.ScanServer(); });
}

TQLSRVCONF_API int32_t GetServerType() {
  // A failure here reports 0, which on this function's scale means no server rather than an error
  // code.
  return Guard(0, nullptr, [] { return srvConf.GetServerType(); });
}

TQLSRVCONF_API int32_t GetServerPath(char* path) {
  return Guard(kSrvUnknown, path, [&] {
    const std::string& dir = srvConf.GetServerPath();
    if (dir.size() > SrvConf::kMaxPathLen) {  // SetServerPath keeps this from happening
      CopyOut("", path);
      return kSrvPathNotFound;
    }
    CopyOut(dir, path);
    return kSrvOk;
  });
}

TQLSRVCONF_API int32_t SetServerPath(const char* path) {
  return Guard(kSrvUnknown, nullptr, [&] {
    if (path == nullptr) return kSrvPathNotFound;
    return srvConf.SetServerPath(path);
  });
}

TQLSRVCONF_API int32_t RemoveLastDir(char* path) {
  return Guard(kSrvUnknown, nullptr, [&] {
    if (path == nullptr) return kSrvOk;
    std::string text = path;
    SrvConf::RemoveLastDir(text);
    CopyOut(text, path);  // never longer than what was there
    return kSrvOk;
  });
}

TQLSRVCONF_API int32_t IsXMLConfig() {
  // ResolveMode decides the mode on the first call. An exception reports 0, the registry.
  return Guard(0, nullptr, [] { return srvConf.ResolveMode() ? 1 : 0; });
}

TQLSRVCONF_API int32_t ForceXML() {
  return Guard(kSrvUnknown, nullptr, [] {
    srvConf.ForceXML();
    return kSrvOk;
  });
}

TQLSRVCONF_API int32_t ForceReg() {
  return Guard(kSrvUnknown, nullptr, [] {
    srvConf.ForceReg();
    return kSrvOk;
  });
}

TQLSRVCONF_API int32_t ForceScan() {
  return Guard(kSrvUnknown, nullptr, [] {
    srvConf.ForceScan();
    return kSrvOk;
  });
}

TQLSRVCONF_API int32_t IsWin9x() {
  return Guard(0, nullptr, [] { return srvConf.IsWin9x() ? 1 : 0; });
}

TQLSRVCONF_API int32_t ScanWin9x() {
  return Guard(kSrvUnknown, nullptr, [] {
    srvConf.ScanWin9x();
    return kSrvOk;
  });
}

TQLSRVCONF_API int32_t GetErrorMsg(int32_t code, char* msg) {
  return Guard(kSrvUnknown, msg, [&] {
    CopyOut(SrvConf::GetErrorMsg(code), msg);
    return kSrvOk;
  });
}
