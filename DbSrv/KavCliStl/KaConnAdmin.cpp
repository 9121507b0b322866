// The login's administration requests: on its own handle, or on a temporary handle of their own.
// Blocks that come back from the library are checked against their stated length before anything
// is read from them.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "DbBytes.h"
#include "DbDescCall.h"
#include "KaConn.h"

namespace {

// "Eltérő dbo rekordméret!": a block that does not hold what it says.
constexpr int kDamagedBlock = 10031;
// Width of each descriptor name field read from the GetAllBinaryDescriptor block.
constexpr size_t kDescriptorName = 260;
// Only file entries whose byte at kFileKindOffset equals this are queried by GetV3FileInfo; the
// others are skipped.
constexpr uint8_t kDataFile = 'd';
constexpr size_t kFileKindOffset = 51;

KavErrPos Pos(const char* procedure, int line) { return KavErrPos(kKaConnModule, procedure, line); }

// Any status other than kDbOk is thrown as that code with no arguments.
void Check(int32_t code, const KavErrPos& pos) {
  if (code != kDbOk) throw DbDescError(code, pos, StringVector());
}

// A client handle created for one request and released however the request ends.
class TempHandle {
 public:
  // The slot is called directly, so callers bind CreateDbHandler with DbBound first. When creation
  // fails, Check throws before held_ is set, so the destructor frees nothing.
  explicit TempHandle(const KavErrPos& pos) {
    Check(fncLoader.pfCreateDbHandler(&handle_), pos);
    held_ = true;
  }
  TempHandle(const TempHandle&) = delete;
  TempHandle& operator=(const TempHandle&) = delete;
  ~TempHandle() { Release(); }

  int32_t Get() const { return handle_; }
  // Clearing held_ makes a second call, including the destructor's, do nothing. The handle is left
  // alone when FreeDbHandler is unbound.
  void Release() {
    if (held_ && fncLoader.pfFreeDbHandler) fncLoader.pfFreeDbHandler(handle_);
    held_ = false;
  }

 private:
  int32_t handle_ = kNoDbHandle;
  bool held_ = false;
};

// A reader over a library block; any read past its length raises 10031.
DbBlockReader LibBlockReader(const void* block, int32_t bytes, const KavErrPos& pos) {
  // Captures pos by copy so the reader can still raise with it after this function returns; the
  // size argument is ignored.
  auto damaged = [pos](size_t) { throw DbDescError(kDamagedBlock, pos, StringVector()); };
  // A negative length, or a positive one with no block, counts as damage at once. Zero bytes with
  // a null block give an empty reader.
  if (bytes < 0 || (bytes > 0 && !block)) damaged(0);
  return DbBlockReader(block, size_t(bytes), damaged);
}

}  // namespace

// Raises kDbLibNoUser at the caller's procedure and line when the login is not connected.
int32_t TKaLogin::_ConnectedHandle(const char* procedure, int line) const {
  if (!connected_) throw DbDescError(kDbLibNoUser, Pos(procedure, line), StringVector());
  return dbHandler_;
}

// Resolves a connection name to the server and service strings stored in its ConnectionBlock, read
// as NUL-terminated text at the kaconn offsets.
void TKaLogin::_ReadServer(const std::string& connection, std::string& server, std::string& service,
                           const KavErrPos& pos) {
  ConnectionBlock block{};
  // The block is the request's own: the login keeps the service it is connected to.
  const std::string ownService = service_;
  bool serverLost = false;
  const bool found = _ReadConnectionInfo(connection, block, serverLost);
  service_ = ownService;
  // An unknown connection raises kDbLibNoService. A server name that did not fit raises
  // kDbLibNameTooLong with the connection and "Server" as arguments.
  if (!found) throw DbDescError(kDbLibNoService, pos, StringVector());
  if (serverLost) {
    StringVector args;
    args << connection << "Server";
    throw DbDescError(kDbLibNameTooLong, pos, args);
  }
  server = reinterpret_cast<const char*>(&block[kaconn::kOffServer]);
  service = reinterpret_cast<const char*>(&block[kaconn::kOffService]);
}

