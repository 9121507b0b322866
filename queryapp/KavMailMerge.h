// The mail merge of a letter template: the template's RTF bytes (code page 1250) with data
// fields written as "<<NAME>>", filled with one data row per letter. Plain code without widgets;
// the template editor calls it. Any thread; an object is immutable once built.
//
// The template is scanned once, left to right: a marker is "<<", a name of letters, digits and
// underscores, and ">>", all in the bytes as they stand. A marker of a known field becomes the
// row's value escaped for RTF; anything else, an unknown marker included, stays as it is. Values
// are never scanned again, so a value that holds a marker is put in as text. The payload of a
// "\binN" control word is copied untouched.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class KavMailMerge {
 public:
  // The longest field name a marker may hold.
  static constexpr size_t kMaxNameLength = 64;

  // `fieldNames`: the merge fields in the order of a row's values.
  KavMailMerge(const std::vector<std::string>& fieldNames, const std::string& templateRtf);

  // The letter of one row: each known marker replaced by row[i] of its field i. A marker whose
  // field has no value in the row (a shorter row) stays as it is.
  std::string Merge(const std::vector<std::string>& row) const;

  // How many markers of known fields the template holds.
  size_t FieldCount() const;

  // A cp1250 text as RTF text: "\", "{" and "}" escaped, bytes from 0x80 as \'hh, a line break
  // as \line, a tab as \tab; other control characters are dropped.
  static std::string EscapeRtf(const std::string& cp1250);

 private:
  struct Piece {
    size_t begin = 0, length = 0;  // literal bytes of the template
    int field = -1;                // or the field whose value goes here, then the marker's bytes
  };

  std::string template_;
  std::vector<Piece> pieces_;
};
