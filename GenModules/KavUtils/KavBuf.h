// KavBuf: an owned block of bytes with one cursor. The buffer allocates, copies and frees its
// bytes itself; copies are deep. Not thread-safe.
//
// Invariant: the cursor's position never exceeds the size; an empty buffer has no data (null)
// and size 0.
#pragma once
#include <cstdint>

class KavBuf {
 public:
  // The bytes: null data and size 0 when empty.
  struct Block {
    char* data = nullptr;
    uint32_t size = 0;
  };

  // A position inside its buffer, bound to the buffer for its whole life.
  class Cursor {
   public:
    explicit Cursor(KavBuf& owner) : owner_(owner) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Moves to the position, which may equal the size. A position past the end throws
    // KavExceptBaseArg code 10 with the position as argument; the position is then unchanged.
    void StepTo(uint32_t position);
    uint32_t GetPos() const { return pos_; }

   private:
    KavBuf& owner_;
    uint32_t pos_ = 0;
  };

  // Empty, cursor at 0.
  KavBuf();
  // A deep copy: the bytes and the cursor position.
  KavBuf(const KavBuf& other);
  // Copies the other's bytes (Assign) and then its cursor position. Safe on itself.
  KavBuf& operator=(const KavBuf& other);
  virtual ~KavBuf();

  const char* GetData() const { return block_.data; }
  uint32_t GetSize() const { return block_.size; }
  Cursor& GetCursor() { return cursor_; }
  const Cursor& GetCursor() const { return cursor_; }

  // The buffer holds exactly the `length` bytes at `data` (which may lie inside this buffer);
  // length 0 empties it. The cursor goes back to 0 when the buffer held bytes.
  void Assign(const char* data, uint32_t length);
  // Frees the bytes; the cursor goes back to 0.
  void Clear();
  // Appends the `length` bytes at `data` (which may lie inside this buffer). The bytes move to a
  // new block, so the cursor goes back to 0 when the buffer held bytes, even for length 0.
  // A total beyond 4 GiB throws KavExceptBaseArg code 10 and leaves the buffer unchanged.
  void Append(const char* data, uint32_t length);

 protected:
  // A zeroed block of n bytes; false (and an empty block) for n = 0.
  static bool AllocBlock(uint32_t n, Block& out);
  // Frees the current bytes, then takes ownership of the block.
  void SetBlock(const Block& block);
  // Frees the bytes and resets the buffer; an empty block is left as it is.
  void FreeBlock();
  // Empty block, cursor at 0 (does not free).
  void ResetBlock();

 private:
  Block block_;
  Cursor cursor_;
};
