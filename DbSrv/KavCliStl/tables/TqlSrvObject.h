// Server objects of a table: TqlSrvObject keeps a server handle in data shared by every copy of
// the object (a shared_ptr counts the holders) and drops the server object exactly once, when the
// last holder releases it. TqlBookmark is a server-side position of a table; TqlCursor a second key
// along which the table's server record moves (it holds nothing on the server). Tables keep them by
// value. The description is not owned and must outlive the objects. One thread: the holder count is
// read to find the last holder.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "DbDesc.h"

// The module text of the server objects' error positions.
inline constexpr char kTqlSrvObjectModule[] = "TqlSrvObject";

class TqlSrvObject {
 public:
  // Shared by all copies of one server object.
  struct _SrvData {
    int32_t handle = -1;   // -1: no server object
    bool created = false;  // DoCreate returned 0: there is a server object to drop
  };

  // No description, no shared data.
  TqlSrvObject() = default;
  TqlSrvObject(const TqlSrvObject&) = delete;
  // Releases its own data, then shares the other's; the data of a failed create is not shared.
  // Self-assignment changes nothing.
  TqlSrvObject& operator=(const TqlSrvObject& other);

  // Stores the description, releases any data held, makes new data {-1, not created} and calls
  // DoCreate; on 0 the data is marked created. Returns DoCreate's code.
  int32_t Create(DbDescription* description);
  // Gives up this holder's share: the last holder drops the server object (DoDrop) and frees the
  // data, returning DoDrop's code; otherwise 0. The data of a failed create is freed without a
  // server call. The data is freed even when DoDrop throws.
  int32_t Release();
  // The shared handle; -1 without shared data.
  int32_t GetHandle() const { return data_ ? data_->handle : -1; }
  // The description; 2011 at TqlSrvObject::Validator when there is none.
  DbDescription* Validator() const;

 protected:
  // Derived destructors call Release first: the drop needs the derived DoDrop.
  ~TqlSrvObject() = default;

  // Creates the server object and writes its handle into data; returns 0 or a library code.
  virtual int32_t DoCreate(_SrvData* data) = 0;
  // Drops the server object with that handle; returns the library's code.
  virtual int32_t DoDrop(int32_t handle) = 0;

 private:
  DbDescription* desc_ = nullptr;   // not owned
  std::shared_ptr<_SrvData> data_;  // shared by the copies
};

class TqlCursor final : public TqlSrvObject {
 public:
  TqlCursor() = default;
  // Shares the other's data and copies both names.
  TqlCursor(const TqlCursor& other);
  TqlCursor& operator=(const TqlCursor& other);
  ~TqlCursor();

  // Stores the names, then Create (always 0).
  int32_t Init(DbDescription* description, std::string table, std::string index);
  // Moves the table's server record along the cursor's index (DbDescription::Go) and sets the
  // table's former key again. 0 when moved, 10002 when there was no such record; engine errors
  // pass through (the table then keeps the key last set).
  int32_t Go(unsigned char direction);

  const std::string& GetIndexName() const { return index_; }

 protected:
  int32_t DoCreate(_SrvData* data) override { return 0; }
  int32_t DoDrop(int32_t handle) override { return 0; }

 private:
  std::string index_;  // the key field, as the table resolved it
  std::string table_;  // upper case
};

class TqlBookmark final : public TqlSrvObject {
 public:
  TqlBookmark() = default;
  // Shares the other's data (Assign) and copies the table name.
  TqlBookmark(const TqlBookmark& other);
  TqlBookmark& operator=(const TqlBookmark& other);
  ~TqlBookmark();

  // Stores the table name, then Create: a server bookmark at the table's server position.
  int32_t Init(DbDescription* description, std::string table);
  // Server bookmark operation 0 (set) / 1 (get); 2034 returned, not raised, without a handle.
  int32_t Set();
  int32_t Get();

 protected:
  int32_t DoCreate(_SrvData* data) override;
  int32_t DoDrop(int32_t handle) override;

 private:
  void Assign(const TqlBookmark& other);
  int32_t Operation(unsigned char operation);

  std::string table_;  // upper case
};
