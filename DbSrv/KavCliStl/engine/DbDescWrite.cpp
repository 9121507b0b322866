// DbDescription: writing records, editing the row list, blobs and the blob cache, table options.
//
// Replacing a blob keeps the stored record valid at every step: the new blob is written first,
// the record that carries its id is stored next, and only then is the old blob dropped. A blob that
// this description wrote and no stored record carries yet may be dropped at once when it is
// replaced again. Blob ids below 1 are never blobs (a zero-filled work buffer holds 0).
#include <algorithm>
#include <cstring>
#include <memory>

#include "DbDesc.h"
#include "DbDescCall.h"
#include "DbText.h"
#include "TqlFld.h"

using dbdesc::Args;
using dbdesc::LibBlock;
using dbdesc::Pos;

namespace {

bool IsBlobId(int32_t id) { return id >= 1; }

// A copy of a work buffer that the library writes the stored record into, so that a write that
// fails leaves the work buffer as it was. A row of a usual length needs no allocation.
class ImageCopy {
 public:
  explicit ImageCopy(const std::vector<uint8_t>& from) : size_(from.size()) {
    if (size_ > sizeof small_) large_.resize(size_);
    data_ = size_ > sizeof small_ ? large_.data() : small_;
    if (size_ > 0) std::memcpy(data_, from.data(), size_);
  }
  ImageCopy(const ImageCopy&) = delete;
  ImageCopy& operator=(const ImageCopy&) = delete;
  void* Data() { return data_; }
  int32_t Size() const { return static_cast<int32_t>(size_); }
  void CopyTo(std::vector<uint8_t>& to) const {
    if (size_ > 0) std::memcpy(to.data(), data_, size_);
  }

 private:
  size_t size_;
  uint8_t small_[1024];
  std::vector<uint8_t> large_;
  uint8_t* data_;
};

}  // namespace

// ---- records ----

void DbDescription::Append(const std::string& table) {
  static constexpr char kProc[] = "DbDescription::Append";
  const std::string upper = DbUpper(table);
  const int t = _RequireTable(upper, kProc, __LINE__);
  _FlushBlobCache(upper);
  ImageCopy image(recBuffers_[static_cast<size_t>(t)]);
  auto fn = DbBound(DB_SLOT(NewRec), Pos(kProc, __LINE__));
  void* p = image.Data();
  const int rc = fn(dbHandler_, GetDbId(), kRecTypeBase + t, image.Size(), &p);
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), table);
  image.CopyTo(recBuffers_[static_cast<size_t>(t)]);
  _DropReplacedBlobs(upper);
}

namespace {

// Puts the table's previous key back when an option-0 write leaves early by an exception; the
// normal path restores it itself so that its errors are raised.
class KeyRestore {
 public:
  KeyRestore(DbDescription& d, std::string table, std::string key)
      : d_(d), table_(std::move(table)), key_(std::move(key)) {}
  KeyRestore(const KeyRestore&) = delete;
  KeyRestore& operator=(const KeyRestore&) = delete;
  ~KeyRestore() {
    if (!armed_) return;
    try {
      d_.SetIndex(table_, key_);
    } catch (...) {
      // The exception already on its way says what failed.
    }
  }
  void Restore() {
    armed_ = false;
    d_.SetIndex(table_, key_);
  }

 private:
  DbDescription& d_;
  std::string table_;
  std::string key_;
  bool armed_ = true;
};

}  // namespace

bool DbDescription::_Write(const std::string& table, bool strict, bool remove,
                           const char* procedure) {
  const std::string upper = DbUpper(table);
  const bool byPrimary = recInfo_[upper].options.count(ttoPrimaryKeyWrite) != 0;
  std::unique_ptr<KeyRestore> restore;
  if (byPrimary) {
    std::string previous = GetIndex(upper);
    if (!SetPrimaryIndex(upper))
      throw DbDescError(kDbLibNoUniqueKey, Pos(procedure, __LINE__), table);
    restore = std::make_unique<KeyRestore>(*this, upper, std::move(previous));
  }
  const int t = _RequireTable(upper, procedure, __LINE__);
  _FlushBlobCache(upper);
  ImageCopy image(recBuffers_[static_cast<size_t>(t)]);
  // A write runs once per record: the position is built only for the error.
  auto fn = remove ? fncLoader.pfDelRec : fncLoader.pfModRec;
  if (!fn)
    fn = remove ? DbBound(DB_SLOT(DelRec), Pos(procedure, __LINE__))
                : DbBound(DB_SLOT(ModRec), Pos(procedure, __LINE__));
  void* p = image.Data();
  const int rc = fn(dbHandler_, GetDbId(), kRecTypeBase + t, image.Size(), &p);
  if (rc == kDbOk) {
    if (!remove) image.CopyTo(recBuffers_[static_cast<size_t>(t)]);
    _DropReplacedBlobs(upper);
  }
  if (restore) restore->Restore();
  if (rc == kDbOk) return true;
  if (rc == kDbLibNotFound && !strict) return false;
  throw DbDescError(rc, Pos(procedure, __LINE__), table);
}

