// Placeholder bodies: every function answers "not available" until the engine lands.
#include "kavdbcli.h"

extern "C" {
// Returns the code without freeing block. No function in this file writes an out pointer, so none
// of them hands out a block to pass back here.
KAVDB_API int32_t FreePtr(void* block) { return KAVDB_NOT_AVAILABLE; }
// *handle is never written, so the caller gets no new handle. Every later function here ignores
// its handle argument and returns the same code anyway.
KAVDB_API int32_t CreateDbHandler(int32_t* handle) { return KAVDB_NOT_AVAILABLE; }
// connectionBlock is never read, so any pointer is accepted, null included.
KAVDB_API int32_t InitUserEx(int32_t handle, const void* connectionBlock) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SetCode(int32_t handle, int32_t length, const char* code) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t FreeDbHandler(int32_t handle) { return KAVDB_NOT_AVAILABLE; }
// server is not read, so no data directory is chosen and nothing is opened. Calling Connect and
// then CreateDatabase changes nothing on disk.
KAVDB_API int32_t Connect(int32_t handle, const char* server) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t CreateDatabase(int32_t handle, const char* service, const char* second, const char* third) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t CreateTablespace(int32_t handle, const char* name) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t DropDatabase(int32_t handle, const char* name) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t ArchiveDb(int32_t handle) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t RestoreArchive(int32_t handle, int32_t archive) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t Reindex(int32_t handle) { return KAVDB_NOT_AVAILABLE; }
// block, bytes and count are all left as the caller set them. Code that reads them after this call
// sees only its own earlier values.
KAVDB_API int32_t GetServiceNames(int32_t handle, void** block, int32_t* bytes, int32_t* count) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t RestoreTimestamps(int32_t handle, const char* service, const char* first, const char* second) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetAllBinaryDescriptor(int32_t handle, const char* service, void** block, int32_t* bytes) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetV3FileInfo(int32_t handle, const char* service, const void* fileEntry, int32_t* first, int32_t* second, int32_t* third) { return KAVDB_NOT_AVAILABLE; }
// Neither name nor mode is read, so no tablespace is looked up or opened for dbId.
KAVDB_API int32_t OpenDbExA(int32_t handle, int32_t dbId, const char* name, uint8_t mode) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetDbDescription(int32_t handle, int32_t dbId, void** block, int32_t* length) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t DefineKey(int32_t handle, int32_t dbId, int32_t type, int32_t keyField) { return KAVDB_NOT_AVAILABLE; }
// *row is not written by any of the record navigation functions, FirstRec through ReadCurrentRec.
KAVDB_API int32_t FirstRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t PrevRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t NextRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t LastRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t ReadCurrentRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** row) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t FindRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t FindRecNext(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image) { return KAVDB_NOT_AVAILABLE; }
// *length and *rows keep the caller's values. The same holds for FindListOr, FindGreater, FindLess
// and FindBetween.
KAVDB_API int32_t FindList(int32_t handle, int32_t* length, void** keyImage, void** rows, int32_t dbId, int32_t type, int32_t keyField) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t FindListOr(int32_t handle, int32_t* length, void** keyImages, void** rows, int32_t dbId, int32_t type, int32_t keyField) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t FindGreater(int32_t handle, int32_t* length, void** keyImage, void** rows, int32_t dbId, int32_t type, int32_t keyField) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t FindLess(int32_t handle, int32_t* length, void** keyImage, void** rows, int32_t dbId, int32_t type, int32_t keyField) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t FindBetween(int32_t handle, int32_t dbId, int32_t type, const void* low, const void* high, void** rows, int32_t keyField, int32_t* length) { return KAVDB_NOT_AVAILABLE; }
// No rows are counted or returned, and *length stays as it was passed in.
KAVDB_API int32_t GetAllRec(int32_t handle, int32_t dbId, int32_t type, int32_t* length, void** rows) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t NewRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t ModRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t DelRec(int32_t handle, int32_t dbId, int32_t type, int32_t length, void** image) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t FindBlob(int32_t handle, int32_t blobId, int32_t* length, void** data) { return KAVDB_NOT_AVAILABLE; }
// *blobId is not written, so no id exists to pass to FindBlob or DelBlob.
KAVDB_API int32_t NewBlob(int32_t handle, int32_t* blobId, int32_t length, const void* data) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t DelBlob(int32_t handle, int32_t blobId) { return KAVDB_NOT_AVAILABLE; }
// No transaction is opened, so an EndTransaction with either commit value returns the same code,
// whether or not it has a matching begin.
KAVDB_API int32_t BeginTransaction(int32_t handle, const char* name, int32_t unused1, int32_t unused2) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t EndTransaction(int32_t handle, uint8_t commit) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetCount(int32_t handle, int32_t dbId, int32_t type, int32_t* count) { return KAVDB_NOT_AVAILABLE; }
// No sequence is advanced, and *value is left unwritten.
KAVDB_API int32_t GetNextId(int32_t handle, const char* sequence, int32_t* value) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetServerTime(int32_t handle, int32_t* value) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t LockRecord(int32_t handle, int32_t dbId, int32_t type, int32_t key) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t UnlockRecord(int32_t handle, int32_t dbId, int32_t type, int32_t key) { return KAVDB_NOT_AVAILABLE; }
// holder is not written, so the buffer keeps whatever the caller put in it.
KAVDB_API int32_t WhoMadeLock(int32_t handle, int32_t dbId, int32_t type, int32_t key, char* holder) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetRecLocks(int32_t handle, int32_t* bytes, void** block) { return KAVDB_NOT_AVAILABLE; }
// *cursor is not written, so there is no cursor id for CursorOperation or CursorDrop.
KAVDB_API int32_t CursorCreate(int32_t handle, int32_t dbId, int32_t type, int32_t keyField, int32_t* cursor) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t CursorDrop(int32_t handle, int32_t cursor) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t CursorOperation(int32_t handle, int32_t cursor, int32_t operation, int32_t length, void* image) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t BookmarkCreate(int32_t handle, int32_t dbId, int32_t type, int32_t* bookmark) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t BookmarkDrop(int32_t handle, int32_t bookmark) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t BookmarkOperation(int32_t handle, int32_t bookmark, uint8_t operation) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t WriteData(int32_t handle, int32_t owner, int32_t* item, int32_t value, int32_t dbId, uint8_t kind) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t FindData(int32_t handle, int32_t* bytes, void** block, int32_t owner, int32_t item, int32_t dbId, uint8_t kind) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SqlOperation(int32_t handle, const char* sql, void** result) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SqlGetResult(int32_t handle, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SqlGetResultText(int32_t handle, void** text) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t StepToRelative(int32_t handle, int32_t dbId, int32_t type, int32_t steps) { return KAVDB_NOT_AVAILABLE; }
// The callback pointer is stored nowhere and is never called.
KAVDB_API int32_t SetEventPtr(int32_t handle, void* callback) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SetEventCookie(int32_t handle, int32_t cookie) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t OpenExtPackage(int32_t handle, const char* name) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t CloseExtPackage(int32_t handle, int32_t package) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t CallExtFnc(int32_t handle, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t CloseDb(int32_t handle, int32_t dbId) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t OpenDbEx(int32_t handle, int32_t dbId, const char* name) { return KAVDB_NOT_AVAILABLE; }
// major and minor are left unwritten, so no version can be read from this call.
KAVDB_API int32_t GetKavVersion(int32_t handle, int32_t* major, int32_t* minor) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t AddToTransaction(int32_t handle, int32_t dbId, int32_t type) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetServerParam(int32_t handle, int32_t a, int32_t b) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetStatuses(int32_t handle, int32_t a, int32_t b) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t RaimaStatistic(int32_t handle, int32_t a, int32_t b, int32_t c) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t KillUser(int32_t handle, int32_t user) { return KAVDB_NOT_AVAILABLE; }
// This is the only function here that takes no handle. *count is not written.
KAVDB_API int32_t GetMaxuser(int32_t* count) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetCompanyDataFile(int32_t handle, int32_t a, int32_t b) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t GetConditionedCount(int32_t handle, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t Restructure(int32_t handle, int32_t a, int32_t b, int32_t c) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SetServerParam(int32_t handle, int32_t a, int32_t b) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t LockRecords(int32_t handle, int32_t a, int32_t b) { return KAVDB_NOT_AVAILABLE; }
KAVDB_API int32_t SetUserInfo(int32_t handle, int32_t a) { return KAVDB_NOT_AVAILABLE; }
}