bool TKaLogin::CreateArchive() {
  // The connection test comes before the slot test, so a disconnected login reports kDbLibNoUser
  // even when ArchiveDb is unbound.
  const int32_t h = _ConnectedHandle("TKaLogin::CreateArchive", __LINE__);
  const KavErrPos pos = Pos("TKaLogin::CreateArchive", __LINE__);
  Check(DbBound(DB_SLOT(ArchiveDb), pos)(h), pos);
  return true;
}

bool TKaLogin::RestoreArchive(int archive) {
  const int32_t h = _ConnectedHandle("TKaLogin::RestoreArchive", __LINE__);
  const KavErrPos pos = Pos("TKaLogin::RestoreArchive", __LINE__);
  Check(DbBound(DB_SLOT(RestoreArchive), pos)(h, archive), pos);
  return true;
}

void TKaLogin::DropDatabase(std::string name) {
  const int32_t h = _ConnectedHandle("TKaLogin::DropDatabase", __LINE__);
  const KavErrPos pos = Pos("TKaLogin::DropDatabase", __LINE__);
  Check(DbBound(DB_SLOT(DropDatabase), pos)(h, name.c_str()), pos);
}

void TKaLogin::CreateTablespace(std::string name) {
  const int32_t h = _ConnectedHandle("TKaLogin::CreateTablespace", __LINE__);
  const KavErrPos pos = Pos("TKaLogin::CreateTablespace", __LINE__);
  Check(DbBound(DB_SLOT(CreateTablespace), pos)(h, name.c_str()), pos);
}

void TKaLogin::Reindex() {
  const int32_t h = _ConnectedHandle("TKaLogin::Reindex", __LINE__);
  const KavErrPos pos = Pos("TKaLogin::Reindex", __LINE__);
  Check(DbBound(DB_SLOT(Reindex), pos)(h), pos);
}

// Uses dbHandler_ without the connection test. The block holds count NUL-terminated names end to
// end, read with no width limit. They are gathered first, so out stays unchanged if the block
// proves short.
int TKaLogin::GetSrvServiceList(std::vector<std::string>& out) {
  const KavErrPos pos = Pos("TKaLogin::GetSrvServiceList", __LINE__);
  auto getNames = DbBound(DB_SLOT(GetServiceNames), pos);
  dbdesc::LibBlock block;
  int32_t bytes = 0, count = 0;
  Check(getNames(dbHandler_, block.Out(), &bytes, &count), pos);
  std::vector<std::string> names;
  DbBlockReader reader = LibBlockReader(block.Get(), bytes, pos);
  for (int32_t i = 0; i < count; ++i) names.push_back(reader.Text(SIZE_MAX));
  out.insert(out.end(), names.begin(), names.end());
  // Handed back here rather than by the holder: the library's answer is the result.
  auto freePtr = DbBound(DB_SLOT(FreePtr), pos);
  // The block is detached from its holder before FreePtr so it is not released twice, and
  // FreePtr's status becomes the return value.
  void* raw = *block.Out();
  *block.Out() = nullptr;
  return freePtr(raw);
}

void TKaLogin::CreateDatabase(std::string server, std::string first, std::string second,
                              std::string third) {
  const KavErrPos pos = Pos("TKaLogin::CreateDatabase", __LINE__);
  // Every slot the request needs is bound before the temporary handle exists, so an unbound
  // function fails without any server call.
  DbBound(DB_SLOT(CreateDbHandler), pos);
  auto connect = DbBound(DB_SLOT(Connect), pos);
  auto create = DbBound(DB_SLOT(CreateDatabase), pos);
  DbBound(DB_SLOT(FreeDbHandler), pos);
  TempHandle handle(pos);
  Check(connect(handle.Get(), server.c_str()), pos);
  const int32_t code = create(handle.Get(), first.c_str(), second.c_str(), third.c_str());
  // The handle is freed before the create status is checked, so it is already gone when the error
  // is raised.
  handle.Release();
  Check(code, pos);
}

