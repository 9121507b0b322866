/*
 * Loads the client library once, binds its entry points into a process-wide DbApi, and wraps one
 * client handle in each DbSession. Every status the library returns becomes a DbToolError that
 * carries the step, the service and StatusText. A session creates a handler and passes it a
 * connection block made by ConnectionBlock. CreateService and CheckService instead connect a
 * short-lived handle to the data directory and free it before they report. Buffers that the
 * library hands back are copied into std::string and then released through FreePtr by LibBlock.
 */
#include "DbClient.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "KaConn.h"
#include "Machine.h"

namespace kav {

namespace {

// A handle equal to this has nothing to free; it reuses the library's unknown-user status value.
constexpr int32_t kNoHandle = KAVDB_NO_USER;
using kaconn::kBlockSize;
using kaconn::kTextField;

// Resolves a symbol and casts it to the slot's pointer type. A missing symbol throws
// KAVDB_NOT_AVAILABLE, so an incomplete library fails when it is loaded rather than on the first
// call.
template <typename Fn>
void Bind(const DynLib& lib, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(lib.Symbol(name));
  if (slot == nullptr)
    throw DbToolError(std::string("the client library lacks the function ") + name,
                      KAVDB_NOT_AVAILABLE);
}

// Builds the service path shown in messages; for example, "data" and "NAPLO" give
// "data/NAPLO.kdb".
std::string ServicePathText(const std::string& dataDir, const std::string& service) {
  return dataDir + "/" + service + ".kdb";
}

// The block is zero-filled beforehand, so a text shorter than kTextField keeps at least one
// terminating zero. A longer text is not written at all and leaves its field empty.
void PutText(std::string& block, size_t at, const std::string& text) {
  if (text.size() < kTextField) std::memcpy(&block[at], text.data(), text.size());
}

// Writes the value little-endian whatever the host order; for example, 211 becomes D3 00 00 00.
void Put32(std::string& block, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i)
    block[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

// Releases a block of the library when it goes out of scope.
struct LibBlock {
  explicit LibBlock(const DbApi& api) : api(api) {}
  ~LibBlock() {
    if (data != nullptr) api.FreePtr(data);
  }
  const DbApi& api;
  void* data = nullptr;
};

}  // namespace

// The statics outlive each call. If loading or any Bind throws, `bound` stays false and a later
// call starts the load again.
const DbApi& DbApi::Get() {
  static DynLib lib;
  static DbApi api;
  static bool bound = false;
  if (bound) return api;
  std::string path = FindLibrary("KAV_DBCLI", "libkavdbcli.so");
  if (!lib.Open(path))
    throw DbToolError("cannot load the client library " + path + ": " + lib.Error(),
                      KAVDB_NOT_AVAILABLE);
  Bind(lib, "FreePtr", api.FreePtr);
  Bind(lib, "CreateDbHandler", api.CreateDbHandler);
  Bind(lib, "InitUserEx", api.InitUserEx);
  Bind(lib, "FreeDbHandler", api.FreeDbHandler);
  Bind(lib, "Connect", api.Connect);
  Bind(lib, "CreateDatabase", api.CreateDatabase);
  Bind(lib, "CreateTablespace", api.CreateTablespace);
  Bind(lib, "OpenDbExA", api.OpenDbExA);
  Bind(lib, "GetDbDescription", api.GetDbDescription);
  Bind(lib, "GetAllRec", api.GetAllRec);
  Bind(lib, "DefineKey", api.DefineKey);
  Bind(lib, "FirstRec", api.FirstRec);
  Bind(lib, "NextRec", api.NextRec);
  Bind(lib, "NewRec", api.NewRec);
  Bind(lib, "GetCount", api.GetCount);
  Bind(lib, "GetNextId", api.GetNextId);
  Bind(lib, "NewBlob", api.NewBlob);
  Bind(lib, "BeginTransaction", api.BeginTransaction);
  Bind(lib, "EndTransaction", api.EndTransaction);
  Bind(lib, "RestoreTimestamps", api.RestoreTimestamps);
  // Set only after every symbol is bound, so a partly bound DbApi is never returned.
  bound = true;
  return api;
}

// Fills a zeroed block at the kaconn offsets with the length, the version, the user, this
// computer's name, the data directory, the service and this process's id.
std::string ConnectionBlock(const std::string& dataDir, const std::string& service,
                            const std::string& user) {
  std::string block(kBlockSize, '\0');
  Put32(block, kaconn::kOffLength, static_cast<int32_t>(kBlockSize));
  Put32(block, kaconn::kOffVersion, static_cast<int32_t>(kaconn::kBlockVersion));
  PutText(block, kaconn::kOffUser, user);
  PutText(block, kaconn::kOffComputer, ComputerName());
  if (dataDir.size() < kTextField) {
    PutText(block, kaconn::kOffServer, dataDir);
  } else {
    // setenv changes this process's environment for every later connection, not only this block;
    // the 1 overwrites any earlier value.
    setenv("KAV_DATA_DIR", dataDir.c_str(), 1);
  }
  PutText(block, kaconn::kOffService, service);
  Put32(block, kaconn::kOffProcessId, ProcessId());
  return block;
}

std::string StatusText(int32_t status) {
  // The raw number stays in the text, so a code without a case below still shows up.
  std::string text = "status " + std::to_string(status) + ": ";
  switch (status) {
    case KAVDB_OK: return text + "done";
    case KAVDB_TRANSACTION_FAILED: return text + "a transaction could not begin";
    case KAVDB_NOT_FOUND: return text + "no such record";
    case KAVDB_NO_SUCH_TABLESPACE:
      return text + "the service holds no tablespace of that name (damaged?)";
    case KAVDB_DB_CLOSED: return text + "the tablespace is not open";
    case KAVDB_DUPLICATE: return text + "it exists already";
    case KAVDB_WRITE_ERROR:
      return text +
             "a file of the service could not be written (disk full, read-only, or an I/O "
             "error)";
    case KAVDB_READ_ERROR: return text + "a file could not be read (no right to, or an I/O error)";
    case KAVDB_BAD_TABLE: return text + "the table is not in the dictionary";
    case KAVDB_BAD_KEY: return text + "the field is no key of the table";
    case KAVDB_NO_USER: return text + "unknown client handle";
    case KAVDB_BAD_CONNECTION: return text + "the connection is malformed or bound to no service";
    case KAVDB_NO_MEMORY: return text + "out of memory";
    case KAVDB_BAD_DB_ID: return text + "the tablespace is stored under another id";
    case KAVDB_ALREADY_OPEN: return text + "the tablespace is open already";
    case KAVDB_NO_KEY: return text + "no key was chosen";
    case KAVDB_TRANSACTION_ACTIVE: return text + "a transaction is open";
    case KAVDB_SYSTEM_RECORD: return text + "the system tablespace cannot be dropped";
    case KAVDB_BAD_DIRECTION: return text + "unknown cursor operation";
    case KAVDB_DICT_MISMATCH:
      return text +
             "a dictionary is malformed or does not match the stored tables (the file is damaged)";
    case KAVDB_DICT_MISSING: return text + "the description file is missing";
    case KAVDB_BAD_RECORD_SIZE: return text + "a record has the wrong length";
    case KAVDB_NOT_AVAILABLE: return text + "the client library does not offer this function";
    case KAVDB_NO_SUCH_SERVICE:
      return text + "the service file is missing, unreadable, or not a database file";
    case KAVDB_NAME_TOO_LONG: return text + "a name is too long";
    case KAVDB_BAD_POINTER: return text + "a required argument is missing";
    case KAVDB_DAMAGED: return text + "the file is no database of this library or is damaged";
    case KAVDB_TIMEOUT:
      return text + "the database stayed busy; try again when the other program is done";
    case KAVDB_INTERNAL: return text + "unexpected failure inside the client library";
    case KAVDB_NO_DIRECTORY:
      return text +
             "the data directory is missing or not writable (the first program to open a service "
             "makes its -wal and -shm there)";
    case KAVDB_SEQUENCE_FAILED: return text + "the sequence is unknown or used up";
    default: return text + "unknown status of the client library";
  }
}

// The thrown error keeps the library status as its Code, so callers can test for a particular
// status.
void DbSession::Check(int32_t status, const std::string& step) const {
  if (status != KAVDB_OK) {
    throw DbToolError(step + " failed on service " + service_ + " (" + StatusText(status) + ")",
                      status);
  }
}

DbSession::DbSession(const std::string& dataDir, const std::string& service)
    : api_(DbApi::Get()), service_(service) {
  Check(api_.CreateDbHandler(&handle_), "CreateDbHandler");
  std::string block = ConnectionBlock(dataDir, service, "KAVDB");
  int32_t status = api_.InitUserEx(handle_, block.data());
  // A constructor that throws never runs the destructor, so the handle is freed and marked here
  // before Check throws.
  if (status != KAVDB_OK) {
    api_.FreeDbHandler(handle_);
    handle_ = kNoHandle;
    Check(status, "InitUserEx");
  }
}

DbSession::~DbSession() {
  if (handle_ != kNoHandle) api_.FreeDbHandler(handle_);
}

void DbSession::CreateService(const std::string& dataDir, const std::string& service) {
  const DbApi& api = DbApi::Get();
  int32_t h = kNoHandle;
  // The handle is freed whether Connect or CreateDatabase failed or not; the status of the first
  // failing step is the one reported.
  int32_t status = api.CreateDbHandler(&h);
  if (status == KAVDB_OK) {
    status = api.Connect(h, dataDir.c_str());
    if (status == KAVDB_OK) status = api.CreateDatabase(h, service.c_str(), "", "");
    api.FreeDbHandler(h);
  }
  if (status != KAVDB_OK)
    throw DbToolError(
        "CreateDatabase of " + service + " in " + dataDir + " failed (" + StatusText(status) + ")",
        status);
}

void DbSession::CheckService(const std::string& dataDir, const std::string& service,
                             const std::string& space, const std::string& table) {
  const DbApi& api = DbApi::Get();
  int32_t h = kNoHandle;
  int32_t status = api.CreateDbHandler(&h);
  if (status == KAVDB_OK) {
    status = api.Connect(h, dataDir.c_str());
    // RestoreTimestamps serves as the check here; only its status is used.
    if (status == KAVDB_OK)
      status = api.RestoreTimestamps(h, service.c_str(), space.c_str(), table.c_str());
    api.FreeDbHandler(h);
  }
  if (status == KAVDB_OK) return;
  // Only what the check found is a failed check: no room or no rights to read it is not.
  const bool found = status == KAVDB_DAMAGED || status == KAVDB_DICT_MISMATCH ||
                     status == KAVDB_NO_SUCH_TABLESPACE || status == KAVDB_BAD_TABLE;
  throw DbToolError("the table " + space + "." + table + " of the service " +
                        ServicePathText(dataDir, service) +
                        (found ? " fails its check (" : " could not be checked (") +
                        StatusText(status) + "); nothing was done",
                    status);
}

void DbSession::CreateTablespace(const std::string& dbdPath) {
  Check(api_.CreateTablespace(handle_, dbdPath.c_str()), "CreateTablespace " + dbdPath);
}

void DbSession::Open(int32_t dbId, const std::string& name) {
  int32_t status = api_.OpenDbExA(handle_, dbId, name.c_str(), 0);
  // A tablespace that is already open is accepted, so calling Open twice does not throw.
  if (status != KAVDB_ALREADY_OPEN) Check(status, "OpenDbExA " + name);
}

std::string DbSession::Dictionary(int32_t dbId) {
  LibBlock block(api_);
  int32_t length = 0;
  Check(api_.GetDbDescription(handle_, dbId, &block.data, &length), "GetDbDescription");
  // The library allocates the block; exactly `length` bytes are copied before LibBlock frees it.
  return std::string(static_cast<const char*>(block.data), static_cast<size_t>(length));
}

int32_t DbSession::Append(int32_t dbId, int32_t recordType, const std::string& image) {
  // The library writes the stored image back through `p`, so it works on a copy and the caller's
  // image stays unchanged.
  std::string copy = image;  // the library writes the stored image back
  void* p = copy.data();
  int32_t status = api_.NewRec(handle_, dbId, recordType, static_cast<int32_t>(copy.size()), &p);
  // A duplicate key is returned instead of thrown, which lets callers skip rows that already
  // exist.
  if (status != KAVDB_DUPLICATE) Check(status, "NewRec");
  return status;
}

std::string DbSession::AllRows(int32_t dbId, int32_t recordType) {
  LibBlock rows(api_);
  int32_t length = 0;
  int32_t status = api_.GetAllRec(handle_, dbId, recordType, &length, &rows.data);
  // An empty table comes back as NOT_FOUND and gives an empty string.
  if (status == KAVDB_NOT_FOUND) return std::string();
  Check(status, "GetAllRec");
  return std::string(static_cast<const char*>(rows.data), static_cast<size_t>(length));
}

void DbSession::EachRow(int32_t dbId, int32_t recordType, int32_t rowLength,
                        const std::function<void(std::string_view)>& row) {
  constexpr int32_t kNaturalOrder = 1;
  // Chooses the natural-order key before the cursor calls; FirstRec and NextRec then walk in that
  // order.
  Check(api_.DefineKey(handle_, dbId, recordType, kNaturalOrder), "DefineKey");
  for (bool first = true;; first = false) {
    // A new LibBlock on each pass frees the previous image before the next fetch, so the view
    // handed to `row` is valid only during that callback.
    LibBlock image(api_);
    int32_t status = first ? api_.FirstRec(handle_, dbId, recordType, rowLength, &image.data)
                           : api_.NextRec(handle_, dbId, recordType, rowLength, &image.data);
    if (status == KAVDB_NOT_FOUND) return;
    Check(status, first ? "FirstRec" : "NextRec");
    row(std::string_view(static_cast<const char*>(image.data), static_cast<size_t>(rowLength)));
  }
}

int32_t DbSession::Count(int32_t dbId, int32_t recordType) {
  int32_t count = 0;
  int32_t status = api_.GetCount(handle_, dbId, recordType, &count);
  // A table without records reports NOT_FOUND and counts as 0.
  if (status == KAVDB_NOT_FOUND) return 0;
  Check(status, "GetCount");
  return count;
}

int32_t DbSession::NextId(const std::string& sequence) {
  int32_t value = 0;
  Check(api_.GetNextId(handle_, sequence.c_str(), &value), "GetNextId " + sequence);
  return value;
}

int32_t DbSession::NewBlob(const std::string& bytes) {
  int32_t id = 0;
  Check(api_.NewBlob(handle_, &id, static_cast<int32_t>(bytes.size()), bytes.data()), "NewBlob");
  return id;
}

void DbSession::Begin() {
  Check(api_.BeginTransaction(handle_, "kavdb", 0, 0), "BeginTransaction");
}

void DbSession::End(bool commit) {
  // The library is passed 1 to commit and 0 to roll back; the step name in an error says which one
  // was meant.
  Check(api_.EndTransaction(handle_, commit ? 1 : 0), commit ? "Commit" : "Rollback");
}

}  // namespace kav
