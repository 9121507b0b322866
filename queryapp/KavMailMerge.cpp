/*
 * Splits an RTF template once, in the constructor, into an ordered list of pieces: literal byte
 * ranges of the template, and markers of known fields. Merge then walks that list, copying each
 * literal range and putting each field's escaped value in place of its marker. The scan skips
 * control words and control symbols, so no marker is found inside them, and it skips a \bin
 * payload by its stated length.
 */
#include "KavMailMerge.h"

#include <cstdio>

namespace {

bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A binary payload larger than this is not believed; the scan then goes on byte by byte.
constexpr size_t kMaxBinLength = size_t{1} << 30;

}  // namespace

KavMailMerge::KavMailMerge(const std::vector<std::string>& fieldNames,
                           const std::string& templateRtf)
    : template_(templateRtf) {
  const std::string& t = template_;
  const size_t n = t.size();
  size_t literal = 0;  // where the literal run now being collected began
  // Closes the literal run from `literal` up to `end`; an empty run adds no piece.
  auto flush = [&](size_t end) {
    if (end > literal) pieces_.push_back({literal, end - literal, -1});
  };
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    // A backslash that is the template's last byte falls through and stays in the literal run.
    if (c == '\\' && i + 1 < n) {
      // A control word's letters and parameter, or a control symbol: never part of a marker.
      size_t j = i + 1;
      // A control symbol: the backslash and the single byte after it are skipped together, so that
      // byte can never begin a marker.
      if (!IsLetter(static_cast<unsigned char>(t[j]))) {
        i = j + 1;
        continue;
      }
      while (j < n && IsLetter(static_cast<unsigned char>(t[j]))) ++j;
      // Only the exact word "bin" matches; a longer word such as "binx" compares unequal.
      const bool bin = t.compare(i + 1, j - i - 1, "bin") == 0;
      if (j < n && t[j] == '-') ++j;
      size_t value = 0;
      bool overflow = false;
      while (j < n && IsDigit(static_cast<unsigned char>(t[j]))) {
        value = value * 10 + static_cast<size_t>(t[j] - '0');
        // Once past the limit the flag stays set, and no payload is skipped; for example,
        // \bin2000000000 is then scanned byte by byte.
        if (value > kMaxBinLength) overflow = true;
        ++j;
      }
      if (j < n && t[j] == ' ') ++j;
      // The test value < n - j keeps j + value inside the template, and a length reaching past the
      // end clamps to n. For example, with j = 10 and n = 15, \bin3 moves to 13 and \bin9 moves to
      // 15.
      if (bin && !overflow) j = value < n - j ? j + value : n;  // the raw bytes
      i = j;
      continue;
    }
    if (c == '<' && i + 1 < n && t[i + 1] == '<') {
      size_t j = i + 2;
      // Stops one byte past the longest allowed name, so an overlong name measures 65 and fails
      // the length check below.
      while (j < n && j - (i + 2) <= kMaxNameLength && IsNameChar(static_cast<unsigned char>(t[j])))
        ++j;
      const size_t nameLength = j - (i + 2);
      if (nameLength > 0 && nameLength <= kMaxNameLength && j + 1 < n && t[j] == '>' &&
          t[j + 1] == '>') {
        const std::string name = t.substr(i + 2, nameLength);
        int field = -1;
        for (size_t f = 0; f < fieldNames.size() && field < 0; ++f)
          if (fieldNames[f] == name) field = static_cast<int>(f);
        // An unknown name's bytes stay in the current literal run, but the scan still resumes
        // after its ">>".
        if (field >= 0) {
          flush(i);
          // The field piece keeps the marker's own range, so Merge can copy the marker when the
          // row has no value for it.
          pieces_.push_back({i, j + 2 - i, field});
          literal = j + 2;
        }
        i = j + 2;
        continue;
      }
    }
    ++i;
  }
  flush(n);
}

size_t KavMailMerge::FieldCount() const {
  size_t count = 0;
  for (const Piece& p : pieces_) count += p.field >= 0 ? 1 : 0;
  return count;
}

std::string KavMailMerge::Merge(const std::vector<std::string>& row) const {
  std::string out;
  out.reserve(template_.size() + 256);
  for (const Piece& p : pieces_) {
    // A row shorter than the field's index leaves the marker as written.
    if (p.field >= 0 && static_cast<size_t>(p.field) < row.size()) {
      out += EscapeRtf(row[static_cast<size_t>(p.field)]);
    } else {
      out.append(template_, p.begin, p.length);
    }
  }
  return out;
}

std::string KavMailMerge::EscapeRtf(const std::string& cp1250) {
  std::string out;
  out.reserve(cp1250.size() + 8);
  for (const char ch : cp1250) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += ch;
    } else if (c >= 0x80) {
      char hex[8];
      // Bytes 0x80 and up become \'hh in lowercase hex; for example, 0xE1 gives \'e1. The buffer
      // holds those four characters and the terminator.
      std::snprintf(hex, sizeof hex, "\\'%02x", c);
      out += hex;
    } else if (c == '\n') {
      out += "\\line ";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c >= 0x20) {
      out += ch;
    }
  }
  return out;
}
