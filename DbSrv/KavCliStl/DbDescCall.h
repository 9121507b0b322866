// Helpers of the record engine's calls into the client library: error positions, argument
// lists, and the blocks that the library hands out. Internal to the DbDesc*.cpp files.
#pragma once
#include <cstdint>
#include <string>

#include "DbDesc.h"
#include "FunctionLoader.h"

namespace dbdesc {

inline KavErrPos Pos(const char* procedure, int line) {
  return KavErrPos(kDbDescModule, procedure, line);
}

inline StringVector Args(const std::string& first, const std::string& second) {
  StringVector args;
  args << first << second;
  return args;
}

// A block that the client library allocated. Release() hands it back through FreePtr (10038 when
// that is not bound); a block still held at destruction (an error on the way) is handed back
// quietly when it can be.
class LibBlock {
 public:
  LibBlock() = default;
  LibBlock(const LibBlock&) = delete;
  LibBlock& operator=(const LibBlock&) = delete;
  ~LibBlock() {
    if (block_ && fncLoader.pfFreePtr) fncLoader.pfFreePtr(block_);
  }

  void** Out() { return &block_; }
  const void* Get() const { return block_; }
  // The block, which the caller hands back through FreePtr from now on.
  void* Take() {
    void* block = block_;
    block_ = nullptr;
    return block;
  }
  const uint8_t* Bytes() const { return static_cast<const uint8_t*>(block_); }

  void Release(const KavErrPos& pos) {
    if (!block_) return;
    auto freePtr = DbBound(DB_SLOT(FreePtr), pos);
    void* block = block_;
    block_ = nullptr;
    freePtr(block);
  }

 private:
  void* block_ = nullptr;
};

}  // namespace dbdesc
