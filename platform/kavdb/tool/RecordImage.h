// One record image of a table (the row bytes from the data offset on), read and written field
// by field through text, with the conversions the database client applies to its work buffers.
// The admin tool builds rows with it and decodes rows for a dump. Not thread-safe; cheap to copy.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "SchemaCompiler.h"

namespace kav {

// A value a field cannot hold, or a field the table lacks; what() names table and field.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RecordImage {
 public:
  // A zero-filled row of the table; the table must outlive the image.
  explicit RecordImage(const SchemaTable& table);

  // Writes text (code page 1250) into a data field: numbers as decimal text (no digits give 0; a
  // number the field cannot hold is refused, DbNumberFits), floating point as C text, a one-byte
  // text field from "", one character, two hexadecimal digits or "0x" and two of them; a longer
  // text field takes at most length - 1 bytes and a terminating zero. Throws RecordError and leaves
  // the row unchanged when refused.
  void Set(std::string_view field, std::string_view text);
  // Writes a number into a numeric field; refused as Set refuses its text.
  void SetNumber(std::string_view field, int64_t value) { Set(field, std::to_string(value)); }

  // The text of a data field (group and compound-key fields give ""). Throws RecordError for a
  // field the table lacks.
  std::string Get(std::string_view field) const;
  std::string GetAt(size_t fieldIndex) const;

  const std::string& Bytes() const { return row_; }
  // Replaces the row; a shorter image is zero-padded, a longer one cut.
  void Assign(std::string_view bytes);
  void Clear();

 private:
  const SchemaField& Field(std::string_view name) const;

  const SchemaTable* table_;
  std::string row_;
};

}  // namespace kav
