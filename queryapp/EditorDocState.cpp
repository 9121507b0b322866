/*
 * Implements each event as a direct flag update. Only Edited and Deleted depend on the current
 * kind. CanMerge combines the flags with the caller's row flag.
 */
#include "EditorDocState.h"

void EditorDocState::Edited() {
  // Edits made while letters are shown change no flag, so they never make saving possible.
  if (showsLetters_) return;
  modified_ = true;
  if (kind_ == Kind::kNone) kind_ = Kind::kNew;
}

void EditorDocState::NewDocument() {
  kind_ = Kind::kNew;
  modified_ = false;
  showsLetters_ = false;
  hasLetters_ = false;
}

void EditorDocState::Opened() {
  kind_ = Kind::kStored;
  modified_ = false;
  showsLetters_ = false;
  hasLetters_ = false;
}

void EditorDocState::Stored() {
  kind_ = Kind::kStored;
  modified_ = false;
}

void EditorDocState::ChangesDropped() { modified_ = false; }

// Deleting from kNone or kNew changes nothing. A stored template becomes new, and modified_ is
// kept.
void EditorDocState::Deleted() {
  if (kind_ == Kind::kStored) kind_ = Kind::kNew;
}

void EditorDocState::Merged(int letters) {
  showsLetters_ = true;
  hasLetters_ = letters > 0;
  modified_ = false;
}

void EditorDocState::Forwarded() { modified_ = false; }

void EditorDocState::Bound() {
  hasLetters_ = false;
  mergeMode_ = false;
}

bool EditorDocState::CanMerge(bool hasRows) const {
  return hasRows && (kind_ == Kind::kStored || modified_ || showsLetters_);
}
