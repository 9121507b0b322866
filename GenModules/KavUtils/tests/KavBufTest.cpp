/*
 * Exercises a byte buffer that carries a read cursor. Filled builds each fixture by assigning
 * bytes and then stepping the cursor, and Bytes turns the content back into a string for
 * comparison. The cases pin the cursor bounds, Append and Assign resetting the cursor, empty input
 * leaving a null data pointer, arguments that point into the buffer's own storage, deep copies
 * that carry the position, and the 32-bit size limit.
 */
#include "KavBuf.h"

#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "KavExcept.h"

namespace {

// std::string cannot be built from a null pointer, so an empty buffer maps to "" here. That lets
// empty buffers be compared like any other.
std::string Bytes(const KavBuf& b) {
  return b.GetData() ? std::string(b.GetData(), b.GetSize()) : "";
}

// pos must not exceed text.size(), or StepTo throws before the buffer is returned. The buffer is
// returned by value, so the copy or move has to keep the cursor.
KavBuf Filled(const std::string& text, uint32_t pos) {
  KavBuf b;
  b.Assign(text.data(), static_cast<uint32_t>(text.size()));
  b.GetCursor().StepTo(pos);
  return b;
}

TEST(KavBuf, NewBufferIsEmptyAtZero) {
  KavBuf b;
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetCursor().GetPos(), 0u);
  // A position equal to the size is allowed even when the size is 0. There is no EXPECT, because
  // an exception alone would fail the test.
  b.GetCursor().StepTo(0);  // the end of an empty buffer
}

TEST(KavBufCursor, StepsUpToTheEndAndNoFurther) {
  KavBuf b = Filled("abcd", 1);
  b.GetCursor().StepTo(4);
  EXPECT_EQ(b.GetCursor().GetPos(), 4u);
  try {
    b.GetCursor().StepTo(5);
    FAIL();
  } catch (const KavExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 10);
    EXPECT_EQ(e.GetArgs(), StringVector("5"));
    EXPECT_EQ(e.GetPos().file, "KavBuf");
    EXPECT_EQ(e.GetPos().procedure, "KavBuf::Cursor::StepTo");
  }
  EXPECT_EQ(b.GetCursor().GetPos(), 4u);
  // Stepping to the largest uint32_t must throw as well. The bound check is not expected to wrap
  // around.
  EXPECT_THROW(b.GetCursor().StepTo(std::numeric_limits<uint32_t>::max()), KavExceptBaseArg);
}

TEST(KavBuf, AppendMovesTheCursorBackOnlyWhenThereWereBytes) {
  KavBuf b;
  b.Append("ab", 2);
  EXPECT_EQ(Bytes(b), "ab");
  b.GetCursor().StepTo(2);
  // Appending to a buffer that already held bytes puts the cursor back to 0, here from 2.
  b.Append("cd", 2);
  EXPECT_EQ(Bytes(b), "abcd");
  EXPECT_EQ(b.GetCursor().GetPos(), 0u);
  b.GetCursor().StepTo(3);
  // Zero bytes added still move the cursor from 3 to 0, and the content stays "abcd".
  b.Append("", 0);  // still a new block
  EXPECT_EQ(Bytes(b), "abcd");
  EXPECT_EQ(b.GetCursor().GetPos(), 0u);
}

TEST(KavBuf, EmptyAppendsAndAssignsLeaveItEmpty) {
  KavBuf b;
  b.Append("x", 0);
  EXPECT_EQ(b.GetData(), nullptr);
  b = Filled("abc", 2);
  b.Assign("zz", 0);
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetCursor().GetPos(), 0u);
  b.Clear();
  EXPECT_EQ(b.GetData(), nullptr);
}

TEST(KavBuf, AssignAndAppendMayReadTheirOwnBytes) {
  KavBuf b = Filled("abcdef", 3);
  // The source points into the buffer itself: offset 2 of "abcdef" with 3 bytes gives "cde". The
  // bytes must be read before the old storage is released.
  b.Assign(b.GetData() + 2, 3);
  EXPECT_EQ(Bytes(b), "cde");
  EXPECT_EQ(b.GetCursor().GetPos(), 0u);
  // Appending the buffer to itself doubles it, so the source must stay readable while the buffer
  // grows.
  b.Append(b.GetData(), b.GetSize());
  EXPECT_EQ(Bytes(b), "cdecde");
  b.Assign(b.GetData(), b.GetSize());
  EXPECT_EQ(Bytes(b), "cdecde");
}

TEST(KavBuf, CopiesOwnTheirBytesAndTakeThePosition) {
  const KavBuf a = Filled("hello", 3);
  KavBuf copy(a);
  EXPECT_EQ(Bytes(copy), "hello");
  EXPECT_EQ(copy.GetCursor().GetPos(), 3u);
  // Different data pointers show that the copy owns separate storage.
  EXPECT_NE(copy.GetData(), a.GetData());

  KavBuf other = Filled("xy", 1);
  other = a;
  EXPECT_EQ(Bytes(other), "hello");
  EXPECT_EQ(other.GetCursor().GetPos(), 3u);
  other.Append("!", 1);
  EXPECT_EQ(Bytes(a), "hello");
  // Position 6 is valid only in the copy, which is now "hello!" of size 6. The original stays at
  // 3.
  other.GetCursor().StepTo(6);  // the copy's cursor moves in the copy
  EXPECT_EQ(a.GetCursor().GetPos(), 3u);

  KavBuf empty;
  other = empty;
  EXPECT_EQ(other.GetData(), nullptr);
  EXPECT_EQ(other.GetCursor().GetPos(), 0u);
}

TEST(KavBuf, AssignmentFromItselfKeepsBytesAndPosition) {
  KavBuf b = Filled("abc", 2);
  KavBuf& same = b;
  b = same;
  EXPECT_EQ(Bytes(b), "abc");
  EXPECT_EQ(b.GetCursor().GetPos(), 2u);
}

TEST(KavBuf, AppendBeyondFourGigabytesThrowsAndKeepsTheBuffer) {
  KavBuf b = Filled("a", 1);
  try {
    // A size of 1 plus the largest uint32_t does not fit in 32 bits. The call throws code 10, and
    // both the byte and the position are kept.
    b.Append("b", std::numeric_limits<uint32_t>::max());
    FAIL();
  } catch (const KavExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 10);
  }
  EXPECT_EQ(Bytes(b), "a");
  EXPECT_EQ(b.GetCursor().GetPos(), 1u);
}

}  // namespace
