#include "DbRows.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "FunctionLoader.h"

// Packed rows: each row is a run of tokens that rebuild its bytes in order: a byte 1..127 is
// followed by that many bytes as they are; a byte 0x80 + n (n 1..127) stands for n zero bytes.
// Zero runs shorter than kMinZeros stay among the bytes as they are.

namespace {

constexpr size_t kMaxRun = 127;
constexpr size_t kMinZeros = 4;
constexpr uintptr_t kPage = 4096;

void PutLiteral(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  while (n > 0) {
    const size_t take = std::min(n, kMaxRun);
    out.push_back(static_cast<uint8_t>(take));
    out.insert(out.end(), p, p + take);
    p += take;
    n -= take;
  }
}

void PutZeros(size_t n, std::vector<uint8_t>& out) {
  while (n > 0) {
    const size_t take = std::min(n, kMaxRun);
    out.push_back(static_cast<uint8_t>(0x80 | take));
    n -= take;
  }
}

void PackRow(const uint8_t* row, size_t length, std::vector<uint8_t>& out) {
  size_t literal = 0;  // start of the bytes not written yet
  size_t i = 0;
  while (i < length) {
    if (row[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < length && row[end] == 0) ++end;
    if (end - i >= kMinZeros || end == length) {
      PutLiteral(row + literal, i - literal, out);
      PutZeros(end - i, out);
      literal = end;
    }
    i = end;
  }
  PutLiteral(row + literal, length - literal, out);
}

// The most bytes a packed row can take.
size_t PackedBound(size_t length) { return length + length / kMaxRun + 2; }

}  // namespace

std::shared_ptr<DbRows> DbRows::FromLibrary(void* block, size_t bytes, int rowLength) {
  std::shared_ptr<DbRows> rows(new DbRows(rowLength));
  rows->library_ = block;
  rows->libraryBytes_ = bytes;
  rows->data_ = static_cast<uint8_t*>(block);
  rows->count_ = rowLength > 0 ? static_cast<int>(bytes / static_cast<size_t>(rowLength)) : 0;
  return rows;
}

std::shared_ptr<DbRows> DbRows::FromBytes(std::vector<uint8_t>&& bytes, int rowLength) {
  std::shared_ptr<DbRows> rows(new DbRows(rowLength));
  rows->own_ = std::move(bytes);
  rows->data_ = rows->own_.data();
  rows->count_ =
      rowLength > 0 ? static_cast<int>(rows->own_.size() / static_cast<size_t>(rowLength)) : 0;
  return rows;
}

DbRows::~DbRows() { _FreeLibrary(); }

void DbRows::_FreeLibrary() {
  if (library_ && fncLoader.pfFreePtr) fncLoader.pfFreePtr(library_);
  library_ = nullptr;
}

void DbRows::CopyRow(int i, uint8_t* out) const {
  const size_t length = static_cast<size_t>(rowLength_);
  if (!packed_) {
    std::memcpy(out, data_ + static_cast<size_t>(i) * length, length);
    return;
  }
  const uint8_t* p = packedBytes_.data() + packedAt_[static_cast<size_t>(i)];
  const uint8_t* end = packedBytes_.data() + packedAt_[static_cast<size_t>(i) + 1];
  size_t at = 0;
  while (p < end && at < length) {
    const size_t n = std::min<size_t>(*p & 0x7f, length - at);
    if (*p++ & 0x80) {
      std::memset(out + at, 0, n);
    } else {
      std::memcpy(out + at, p, n);
      p += *(p - 1);
    }
    at += n;
  }
  if (at < length) std::memset(out + at, 0, length - at);
}

std::vector<uint8_t> DbRows::Bytes(int fromRow) const {
  const size_t length = static_cast<size_t>(rowLength_);
  const size_t from = static_cast<size_t>(std::clamp(fromRow, 0, count_));
  if (!packed_) return std::vector<uint8_t>(data_ + from * length, data_ + count_ * length);
  std::vector<uint8_t> out((static_cast<size_t>(count_) - from) * length);
  for (size_t i = from; i < static_cast<size_t>(count_); ++i)
    CopyRow(static_cast<int>(i), out.data() + (i - from) * length);
  return out;
}

void DbRows::PackIfBig(size_t from) {
  if (packed_ || !library_ || libraryBytes_ < from || count_ == 0) return;
  const size_t length = static_cast<size_t>(rowLength_);
  const size_t rows = static_cast<size_t>(count_);
  // Worth it only when the rows shrink: judged on the first ones.
  std::vector<uint8_t> sample;
  const size_t probe = std::min<size_t>(rows, 1024);
  for (size_t i = 0; i < probe; ++i) PackRow(data_ + i * length, length, sample);
  if (sample.size() * 5 > probe * length * 4) return;

  // Room for the worst case taken first: nothing can fail once pages are given back.
  std::vector<uint8_t> packed;
  packed.reserve(rows * PackedBound(length));
  std::vector<uint32_t> at;
  at.reserve(rows + 1);
  if (packed.capacity() > UINT32_MAX) return;
  const uintptr_t base = reinterpret_cast<uintptr_t>(library_);
  uintptr_t released = (base + kPage - 1) & ~(kPage - 1);  // never the page with the block's head
  for (size_t i = 0; i < rows; ++i) {
    at.push_back(static_cast<uint32_t>(packed.size()));
    PackRow(data_ + i * length, length, packed);
    // The pages read so far are not needed any more: their memory goes back at once.
    const uintptr_t read = (base + (i + 1) * length) & ~(kPage - 1);
    if (read >= released + (uintptr_t(4) << 20)) {
      madvise(reinterpret_cast<void*>(released), read - released, MADV_DONTNEED);
      released = read;
    }
  }
  at.push_back(static_cast<uint32_t>(packed.size()));
  _FreeLibrary();
  data_ = nullptr;
  packedBytes_ = std::move(packed);
  packedAt_ = std::move(at);
  packed_ = true;
}