bool TKaLogin::RegisterDatabase(std::string connection, std::string first, std::string second) {
  const KavErrPos pos = Pos("TKaLogin::RegisterDatabase", __LINE__);
  DbBound(DB_SLOT(CreateDbHandler), pos);
  auto connect = DbBound(DB_SLOT(Connect), pos);
  auto restore = DbBound(DB_SLOT(RestoreTimestamps), pos);
  DbBound(DB_SLOT(FreeDbHandler), pos);
  std::string server, service;
  // The connection is resolved before a handle is created, so an unknown connection costs no
  // server call.
  _ReadServer(connection, server, service, pos);
  TempHandle handle(pos);
  Check(connect(handle.Get(), server.c_str()), pos);
  // RestoreTimestamps runs on the connection's service, not on the login's own.
  const int32_t code = restore(handle.Get(), service.c_str(), first.c_str(), second.c_str());
  handle.Release();
  Check(code, pos);
  return true;
}

void TKaLogin::GetV3FileInfo(std::string connection, std::vector<V3_FILE_INFO_S>& out) {
  const KavErrPos pos = Pos("TKaLogin::GetV3FileInfo", __LINE__);
  DbBound(DB_SLOT(CreateDbHandler), pos);
  auto connect = DbBound(DB_SLOT(Connect), pos);
  auto fileInfo = DbBound(DB_SLOT(GetV3FileInfo), pos);
  DbBound(DB_SLOT(FreeDbHandler), pos);
  auto descriptors = DbBound(DB_SLOT(GetAllBinaryDescriptor), pos);
  DbBound(DB_SLOT(FreePtr), pos);
  std::string server, service;
  _ReadServer(connection, server, service, pos);

  TempHandle handle(pos);
  Check(connect(handle.Get(), server.c_str()), pos);
  dbdesc::LibBlock block;
  int32_t bytes = 0;
  // Block layout: a u32 count, then for each descriptor a 260-byte name, a u32 length and that
  // many dictionary bytes.
  Check(descriptors(handle.Get(), service.c_str(), block.Out(), &bytes), pos);

  DbBlockReader reader = LibBlockReader(block.Get(), bytes, pos);
  std::vector<V3_FILE_INFO_S> found;
  const uint32_t count = reader.U32();
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = reader.Text(kDescriptorName);
    const uint32_t length = reader.U32();
    // LoadDictionary takes an int length, so anything above INT32_MAX is treated as damage.
    if (length > uint32_t(INT32_MAX)) throw DbDescError(kDamagedBlock, pos, StringVector());
    const char* dictionary = reinterpret_cast<const char*>(reader.Take(length));
    DbDescription description;
    description.LoadDictionary(dictionary, int(length), name, 0);
    for (const V3_FILE_ENTRY_S& entry : description.GetFileEntries()) {
      if (entry.bytes[kFileKindOffset] != kDataFile) continue;
      V3_FILE_INFO_S info{};
      info.entry = entry;
      int32_t first = 0;
      const int32_t code =
          fileInfo(handle.Get(), service.c_str(), &entry, &first, &info.second, &info.third);
      // A failed query does not stop the walk: the entry is kept with first set to kDbLibFileRead,
      // and the other two fields keep whatever the call left in them.
      info.first = code == kDbOk ? first : kDbLibFileRead;
      found.push_back(info);
    }
  }
  // Results reach out only after the block and handle are released, so a throw anywhere above
  // leaves out unchanged.
  block.Release(pos);
  handle.Release();
  out.insert(out.end(), found.begin(), found.end());
}
