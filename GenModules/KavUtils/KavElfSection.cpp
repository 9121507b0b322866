/*
 * Finds one named section in an ELF file and copies its bytes out. The code reads the 16-byte
 * identification, which sets the class (32 or 64 bit) and the byte order, and then reads the rest
 * of the file header. It walks the section header table one entry at a time. FileReader records
 * the file size when the file is opened and refuses any read that would run past it. Fields
 * decodes unsigned integers in the chosen byte order, and Layout gives where each field sits for
 * each class. Section 0 is read first because it can hold the real section count and the index of
 * the name table.
 */
#include "KavElfSection.h"

#include <cstdint>
#include <fstream>

namespace kav {
namespace {

constexpr uint32_t kShtNobits = 8;          // a section without file bytes
constexpr uint32_t kShnXindex = 0xffff;     // the name table's index is in section 0
constexpr size_t kMaxNameTable = 1u << 20;  // section names of any sane file fit

// Bounds-checked reads from one open file.
class FileReader {
 public:
  // size_ stays 0 when the open or tellg fails, so every later Read is refused.
  explicit FileReader(const std::string& path) : in_(path, std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    if (end > 0) size_ = static_cast<uint64_t>(end);
  }

  bool Read(uint64_t offset, uint64_t length, std::string& out) {
    out.clear();
    // The check is written as a subtraction so that offset + length cannot wrap, and the
    // subtraction is safe because offset <= size_ was tested first. Example: size 100, offset 90,
    // length 20 gives 20 > 10, so the read is refused.
    if (!in_ || offset > size_ || length > size_ - offset) return false;
    out.resize(static_cast<size_t>(length));
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(out.data(), static_cast<std::streamsize>(length));
    return static_cast<uint64_t>(in_.gcount()) == length;
  }
  uint64_t Size() const { return size_; }

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

// Little- or big-endian fields of a byte string; the caller checks the string's length.
class Fields {
 public:
  Fields(const std::string& bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}
  // Reads `width` bytes starting at `at`. Example: the bytes 01 02 with width 2 give 0x0201
  // little-endian and 0x0102 big-endian.
  uint64_t U(size_t at, size_t width) const {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
      const uint64_t b = static_cast<unsigned char>(bytes_[at + i]);
      v |= big_ ? (b << (8 * (width - 1 - i))) : (b << (8 * i));
    }
    return v;
  }

 private:
  // This is a reference to the caller's string, so a Fields must not outlive that string.
  const std::string& bytes_;
  bool big_;
};

// The layout of the headers that matter, per ELF class.
struct Layout {
  // These are byte offsets of the fields in the file header and in one section header entry.
  // addrWidth is the width of the offset and size fields, and 4 bytes is used for the name, type
  // and link fields.
  size_t headerSize, shoffAt, addrWidth, shentsizeAt, shnumAt, shstrndxAt;
  size_t sectionSize, offsetAt, sizeAt, linkAt;
};
constexpr Layout kElf32 = {52, 0x20, 4, 0x2e, 0x30, 0x32, 40, 16, 20, 24};
constexpr Layout kElf64 = {64, 0x28, 8, 0x3a, 0x3c, 0x3e, 64, 24, 32, 40};

struct Section {
  uint32_t name = 0, type = 0, link = 0;
  uint64_t offset = 0, size = 0;
};

}  // namespace

bool ReadElfSection(const std::string& path, const std::string& name, std::string& out,
                    size_t maxSize) {
  out.clear();
  FileReader file(path);
  std::string header;
  // Bytes 0..3 must be the magic number, byte 4 holds the class and byte 5 the data encoding.
  if (!file.Read(0, 16, header) || header.compare(0, 4,
                                                  "\x7f"
                                                  "ELF") != 0)
    return false;
  const unsigned cls = static_cast<unsigned char>(header[4]);
  const unsigned data = static_cast<unsigned char>(header[5]);
  if ((cls != 1 && cls != 2) || (data != 1 && data != 2)) return false;
  const Layout& L = cls == 1 ? kElf32 : kElf64;
  const bool big = data == 2;
  // The full header is read again now that its size is known, so a file shorter than the header
  // fails here.
  if (!file.Read(0, L.headerSize, header)) return false;
  const Fields h(header, big);
  const uint64_t shoff = h.U(L.shoffAt, L.addrWidth);
  const uint64_t shentsize = h.U(L.shentsizeAt, 2);
  uint64_t shnum = h.U(L.shnumAt, 2);
  uint64_t shstrndx = h.U(L.shstrndxAt, 2);
  // Entries may be larger than the layout needs: they are stepped by shentsize but only
  // sectionSize bytes of each are decoded.
  if (shoff == 0 || shentsize < L.sectionSize) return false;

  auto readSection = [&](uint64_t index, Section& s) {
    std::string bytes;
    if (!file.Read(shoff + index * shentsize, L.sectionSize, bytes)) return false;
    const Fields f(bytes, big);
    s.name = static_cast<uint32_t>(f.U(0, 4));
    s.type = static_cast<uint32_t>(f.U(4, 4));
    s.offset = f.U(L.offsetAt, L.addrWidth);
    s.size = f.U(L.sizeAt, L.addrWidth);
    s.link = static_cast<uint32_t>(f.U(L.linkAt, 4));
    return true;
  };

  // Many sections: the real count and name-table index live in section 0.
  Section first;
  if (!readSection(0, first)) return false;
  // This is ELF extended numbering: a count of 0 means section 0's size field holds the count, and
  // the escape index means its link field holds the name table's index.
  if (shnum == 0) shnum = first.size;
  if (shstrndx == kShnXindex) shstrndx = first.link;
  // With shnum limited to 32 bits and shentsize to 16 bits, their product stays below 2^48, so the
  // next check cannot overflow.
  if (shnum == 0 || shnum > 0xffffffffu || shstrndx >= shnum) return false;
  // The whole header table must lie inside the file (shnum * shentsize < 2^48: no overflow).
  if (shoff > file.Size() || shnum * shentsize > file.Size() - shoff) return false;

  Section names;
  std::string nameTable;
  // A NOBITS name table has no file bytes to read, and names larger than kMaxNameTable are
  // refused.
  if (!readSection(shstrndx, names) || names.type == kShtNobits || names.size > kMaxNameTable ||
      !file.Read(names.offset, names.size, nameTable))
    return false;

  for (uint64_t i = 0; i < shnum; ++i) {
    Section s;
    if (!readSection(i, s)) return false;
    // A name offset outside the table, or a name without a terminator, skips only that section
    // rather than failing the search.
    if (s.name >= nameTable.size()) continue;
    const size_t end = nameTable.find('\0', s.name);
    // The whole stored name must match. Example: the table "\0.text\0" with s.name 1 gives end 6,
    // and compare(1, 5, ".text") is 0.
    if (end == std::string::npos || nameTable.compare(s.name, end - s.name, name) != 0) continue;
    // A NOBITS section with the wanted name is passed over, so a later section of that name that
    // has bytes can still match.
    if (s.type == kShtNobits) continue;
    // The first matching section with bytes decides the result: if it is too large the search ends
    // with false and later sections are not tried.
    if (s.size > maxSize) return false;
    // Read resizes `out` before reading, so a short read can leave partial bytes behind; they are
    // cleared here.
    if (!file.Read(s.offset, s.size, out)) {
      out.clear();
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace kav