bool DbDescription::Update(const std::string& table, bool strict) {
  return _Write(table, strict, false, "DbDescription::Update");
}

bool DbDescription::Delete(const std::string& table, bool strict) {
  return _Write(table, strict, true, "DbDescription::Delete");
}

// ---- the row list ----

bool DbDescription::UpdateBuffer(const std::string& table, bool strict) {
  const int t = _RequireTable(table, "DbDescription::UpdateBuffer", __LINE__);
  tRbf& list = _Plain(t);
  if (list.current >= 0 && list.current < list.Count()) {
    const std::vector<uint8_t>& buffer = recBuffers_[static_cast<size_t>(t)];
    std::memcpy(list.Row(list.current), buffer.data(), buffer.size());
    return true;
  }
  if (strict)
    throw DbDescError(kDbLibNotFound, Pos("DbDescription::UpdateBuffer", __LINE__), table);
  return false;
}

bool DbDescription::Drop(const std::string& table, int position) {
  if (position < 0) return false;
  const int t = _RequireTable(table, "DbDescription::Drop", __LINE__);
  tRbf& list = _Plain(t);
  const int count = list.Count();
  if (count == 0 || position >= count) return false;

  const auto from = list.rows.begin() + static_cast<ptrdiff_t>(position) * list.rowLength;
  list.rows.erase(from, from + list.rowLength);
  const int left = count - 1;
  if (left == 0)
    _ZeroRecBuffer(t);
  else if (list.current == left)
    _CopyRow(t, left - 1);
  else if (list.current == position)
    _CopyRow(t, position);

  if (list.current > left)
    list.current = left;
  else if (list.current < left && list.current > position)
    --list.current;
  return true;
}

bool DbDescription::DeleteBuffer(const std::string& table) {
  return Drop(table, GetCursorPos(table));
}

int DbDescription::LocateAndDrop(const std::string& table, const std::string& field,
                                 const std::string& value, int start) {
  const int position = LocatePos(table, field, value, start);
  if (position >= 0) Drop(table, position);
  return position;
}

void DbDescription::LocateAndDropAll(const std::string& table, const std::string& field,
                                     const std::string& value, int start) {
  int position = start;
  while ((position = LocatePos(table, field, value, position)) >= 0) Drop(table, position);
}

// ---- blobs by id ----

bool DbDescription::ReadLob(int id, void** data, int* length) {
  static constexpr char kProc[] = "DbDescription::ReadLob";
  if (!IsBlobId(id)) return false;
  auto fn = DbBound(DB_SLOT(FindBlob), Pos(kProc, __LINE__));
  int32_t bytes = 0;
  LibBlock block;
  const int rc = fn(dbHandler_, id, &bytes, block.Out());
  if (rc == kDbLibNotFound) return false;
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
  if (bytes < 0 || (bytes > 0 && !block.Get()))
    throw DbDescError(kDbLibServerError, Pos(kProc, __LINE__), {});
  std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(bytes)]);
  if (bytes > 0) std::memcpy(copy.get(), block.Get(), static_cast<size_t>(bytes));
  block.Release(Pos(kProc, __LINE__));
  *data = copy.release();
  *length = bytes;
  return true;
}

bool DbDescription::WriteLob(int* id, const void* data, int length, bool drop) {
  static constexpr char kProc[] = "DbDescription::WriteLob";
  const int32_t old = *id;
  auto fn = DbBound(DB_SLOT(NewBlob), Pos(kProc, __LINE__));
  static const uint8_t kNothing = 0;
  int32_t created = *id;
  const int rc = fn(dbHandler_, &created, length, data ? data : &kNothing);
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
  *id = created;
  // The old blob goes only once the new one is stored.
  if (drop && IsBlobId(old) && old != created) {
    int32_t gone = old;
    DropLob(&gone);
  }
  return true;
}

bool DbDescription::DropLob(int* id) {
  static constexpr char kProc[] = "DbDescription::DropLob";
  if (!IsBlobId(*id)) {
    *id = -1;
    return true;
  }
  auto fn = DbBound(DB_SLOT(DelBlob), Pos(kProc, __LINE__));
  const int rc = fn(dbHandler_, *id);
  if (rc == kDbLibNotFound) return false;
  if (rc != kDbOk) throw DbDescError(rc, Pos(kProc, __LINE__), {});
  *id = -1;
  return true;
}

// ---- blobs by table and field ----

int32_t DbDescription::_BlobId(const std::string& table, const std::string& field) {
  TqlFld blob(this, table, field, false);
  return static_cast<int32_t>(static_cast<long>(blob));
}

bool DbDescription::ReadLob(const std::string& table, const std::string& field, void** data,
                            int* length) {
  return ReadLob(_BlobId(table, field), data, length);
}

