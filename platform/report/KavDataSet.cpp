/*
 * Stores rows as a flat slot array holding FieldCount cells per row, with a parallel null flag per
 * slot and one byte buffer that text slots index by offset and length. Setters find a slot in the
 * cursor's row through CurrentSlot, check or convert the value by the field's type, and write it
 * through Put or PutText, which clear the null flag. Readers take the same cursor path, while At
 * and DisplayText reach any row through SlotOf and decode the slot into a Cell by its field's
 * type. Every field has to be defined before the first Append.
 */
#include "KavDataSet.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ReportError.h"

namespace kavreport {
namespace {

// Case folding covers ASCII letters only, so "nev" equals "NEV"; cp1250 bytes above 127 must match
// exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Only spaces and tabs count as blanks; any other control byte stays in the text and then fails to
// parse.
std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

// Never returns; the message quotes the raw value and names the field.
[[noreturn]] void BadValue(const std::string& value, const char* kind, const FieldDef& field) {
  throw ReportError("'" + value + "' is not a valid " + kind + " value (field " + field.name + ")");
}

int32_t ParseInteger(const std::string& text, const FieldDef& field) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars rejects a leading '+', so it is skipped here; a '-' is left for from_chars to
  // handle.
  if (begin != end && *begin == '+') ++begin;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Fails on overflow ("2147483648" is beyond int32), on trailing characters ("12a" stops at 'a'),
  // and on a text that is empty or only '+'.
  if (ec != std::errc() || ptr != end || begin == end) BadValue(text, "integer", field);
  return value;
}

double ParseFloat(const std::string& text, const FieldDef& field) {
  // A decimal comma becomes a dot, so "3,5" parses as 3.5.
  std::string dotted = text;
  for (char& c : dotted)
    if (c == ',') c = '.';
  const char* begin = dotted.data();
  const char* end = begin + dotted.size();
  if (begin != end && *begin == '+') ++begin;
  double value = 0;
  // Fixed format only: exponent notation such as "1e3" stops at 'e' and then fails the end check
  // below.
  auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end || begin == end) BadValue(text, "floating point", field);
  return value;
}

QDate ParseDate(const std::string& text, const FieldDef& field) {
  // A date text holds only digits and dots, so Latin-1 decoding is enough.
  QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  // A single final dot is optional, which matches what FormatDate writes.
  if (s.endsWith('.')) s.chop(1);
  const QDate date = QDate::fromString(s, QStringLiteral("yyyy.MM.dd"));
  // An impossible date, such as one in month 13, gives an invalid QDate and is rejected.
  if (!date.isValid()) BadValue(text, "date", field);
  return date;
}

// Guard for AsInteger and AsFloat, which accept both numeric types.
void CheckNumber(const FieldDef& def) {
  if (def.type != FieldType::kInteger && def.type != FieldType::kFloat)
    throw ReportError("field " + def.name + " holds no number");
}

}  // namespace

std::string FormatDate(const QDate& date) {
  // A null date cell reads back as an invalid QDate, so it prints empty like every other null.
  if (!date.isValid()) return std::string();
  return date.toString(QStringLiteral("yyyy.MM.dd.")).toStdString();
}

void KavDataSet::AddField(const std::string& name, FieldType type, int size) {
  // Existing rows are laid out with exactly FieldCount slots each, so a new field would break the
  // stride of those rows.
  if (rows_ > 0) throw ReportError("field " + name + " added to a store that holds rows");
  if (FindField(name) >= 0) throw ReportError("field " + name + " defined twice");
  if (type == FieldType::kText && size < 1)
    throw ReportError("text field " + name + " without a size");
  // Non-text fields store a size of 0, whatever size was passed.
  fields_.push_back(FieldDef{name, type, type == FieldType::kText ? size : 0});
}

