// The template editor's document state: each event from each state, as a table.
#include <gtest/gtest.h>

#include <functional>

#include "EditorDocState.h"

namespace {

using Kind = EditorDocState::Kind;

// The three facts the tests compare about a state; the defaulted equality makes a case fail if any
// one of them differs.
struct Snapshot {
  Kind kind;
  bool modified;
  bool letters;  // letters shown

  bool operator==(const Snapshot&) const = default;
};

// Reads the state only through its public queries, so the tests depend on nothing internal.
Snapshot Of(const EditorDocState& s) { return {s.State(), s.IsModified(), s.ShowsLetters()}; }

// Brings a fresh state to `start` through the events a user would cause.
EditorDocState From(const Snapshot& start) {
  // The events are replayed in a fixed order: NewDocument or Opened first, then Edited, then
  // Merged. For example, storedLetters is reached by Opened followed by Merged(2).
  EditorDocState s;
  if (start.kind == Kind::kNew) s.NewDocument();
  if (start.kind == Kind::kStored) s.Opened();
  if (start.modified) s.Edited();
  // Two rows are enough to show letters; the table below shows that Merged(0) shows letters too.
  if (start.letters) s.Merged(2);
  return s;
}

TEST(EditorDocState, EventsMoveTheStateAsTheUserExpects) {
  const Snapshot none{Kind::kNone, false, false};
  const Snapshot newClean{Kind::kNew, false, false};
  const Snapshot newEdited{Kind::kNew, true, false};
  const Snapshot stored{Kind::kStored, false, false};
  const Snapshot storedEdited{Kind::kStored, true, false};
  const Snapshot storedLetters{Kind::kStored, false, true};
  const Snapshot newLetters{Kind::kNew, false, true};
  // Each row gives the state to start from, the event, and the expected result. Member function
  // pointers convert to the std::function, which takes the state by reference.
  const struct {
    const char* event;
    Snapshot from;
    std::function<void(EditorDocState&)> happen;
    Snapshot to;
  } cases[] = {
      {"first edit of nothing makes a new template", none, &EditorDocState::Edited, newEdited},
      {"an edit of a stored template", stored, &EditorDocState::Edited, storedEdited},
      {"an edit of letters is no template edit", storedLetters, &EditorDocState::Edited,
       storedLetters},
      {"Új drops everything", storedLetters, &EditorDocState::NewDocument, newClean},
      {"Új after edits", storedEdited, &EditorDocState::NewDocument, newClean},
      {"opening", newEdited, &EditorDocState::Opened, stored},
      {"opening over letters", newLetters, &EditorDocState::Opened, stored},
      {"saving a new one stores it", newEdited, &EditorDocState::Stored, stored},
      {"saving again", storedEdited, &EditorDocState::Stored, stored},
      {"No at the save question", storedEdited, &EditorDocState::ChangesDropped, stored},
      {"deleting leaves a new one to store again", storedEdited, &EditorDocState::Deleted,
       newEdited},
      {"deleting nothing stored changes nothing", newEdited, &EditorDocState::Deleted, newEdited},
      {"merging shows letters", storedEdited, [](EditorDocState& s) { s.Merged(3); },
       storedLetters},
      {"a merge of no rows still replaces the view", stored, [](EditorDocState& s) { s.Merged(0); },
       storedLetters},
      {"handing over", storedEdited, &EditorDocState::Forwarded, stored},
  };
  for (const auto& c : cases) {
    EditorDocState state = From(c.from);
    // This checks the start state before the event, so a failure here points at From rather than
    // at the event under test.
    ASSERT_EQ(Of(state), c.from) << c.event;
    c.happen(state);
    EXPECT_EQ(Of(state), c.to) << c.event;
  }
}

TEST(EditorDocState, TheWindowsQuestionsFollowTheState) {
  const struct {
    const char* what;
    Snapshot state;
    // The expected results of CanSave, CanDelete, CanMerge(true) and HasUnsavedChanges, in that
    // order.
    bool save, del, mergeWithRows, asks;
  } cases[] = {
      {"nothing", {Kind::kNone, false, false}, false, false, false, false},
      {"new, edited", {Kind::kNew, true, false}, true, false, true, true},
      {"stored", {Kind::kStored, false, false}, false, true, true, false},
      {"stored, edited", {Kind::kStored, true, false}, true, true, true, true},
      {"letters", {Kind::kStored, false, true}, false, false, true, false},
      {"letters of a new template", {Kind::kNew, false, true}, false, false, true, false},
  };
  for (const auto& c : cases) {
    const EditorDocState s = From(c.state);
    EXPECT_EQ(s.CanSave(), c.save) << c.what;
    EXPECT_EQ(s.CanDelete(), c.del) << c.what;
    EXPECT_EQ(s.CanMerge(true), c.mergeWithRows) << c.what;
    // Without rows a merge is refused in every state listed.
    EXPECT_FALSE(s.CanMerge(false)) << c.what;
    EXPECT_EQ(s.HasUnsavedChanges(), c.asks) << c.what;
  }
}

// CanForward needs letters made from rows. Merged(0) shows letters but still leaves nothing to
// hand over, and only Merged(2) enables it.
TEST(EditorDocState, OnlyAMergeThatMadeLettersCanBeHandedOver) {
  EditorDocState s;
  s.Opened();
  EXPECT_FALSE(s.CanForward());
  s.Merged(0);
  EXPECT_FALSE(s.CanForward());
  s.Merged(2);
  EXPECT_TRUE(s.CanForward());
  s.SetMergeMode(true);
  s.Bound();  // binding to a database forgets the letters and the merge mode
  EXPECT_FALSE(s.CanForward());
  EXPECT_FALSE(s.MergeMode());
}

}  // namespace
