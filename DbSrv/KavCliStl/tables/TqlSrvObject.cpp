/*
 * Keeps one server object's handle in a _SrvData shared by every copy. Create makes fresh data and
 * lets the derived DoCreate fill it, and copies share that data through operator=. Release gives
 * up one share and calls DoDrop only when the last holder of created data lets go. TqlCursor has
 * nothing on the server and only switches the table's key around one move, while TqlBookmark
 * passes its handle to the description's bookmark calls. Create must come before any call that
 * needs the description, since Validator throws without one.
 */
#include "TqlSrvObject.h"

#include <utility>

namespace {

constexpr unsigned char kBookmarkSet = 0;
constexpr unsigned char kBookmarkGet = 1;

}  // namespace

// ---- TqlSrvObject ----

TqlSrvObject& TqlSrvObject::operator=(const TqlSrvObject& other) {
  // Needed: Release would also move other.data_ out, since it is the same object, and the share
  // would be lost.
  if (this == &other) return *this;
  // Drops the old server object now if this was its last holder.
  Release();
  desc_ = other.desc_;
  // Data of a failed create belongs to its creator alone: a copy holds nothing.
  if (other.data_ && other.data_->created) data_ = other.data_;
  return *this;
}

int32_t TqlSrvObject::Create(DbDescription* description) {
  // Stored first: DoCreate reaches the description through Validator.
  desc_ = description;
  if (data_) Release();
  data_ = std::make_shared<_SrvData>();
  const int32_t code = DoCreate(data_.get());
  // A failed create keeps whatever handle DoCreate wrote, but Release never drops it.
  if (code == 0) data_->created = true;
  return code;
}

int32_t TqlSrvObject::Release() {
  // This object holds nothing from here on; the data goes with the last holder, also on a throw.
  const std::shared_ptr<_SrvData> data = std::move(data_);
  // The local pointer is itself a holder. With two copies sharing, the first Release sees 2 and
  // returns 0; the second sees 1 and drops.
  if (!data || !data->created || data.use_count() > 1) return 0;
  return DoDrop(data->handle);
}

DbDescription* TqlSrvObject::Validator() const {
  if (!desc_) {
    throw DbDescError(kDbErrNotInitialised,
                      KavErrPos(kTqlSrvObjectModule, "TqlSrvObject::Validator", 36), {});
  }
  return desc_;
}

// ---- TqlCursor ----

TqlCursor::TqlCursor(const TqlCursor& other) : TqlSrvObject() { *this = other; }

TqlCursor& TqlCursor::operator=(const TqlCursor& other) {
  if (this == &other) return *this;
  TqlSrvObject::operator=(other);
  index_ = other.index_;
  table_ = other.table_;
  return *this;
}

TqlCursor::~TqlCursor() { Release(); }

int32_t TqlCursor::Init(DbDescription* description, std::string table, std::string index) {
  table_ = std::move(table);
  index_ = std::move(index);
  return Create(description);
}

int32_t TqlCursor::Go(unsigned char direction) {
  DbDescription* desc = Validator();
  const std::string noted = desc->GetIndex(table_);
  desc->SetIndex(table_, index_);
  const bool moved = desc->Go(direction, table_);
  desc->SetIndex(table_, noted);
  // TqlTable::GoCursor turns kDbLibNotFound into false.
  return moved ? 0 : kDbLibNotFound;
}

// ---- TqlBookmark ----

TqlBookmark::TqlBookmark(const TqlBookmark& other) : TqlSrvObject() { Assign(other); }

TqlBookmark& TqlBookmark::operator=(const TqlBookmark& other) {
  Assign(other);
  return *this;
}

TqlBookmark::~TqlBookmark() {
  // A destructor must not throw; a drop the server refuses is not looked at anyway.
  try {
    Release();
  } catch (...) {}
}

void TqlBookmark::Assign(const TqlBookmark& other) {
  if (this == &other) return;
  TqlSrvObject::operator=(other);
  table_ = other.table_;
}

int32_t TqlBookmark::Init(DbDescription* description, std::string table) {
  table_ = std::move(table);
  return Create(description);
}

int32_t TqlBookmark::Set() { return Operation(kBookmarkSet); }

int32_t TqlBookmark::Get() { return Operation(kBookmarkGet); }

int32_t TqlBookmark::Operation(unsigned char operation) {
  // The handle is also -1 for a copy of a failed create, which shares no data.
  if (GetHandle() == -1) return kDbErrBookmarkUnavailable;
  return Validator()->BookmarkOperation(GetHandle(), operation);
}

int32_t TqlBookmark::DoCreate(_SrvData* data) {
  int handle = -1;
  const int32_t code = Validator()->CreateBookmark(&handle, table_);
  data->handle = handle;
  return code;
}

int32_t TqlBookmark::DoDrop(int32_t handle) { return Validator()->DropBookmark(handle); }
