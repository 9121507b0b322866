// The document state of the template editor: what the editor shows (no template yet, a new one,
// a stored one), whether it holds unsaved changes, whether merged letters are shown instead, and
// the merge mode. The window tells it what happened and asks it what is allowed; nothing else
// keeps these flags. Plain value, any thread.
//
// Merged letters are no template: while they are shown, edits are no template edits, and there
// is nothing to save, delete or ask about. The template state under them is kept.
#pragma once

class EditorDocState {
 public:
  enum class Kind { kNone = 0, kNew = 1, kStored = 2 };

  Kind State() const { return kind_; }
  bool IsModified() const { return modified_; }
  bool ShowsLetters() const { return showsLetters_; }
  bool HasLetters() const { return hasLetters_; }
  bool MergeMode() const { return mergeMode_; }

  // Events.
  // The user changed the document (or confirmed a page setup): a template edit unless letters are
  // shown; the first edit of no template makes a new one.
  void Edited();
  // "Új": an empty new template, nothing to save, no letters.
  void NewDocument();
  // A stored template was loaded.
  void Opened();
  // A save stored the template (a new one becomes stored).
  void Stored();
  // A save that stores nothing (no template): the changes count as handled.
  void ChangesDropped();
  // The stored template was deleted: what is shown would be stored anew.
  void Deleted();
  // A merge replaced what the editor shows with `letters` letters (possibly none).
  void Merged(int letters);
  // The letters were handed over: nothing is left to save.
  void Forwarded();
  // The editor was bound to a database: no letters, no merge mode.
  void Bound();
  void SetMergeMode(bool merge) { mergeMode_ = merge; }

  // Questions.
  // Unsaved template changes: saving is offered, and leaving asks first.
  bool HasUnsavedChanges() const { return modified_ && !showsLetters_; }
  bool CanSave() const { return HasUnsavedChanges(); }
  bool CanDelete() const { return kind_ == Kind::kStored && !showsLetters_; }
  // A merge needs rows and a template: a stored one, an edited one, or the one under the letters.
  bool CanMerge(bool hasRows) const;
  bool CanForward() const { return hasLetters_; }

 private:
  Kind kind_ = Kind::kNone;
  bool modified_ = false;
  bool showsLetters_ = false;
  bool hasLetters_ = false;
  bool mergeMode_ = false;
};
