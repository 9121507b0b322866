// A failing disk for the tests, which a real file system cannot give on demand: reads of one page
// of one file fail as a bad sector does. Tests that include this link SQLite; the client library,
// loaded into the test's process, shares its SQLite and so opens its files through this too.
#pragma once
#include <sqlite3.h>

#include <atomic>
#include <string>

#include "KavServiceDamage.h"

namespace kavtest {

// While armed, a read that touches the page fails with SQLITE_IOERR_READ (EIO). Registered as
// SQLite's default over the system's own while it lives; one at a time.
class FailingPage {
 public:
  FailingPage(std::string file, PageAt page) : file_(std::move(file)), page_(page) {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "failing-page";
    vfs_.pAppData = this;
    vfs_.xOpen = &Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FailingPage() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
  }
  FailingPage(const FailingPage&) = delete;
  FailingPage& operator=(const FailingPage&) = delete;
  void Arm(bool on) { armed_ = on; }

 private:
  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out) {
    auto* self = static_cast<FailingPage*>(vfs->pAppData);
    const int rc = self->base_->xOpen(self->base_, name, file, flags, out);
    if (rc != SQLITE_OK || !name || self->file_ != name || !file->pMethods) return rc;
    // The file keeps its own methods but for reads.
    self->real_ = file->pMethods;
    self->methods_ = *file->pMethods;
    self->methods_.xRead = &Read;
    file->pMethods = &self->methods_;
    current_ = self;
    return rc;
  }
  static int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    FailingPage* self = current_;
    if (self->armed_ && offset < self->page_.offset + self->page_.size &&
        offset + amount > self->page_.offset)
      return SQLITE_IOERR_READ;
    return self->real_->xRead(file, out, amount, offset);
  }

  static inline FailingPage* current_ = nullptr;
  std::string file_;
  PageAt page_;
  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  const sqlite3_io_methods* real_ = nullptr;
  sqlite3_io_methods methods_{};
  std::atomic<bool> armed_{false};
};

}  // namespace kavtest