int KavDataSet::FindField(const std::string& name) const {
  // Linear scan with SameName; AddField's duplicate check uses this too, so names that differ only
  // in ASCII case count as the same field.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (SameName(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

int KavDataSet::FieldIndexOrThrow(const std::string& name) const {
  const int index = FindField(name);
  if (index < 0) throw ReportError("field " + name + " not found");
  return index;
}

void KavDataSet::Append() {
  // Grows the flat arrays by one row of slots, all flagged null: with 3 fields and 2 rows, the
  // slots go from 6 to 9, row index 2 becomes current, and the count becomes 3.
  slots_.resize(slots_.size() + fields_.size(), Slot{});
  nulls_.resize(slots_.size(), true);
  current_ = rows_++;
}

void KavDataSet::ClearRows() {
  slots_.clear();
  nulls_.clear();
  // Also drops the text buffer, which reclaims the bytes left behind by overwritten text cells.
  text_.clear();
  rows_ = 0;
  // On an empty store, Eof is true at cursor 0.
  current_ = 0;
}

size_t KavDataSet::CurrentSlot(const std::string& field, int* index) const {
  *index = FieldIndexOrThrow(field);
  if (Eof()) throw ReportError("no current row for field " + field);
  // Row-major index: current row 2 and field 1, with 3 fields, give slot 7.
  return static_cast<size_t>(current_) * fields_.size() + static_cast<size_t>(*index);
}

size_t KavDataSet::SlotOf(int row, int field) const {
  // Raises std::out_of_range rather than ReportError, unlike the cursor-based accessors.
  if (row < 0 || row >= rows_ || field < 0 || field >= FieldCount())
    throw std::out_of_range("KavDataSet cell out of range");
  return static_cast<size_t>(row) * fields_.size() + static_cast<size_t>(field);
}

void KavDataSet::Put(size_t slot, Slot value) {
  slots_[slot] = value;
  // Writing any value clears the null flag; the setters that make a cell null set the flag
  // directly instead.
  nulls_[slot] = false;
}

void KavDataSet::PutText(size_t slot, const std::string& bytes) {
  // Offsets and lengths are 32-bit, so the buffer must stay within uint32 range; the check runs
  // before appending, so a failure changes nothing.
  if (text_.size() + bytes.size() > std::numeric_limits<uint32_t>::max())
    throw ReportError("report rows hold too much text");
  Slot value{};
  // The new bytes start at the buffer's current end.
  value.text = {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(bytes.size())};
  text_ += bytes;
  Put(slot, value);
}

void KavDataSet::SetText(const std::string& field, const std::string& cp1250) {
  int index = 0;
  const size_t slot = CurrentSlot(field, &index);
  const FieldDef& def = fields_[static_cast<size_t>(index)];
  if (def.type == FieldType::kText) {
    // Text is stored untrimmed and cut to the field's size: with size 4, "ABCDEF" stores "ABCD".
    // An empty text stores an empty cell that is not null.
    PutText(slot, cp1250.substr(0, static_cast<size_t>(def.size)));
    return;
  }
  const std::string text = Trim(cp1250);
  // For number and date fields, a blank value means null; the old value stays in the slot but is
  // hidden by the flag.
  if (text.empty()) {
    nulls_[slot] = true;
    return;
  }
  Slot value{};
  switch (def.type) {
    case FieldType::kInteger: value.integer = ParseInteger(text, def); break;
    case FieldType::kFloat: value.real = ParseFloat(text, def); break;
    case FieldType::kDate: value.julianDay = ParseDate(text, def).toJulianDay(); break;
    // Not reached, because text fields returned above.
    case FieldType::kText: break;
  }
  // The parsers throw before this point, so a bad value leaves the cell unchanged.
  Put(slot, value);
}

void KavDataSet::SetInteger(const std::string& field, int32_t value) {
  int index = 0;
  const size_t slot = CurrentSlot(field, &index);
  const FieldType type = fields_[static_cast<size_t>(index)].type;
  Slot cell{};
  if (type == FieldType::kInteger) {
    cell.integer = value;
  } else if (type == FieldType::kFloat) {
    // Every int32 value is exact as a double.
    cell.real = static_cast<double>(value);
  } else {
    throw ReportError("field " + field + " takes no integer");
  }
  Put(slot, cell);
}

void KavDataSet::SetFloat(const std::string& field, double value) {
  int index = 0;
  const size_t slot = CurrentSlot(field, &index);
  if (fields_[static_cast<size_t>(index)].type != FieldType::kFloat)
    throw ReportError("field " + field + " takes no floating point value");
  Slot cell{};
  cell.real = value;
  Put(slot, cell);
}

void KavDataSet::SetDate(const std::string& field, const QDate& date) {
  int index = 0;
  const size_t slot = CurrentSlot(field, &index);
  if (fields_[static_cast<size_t>(index)].type != FieldType::kDate)
    throw ReportError("field " + field + " takes no date");
  if (!date.isValid()) {
    nulls_[slot] = true;
    return;
  }
  Slot cell{};
  cell.julianDay = date.toJulianDay();
  Put(slot, cell);
}

void KavDataSet::SetNull(const std::string& field) {
  int index = 0;
  nulls_[CurrentSlot(field, &index)] = true;
}

bool KavDataSet::IsNull(const std::string& field) const {
  int index = 0;
  return nulls_[CurrentSlot(field, &index)];
}

std::string KavDataSet::AsText(const std::string& field) const {
  int index = 0;
  // Called only to check the field and the cursor; DisplayText finds the slot again through At.
  CurrentSlot(field, &index);
  return DisplayText(current_, index);
}

int32_t KavDataSet::AsInteger(const std::string& field) const {
  int index = 0;
  const size_t slot = CurrentSlot(field, &index);
  const FieldDef& def = fields_[static_cast<size_t>(index)];
  CheckNumber(def);
  // A null cell reads as 0, so a caller that must tell null from zero has to ask IsNull.
  if (nulls_[slot]) return 0;
  // For a float cell, 2.7 gives 2 and -2.7 gives -2.
  return def.type == FieldType::kInteger ? slots_[slot].integer
                                         : static_cast<int32_t>(slots_[slot].real);
}

double KavDataSet::AsFloat(const std::string& field) const {
  int index = 0;
  const size_t slot = CurrentSlot(field, &index);
  const FieldDef& def = fields_[static_cast<size_t>(index)];
  CheckNumber(def);
  if (nulls_[slot]) return 0;
  return def.type == FieldType::kInteger ? slots_[slot].integer : slots_[slot].real;
}

QDate KavDataSet::AsDate(const std::string& field) const {
  int index = 0;
  const size_t slot = CurrentSlot(field, &index);
  if (fields_[static_cast<size_t>(index)].type != FieldType::kDate)
    throw ReportError("field " + field + " holds no date");
  if (nulls_[slot]) return QDate();
  return QDate::fromJulianDay(slots_[slot].julianDay);
}

KavDataSet::Cell KavDataSet::At(int row, int field) const {
  const size_t slot = SlotOf(row, field);
  // A null cell becomes monostate, whatever its field's type.
  if (nulls_[slot]) return std::monostate();
  const Slot& value = slots_[slot];
  switch (fields_[static_cast<size_t>(field)].type) {
    // Copies the cell's bytes out of the shared buffer by offset and length.
    case FieldType::kText: return text_.substr(value.text.offset, value.text.length);
    case FieldType::kInteger: return value.integer;
    case FieldType::kFloat: return value.real;
    case FieldType::kDate: return QDate::fromJulianDay(value.julianDay);
  }
  // Reached only for a type value outside the enum.
  return std::monostate();
}

std::string KavDataSet::DisplayText(int row, int field) const {
  const Cell cell = At(row, field);
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  if (const auto* i = std::get_if<int32_t>(&cell)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&cell)) {
    char buf[64];
    // With no format given, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1" and 2.0 gives "2". A failed conversion prints as empty.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, *d);
    return ec == std::errc() ? std::string(buf, ptr) : std::string();
  }
  if (const auto* date = std::get_if<QDate>(&cell)) return FormatDate(*date);
  // Null cells print as empty.
  return std::string();
}

}  // namespace kavreport
