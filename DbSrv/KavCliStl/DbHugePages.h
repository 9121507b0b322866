// Large blocks that the kernel may back with huge pages. Touching fresh memory costs one page
// fault per 4 KiB page; a block of many megabytes (the rows of a big select) asks for huge pages
// so that filling it costs a handful of faults. Where the kernel does not offer them, the advice
// is ignored and nothing else changes.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// The size of a huge page, and the block size from which blocks ask for them.
inline constexpr size_t kDbHugePage = size_t(2) << 20;

// Advises huge pages for the whole pages inside [p, p + n) of a block the caller owns and has
// not written yet. Small blocks are left alone.
inline void DbAdviseHugePages(void* p, size_t n) {
  if (!p || n < kDbHugePage) return;
  const uintptr_t page = 4096;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// n bytes, uninitialised; from kDbHugePage on aligned to it and advised, so that every page of
// it can be a huge one. Freed with DbFreeBig. Raises std::bad_alloc.
inline uint8_t* DbAllocBig(size_t n) {
  void* p = nullptr;
  if (n >= kDbHugePage) {
    p = std::aligned_alloc(kDbHugePage, (n + kDbHugePage - 1) & ~(kDbHugePage - 1));
    DbAdviseHugePages(p, n);
  } else {
    p = std::malloc(n ? n : 1);
  }
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

inline void DbFreeBig(uint8_t* p) { std::free(p); }
