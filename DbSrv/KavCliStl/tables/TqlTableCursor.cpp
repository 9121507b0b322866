// The table's named bookmarks and cursors. Names are kept exactly as given (case-sensitive).
#include "TqlTable.h"

void TqlTable::CreateBookmark(std::string name) {
  // Checked first, so a duplicate name never creates a server bookmark.
  if (bookmarks_.count(name)) {
    throw DbDescError(kDbErrBookmarkExists, Pos("TqlTable::CreateBookmark", 967),
                      StringVector(name));
  }
  // A failed Init throws below, and this local's destructor then frees its data without a server
  // drop. On success the bookmark stays on the server while any holder of its data remains, and
  // this local gives up only its own share at return.
  TqlBookmark bookmark;
  const int32_t code = bookmark.Init(Validate(Pos("TqlTable::CreateBookmark", 969)), name_);
  if (code != 0) throw DbDescError(code, Pos("TqlTable::CreateBookmark", 973), StringVector(name));
  bookmarks_.Insert(name, bookmark);
}

// The server bookmark is dropped only when the last holder of its data goes, which may be a copy
// of this table.
void TqlTable::DropBookmark(std::string name) { bookmarks_.erase(name); }

bool TqlTable::GetBookmark(std::string name) {
  auto it = bookmarks_.find(name);
  if (it == bookmarks_.end()) {
    throw DbDescError(kDbErrBookmarkUnavailable, Pos("TqlTable::GetBookmark", 993),
                      StringVector(name));
  }
  // Any nonzero code is thrown with the bookmark's name, including kDbErrBookmarkUnavailable for a
  // bookmark without a handle.
  const int32_t code = it->second.Get();
  if (code != 0) throw DbDescError(code, Pos("TqlTable::GetBookmark", 996), StringVector(name));
  return true;
}

bool TqlTable::SetBookmark(std::string name) {
  auto it = bookmarks_.find(name);
  if (it == bookmarks_.end()) {
    throw DbDescError(kDbErrBookmarkUnavailable, Pos("TqlTable::SetBookmark", 1007),
                      StringVector(name));
  }
  const int32_t code = it->second.Set();
  if (code != 0) throw DbDescError(code, Pos("TqlTable::SetBookmark", 1010), StringVector(name));
  return true;
}

bool TqlTable::CreateCursor(std::string name, std::string indexField) {
  if (cursors_.count(name)) {
    throw DbDescError(kDbErrCursorExists, Pos("TqlTable::CreateCursor", 1020), StringVector(name));
  }
  // Resolved once here; the cursor keeps the engine's key name, not the alias.
  const std::string index = _Resolve(indexField);
  TqlCursor cursor;
  const int32_t code = cursor.Init(Validate(Pos("TqlTable::CreateCursor", 1022)), name_, index);
  if (code != 0) throw DbDescError(code, Pos("TqlTable::CreateCursor", 1026), StringVector(name));
  cursors_.Insert(name, cursor);
  return true;
}

void TqlTable::DropCursor(std::string name) { cursors_.erase(name); }

bool TqlTable::GoCursor(std::string name, unsigned char dir, unsigned char) {
  auto it = cursors_.find(name);
  if (it == cursors_.end()) {
    throw DbDescError(kDbErrCursorUnavailable, Pos("TqlTable::GoCursor", 1046), StringVector(name));
  }
  const int32_t code = it->second.Go(dir);
  // 0 means moved and kDbLibNotFound means no record there. Any other code is thrown without the
  // cursor's name.
  if (code == 0) return true;
  if (code == kDbLibNotFound) return false;
  throw DbDescError(code, Pos("TqlTable::GoCursor", 1052), {});
}