bool DbDescription::WriteLob(const std::string& table, const std::string& field, const void* data,
                             int length, bool drop) {
  const std::string upper = DbUpper(table);
  if (recInfo_[upper].options.count(ttoCacheBlobs))
    return _CacheBlob(upper, field, data, length, drop ? kBlobDropWrite : kBlobWrite);

  TqlFld blob(this, table, field, false);
  const int32_t old = static_cast<int32_t>(static_cast<long>(blob));
  int32_t id = old;
  const bool written = WriteLob(&id, data, length, false);
  blob = static_cast<long>(id);

  // A blob written here that no stored record carries yet: dropped now when replaced.
  auto unstored = std::find_if(blobDrops_.begin(), blobDrops_.end(), [&](const _DbBlobDropData& e) {
    return e.table == upper && e.field == field && IsBlobId(old) && e.newId == old;
  });
  if (unstored != blobDrops_.end()) {
    if (drop) {
      int32_t gone = old;
      DropLob(&gone);
    }
    unstored->newId = id;
  } else {
    blobDrops_.push_back({upper, field, drop ? old : -1, id});
  }
  return written;
}

bool DbDescription::DropLob(const std::string& table, const std::string& field) {
  const std::string upper = DbUpper(table);
  if (recInfo_[upper].options.count(ttoCacheBlobs))
    return _CacheBlob(upper, field, nullptr, 0, kBlobDrop);

  TqlFld blob(this, table, field, false);
  const int32_t old = static_cast<int32_t>(static_cast<long>(blob));
  int32_t id = old;
  const bool dropped = DropLob(&id);
  blob = static_cast<long>(id);
  if (IsBlobId(old))
    for (_DbBlobDropData& e : blobDrops_)
      if (e.table == upper && e.field == field && e.newId == old) e.newId = id;
  return dropped;
}

void DbDescription::_DropReplacedBlobs(const std::string& table) {
  for (size_t i = 0; i < blobDrops_.size();) {
    const _DbBlobDropData e = blobDrops_[i];
    if (e.table != table || _BlobId(table, e.field) != e.newId) {
      ++i;  // not the record that was written: its old blob may still be in use
      continue;
    }
    blobDrops_.erase(blobDrops_.begin() + static_cast<ptrdiff_t>(i));
    if (!IsBlobId(e.oldId)) continue;
    int32_t gone = e.oldId;
    try {
      DropLob(&gone);
    } catch (const DbDescError&) {
      // The record is stored; an old blob that cannot be dropped is only left over.
    }
  }
}

// ---- the blob cache ----

bool DbDescription::_CacheBlob(const std::string& table, const std::string& field, const void* data,
                               int length, uint8_t operation) {
  auto entry = std::find_if(blobCache_.begin(), blobCache_.end(), [&](const _DbBlobCacheData& e) {
    return e.table == table && e.field == field;
  });
  if (entry == blobCache_.end()) {
    blobCache_.push_back({0, table, field, KavBuf()});
    entry = blobCache_.end() - 1;
  }
  // A pending drop (alone, or before a write) must survive a later write.
  if ((operation & kBlobWrite) && (entry->operation & (kBlobDrop | kBlobDropWrite)))
    operation = kBlobDropWrite;
  entry->operation = operation;
  if (data && length > 0)
    entry->data.Assign(static_cast<const char*>(data), static_cast<uint32_t>(length));
  return true;
}

namespace {

// Gives a table its option set back however the flush ends.
class OptionsRestore {
 public:
  OptionsRestore(TqlTableOptions& options) : options_(options), kept_(options) {}
  OptionsRestore(const OptionsRestore&) = delete;
  OptionsRestore& operator=(const OptionsRestore&) = delete;
  ~OptionsRestore() { options_.swap(kept_); }

 private:
  TqlTableOptions& options_;
  TqlTableOptions kept_;
};

}  // namespace

void DbDescription::_FlushBlobCache(const std::string& table) {
  if (blobCache_.empty()) return;
  TqlTableOptions& options = recInfo_[table].options;
  OptionsRestore restore(options);
  options.erase(ttoCacheBlobs);  // the blob calls below act at once
  for (size_t i = 0; i < blobCache_.size();) {
    if (blobCache_[i].table != table) {
      ++i;
      continue;
    }
    const _DbBlobCacheData entry = blobCache_[i];
    const int length = static_cast<int>(entry.data.GetSize());
    switch (entry.operation) {
      case kBlobWrite: WriteLob(table, entry.field, entry.data.GetData(), length, false); break;
      case kBlobDropWrite: WriteLob(table, entry.field, entry.data.GetData(), length, true); break;
      case kBlobDrop: DropLob(table, entry.field); break;
      default: break;
    }
    blobCache_.erase(blobCache_.begin() + static_cast<ptrdiff_t>(i));
  }
}

// ---- table options ----

void DbDescription::AddTableOption(const std::string& table, tagTqlTableOption option) {
  recInfo_[DbUpper(table)].options.insert(option);
}

void DbDescription::DelTableOption(const std::string& table, tagTqlTableOption option) {
  recInfo_[DbUpper(table)].options.erase(option);
}

void DbDescription::SetTableOptions(const std::string& table, const TqlTableOptions& options) {
  recInfo_[DbUpper(table)].options = options;
}

TqlTableOptions DbDescription::GetTableOptions(const std::string& table) const {
  return recInfo_[DbUpper(table)].options;
}

bool DbDescription::HasTableOption(const std::string& table, tagTqlTableOption option) const {
  return recInfo_[DbUpper(table)].options.count(option) != 0;
}
