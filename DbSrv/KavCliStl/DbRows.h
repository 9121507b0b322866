// DbRows: the rows of one select as the record engine keeps them without copying them: the block
// the client library handed out (given back through FreePtr when the rows go), or bytes of the
// engine's own. A very big result may be packed once it is read row by row: the zero bytes that
// pad its text fields are left out, so that it takes roughly the memory of its contents.
//
// Ownership: the owner frees the block; shared read only between copies of a description (the
// sole owner may change bytes of unpacked rows). One thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class DbRows {
 public:
  // Rows from this many bytes on are packed when read row by row.
  static constexpr size_t kPackFrom = size_t(64) << 20;

  // The library's block of bytes (whole rows); freed through the library's FreePtr.
  static std::shared_ptr<DbRows> FromLibrary(void* block, size_t bytes, int rowLength);
  // Bytes of the engine's own (whole rows).
  static std::shared_ptr<DbRows> FromBytes(std::vector<uint8_t>&& bytes, int rowLength);
  DbRows(const DbRows&) = delete;
  DbRows& operator=(const DbRows&) = delete;
  ~DbRows();

  int Count() const { return count_; }
  int RowLength() const { return rowLength_; }
  bool IsPacked() const { return packed_; }
  // The rows end to end; null once packed.
  const uint8_t* Data() const { return data_; }
  uint8_t* Data() { return data_; }
  // Row i (0 <= i < Count()) into out, RowLength() bytes.
  void CopyRow(int i, uint8_t* out) const;
  // The rows end to end as bytes of the caller's (unpacked).
  std::vector<uint8_t> Bytes(int fromRow) const;
  // Packs a library block of `from` bytes or more whose rows shrink by a fifth at least: row by
  // row into a block of its own while the pages of the library block that were read are given
  // back, so that the two never take more memory together than the block alone. Else nothing.
  void PackIfBig(size_t from = kPackFrom);

 private:
  DbRows(int rowLength) : rowLength_(rowLength) {}
  void _FreeLibrary();

  int rowLength_;
  int count_ = 0;
  uint8_t* data_ = nullptr;  // unpacked rows
  void* library_ = nullptr;  // the library's block, when data_ lies in it
  size_t libraryBytes_ = 0;
  std::vector<uint8_t> own_;  // bytes of the engine's own, when data_ lies in them
  bool packed_ = false;
  std::vector<uint8_t> packedBytes_;
  std::vector<uint32_t> packedAt_;  // where each packed row starts; one more for the end
};
