/*
 * Implements the owned byte block and its cursor: every change builds a fresh zeroed block with
 * AllocBlock, fills it, and passes it to SetBlock, which frees the old block first. Freeing goes
 * through FreeBlock and ResetBlock, which also moves the cursor to 0, so the cursor cannot point
 * past a shrunken block. Copying reads the source cursor before Assign and puts it back
 * afterwards.
 */
#include "KavBuf.h"

#include <cstring>
#include <limits>

#include "KavExcept.h"

namespace {

constexpr const char* kModule = "KavBuf";
constexpr int kValueTooLarge = 10;

}  // namespace

void KavBuf::Cursor::StepTo(uint32_t position) {
  // The end position equal to the size is allowed, e.g. 4 in a 4-byte buffer, while 5 throws.
  if (position > owner_.GetSize())
    throw KavExceptBaseArg(kValueTooLarge, KavErrPos(kModule, "KavBuf::Cursor::StepTo", __LINE__),
                           StringVector() << static_cast<unsigned long>(position));
  pos_ = position;
}

KavBuf::KavBuf() : cursor_(*this) {}

KavBuf::KavBuf(const KavBuf& other) : cursor_(*this) { *this = other; }

KavBuf& KavBuf::operator=(const KavBuf& other) {
  // Assign moves the cursor, which on a self-assignment is the other's cursor too.
  const uint32_t position = other.cursor_.GetPos();
  Assign(other.block_.data, other.block_.size);
  cursor_.StepTo(position);
  return *this;
}

KavBuf::~KavBuf() { FreeBlock(); }

void KavBuf::Assign(const char* data, uint32_t length) {
  // The new block is filled before the old one is freed: data may point into it.
  Block block;
  if (AllocBlock(length, block)) std::memcpy(block.data, data, length);
  if (block.data) {
    SetBlock(block);
  } else {
    Clear();
  }
}

void KavBuf::Clear() { FreeBlock(); }

void KavBuf::Append(const char* data, uint32_t length) {
  // Tested by subtraction so the sum cannot wrap: with 10 bytes held, any length above 4294967285
  // throws.
  if (length > std::numeric_limits<uint32_t>::max() - block_.size)
    throw KavExceptBaseArg(kValueTooLarge, KavErrPos(kModule, "KavBuf::Append", __LINE__),
                           StringVector() << static_cast<unsigned long>(length));
  Block block;
  // Only when both sizes are zero is there no block to build, and nothing is then changed.
  if (!AllocBlock(block_.size + length, block)) return;
  if (block_.size) std::memcpy(block.data, block_.data, block_.size);
  if (length) std::memcpy(block.data + block_.size, data, length);
  SetBlock(block);
}

bool KavBuf::AllocBlock(uint32_t n, Block& out) {
  out = Block();
  if (n == 0) return false;
  out.data = new char[n]();
  out.size = n;
  return true;
}

void KavBuf::SetBlock(const Block& block) {
  FreeBlock();
  block_ = block;
}

void KavBuf::FreeBlock() {
  if (!block_.data) return;
  delete[] block_.data;
  ResetBlock();
}

void KavBuf::ResetBlock() {
  block_ = Block();
  cursor_.StepTo(0);
}
