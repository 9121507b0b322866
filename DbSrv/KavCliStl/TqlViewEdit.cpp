// The view's edit cycle: the root's record locked, every table switched to cached writes with the
// edit's options, and the changes sent master before details or discarded at the end. Every step
// of a begin that fails is undone, so a failed begin leaves no lock, no cached mode and the
// options as they were.
#include "TqlView.h"

bool TqlView::BeginEdit(int lockKey, std::string* lockHolder, const TqlTableOptions& options) {
  if (!root_) return false;
  // A second begin would overwrite the saved options and the lock of the first.
  if (editing_) _Raise(kDbErrNotAllowed, Pos("TqlView::BeginEdit", __LINE__));
  if (lockKey != -1) {
    if (!root_->LockRecord(lockKey, lockHolder)) return false;
    lockKey_ = lockKey;
  }
  OptionsMap saved;
  bool result = false;
  try {
    SaveTableOptions(saved);
    SetTableOptions(options);
    result = root_->ReRead(false);
  } catch (...) {
    _UndoBegin(saved);
    throw;
  }
  if (!result) {
    _UndoBegin(saved);
    return false;
  }
  savedOptions_ = std::move(saved);
  root_->SetCachedWrites(true);
  editing_ = true;
  return true;
}

void TqlView::_UndoBegin(const OptionsMap& saved) noexcept {
  try {
    if (!saved.empty()) RestoreTableOptions(saved);
  } catch (...) {
    // The failure of the begin is what the caller hears about.
  }
  _ReleaseLock();
}

bool TqlView::EndEdit() {
  if (!root_) return false;
  const KavErrPos pos = Pos("TqlView::EndEdit", __LINE__);
  if (!editing_) _Raise(kDbErrNotAllowed, pos);
  const bool byPrimary = root_->HasTableOption(ttoPrimaryKeyWrite);
  std::string index;
  if (byPrimary) {
    index = root_->GetIndex();
    if (!root_->SetPrimaryIndex()) _Raise(kDbLibNoUniqueKey, pos, StringVector(root_->GetAlias()));
  }
  // A failure leaves the edit open: what was sent stays sent, the rest stays cached.
  const bool result = root_->ProcessCacheGroup(-1);
  if (byPrimary) root_->SetIndex(index);
  if (!result) return false;
  root_->EndChanges(true);
  _EndEdit();
  return true;
}

bool TqlView::CancelEdit() {
  if (!editing_) return true;
  if (root_) root_->EndChanges(false);
  _EndEdit();
  return false;
}

void TqlView::_EndEdit() {
  if (root_) root_->SetCachedWrites(false);
  _ReleaseLock();
  editing_ = false;
  RestoreTableOptions(savedOptions_);
  savedOptions_.clear();
}
