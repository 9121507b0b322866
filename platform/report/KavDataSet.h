// An in-memory row store that feeds a band report: typed fields defined once, rows appended one
// after another, read back in order with a cursor. Single-threaded; owned by the report's form.
//
// Invariant: every row holds one cell per field; a cell is null or holds a value of its field's
// type; a text cell is never longer than its field's size (in cp1250 bytes, one per character).
// Rows are kept compactly: one fixed slot per cell in one array, and the bytes of text cells in one
// buffer that the slots point into.
#pragma once
#include <QDate>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kavreport {

enum class FieldType { kText, kInteger, kFloat, kDate };

struct FieldDef {
  std::string name;  // compared without case, as the report binds it
  FieldType type = FieldType::kText;
  int size = 0;  // text fields only: the most bytes a cell keeps
};

// The short date form every report prints: "yyyy.MM.dd."; empty for a null date.
std::string FormatDate(const QDate& date);

class KavDataSet {
 public:
  using Cell = std::variant<std::monostate, std::string, int32_t, double, QDate>;

  KavDataSet() = default;
  KavDataSet(const KavDataSet&) = default;  // deep: rows are values
  KavDataSet& operator=(const KavDataSet&) = default;

  // Defines the next field. Raises ReportError when rows exist already, the name is taken, or a
  // text field's size is below 1.
  void AddField(const std::string& name, FieldType type, int size = 0);

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const FieldDef& Field(int index) const { return fields_.at(static_cast<size_t>(index)); }
  // The index of a field by name (case-insensitive), -1 when there is none.
  int FindField(const std::string& name) const;

  // Appends a row of null cells at the end; it becomes the current row.
  void Append();
  // Removes every row; the fields stay.
  void ClearRows();

  int Count() const { return rows_; }
  bool IsEmpty() const { return rows_ == 0; }

  // Cursor: First moves to row 0, Next one row on; Eof is true past the last row (and on an
  // empty store). RecNo is the current row's index.
  void First() { current_ = 0; }
  void Next() {
    if (current_ < Count()) ++current_;
  }
  bool Eof() const { return current_ >= Count(); }
  int RecNo() const { return current_; }

  // Setters write the current row; each raises ReportError for an unknown field or when there is
  // no current row. SetText converts to the field's type: a text field keeps the first `size`
  // bytes; an integer field takes an optional sign and decimal digits within 32 bits; a float
  // field a decimal number ('.' or ','); a date field "yyyy.MM.dd." (the final dot optional).
  // Blanks around the text are ignored for the number and date types, and a blank text there
  // makes the cell null; any other text raises ReportError naming the value and the field.
  void SetText(const std::string& field, const std::string& cp1250);
  // Type-checked setters: raise ReportError when the field is of another type (an integer may
  // go into a float field).
  void SetInteger(const std::string& field, int32_t value);
  void SetFloat(const std::string& field, double value);
  void SetDate(const std::string& field, const QDate& date);  // an invalid date makes the cell null
  void SetNull(const std::string& field);

  // Readers of the current row.
  bool IsNull(const std::string& field) const;
  // The cell as printed: text as stored, integers in decimal, floats in their shortest exact
  // form with '.', dates by FormatDate; empty for null.
  std::string AsText(const std::string& field) const;
  // The value of a number (integer or float; floats cut towards zero for AsInteger) or date
  // field; 0 or the null date for a null cell. Raise ReportError for a field of another type.
  int32_t AsInteger(const std::string& field) const;
  double AsFloat(const std::string& field) const;
  QDate AsDate(const std::string& field) const;

  // Random access for the report's renderer: row and field indexes must be in range (else
  // std::out_of_range).
  Cell At(int row, int field) const;
  std::string DisplayText(int row, int field) const;

 private:
  // One cell: the member its field's type names, unless the cell is null (nulls_). A text cell's
  // bytes lie in text_; writing a text cell again leaves its old bytes unused until ClearRows.
  union Slot {
    int32_t integer;
    double real;
    int64_t julianDay;
    struct {
      uint32_t offset, length;
    } text;
  };

  int FieldIndexOrThrow(const std::string& name) const;
  // The slot of a field of the current row; its field's index in *index.
  size_t CurrentSlot(const std::string& field, int* index) const;
  void Put(size_t slot, Slot value);
  void PutText(size_t slot, const std::string& bytes);
  size_t SlotOf(int row, int field) const;  // std::out_of_range unless both are in range

  std::vector<FieldDef> fields_;
  std::vector<Slot> slots_;  // FieldCount() per row
  std::vector<bool> nulls_;  // one per slot
  std::string text_;
  int rows_ = 0;
  int current_ = 0;
};

}  // namespace kavreport
