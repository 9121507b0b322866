#include "KavDataSet.h"

#include <charconv>
#include <cstring>

#include "ReportError.h"

namespace kavreport {
namespace {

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

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

[[noreturn]] void BadValue(const std::string& value, const char* kind, const FieldDef& field) {
  throw ReportError("'" + value + "' is not a valid " + kind + " value (field " + field.name + ")");
}

int32_t ParseInteger(const std::string& text, const FieldDef& field) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || begin == end) BadValue(text, "integer", field);
  return value;
}

double ParseFloat(const std::string& text, const FieldDef& field) {
  std::string dotted = text;
  for (char& c : dotted)
    if (c == ',') c = '.';
  const char* begin = dotted.data();
  const char* end = begin + dotted.size();
  if (begin != end && *begin == '+') ++begin;
  double value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end || begin == end) BadValue(text, "floating point", field);
  return value;
}

QDate ParseDate(const std::string& text, const FieldDef& field) {
  QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  if (s.endsWith('.')) s.chop(1);
  const QDate date = QDate::fromString(s, QStringLiteral("yyyy.MM.dd"));
  if (!date.isValid()) BadValue(text, "date", field);
  return date;
}

void CheckNumber(const FieldDef& def) {
  if (def.type != FieldType::kInteger && def.type != FieldType::kFloat)
    throw ReportError("field " + def.name + " holds no number");
}

}  // namespace

std::string FormatDate(const QDate& date) {
  if (!date.isValid()) return std::string();
  return date.toString(QStringLiteral("yyyy.MM.dd.")).toStdString();
}

void KavDataSet::AddField(const std::string& name, FieldType type, int size) {
  if (!rows_.empty()) throw ReportError("field " + name + " added to a store that holds rows");
  if (FindField(name) >= 0) throw ReportError("field " + name + " defined twice");
  if (type == FieldType::kText && size < 1)
    throw ReportError("text field " + name + " without a size");
  fields_.push_back(FieldDef{name, type, type == FieldType::kText ? size : 0});
}

int KavDataSet::FindField(const std::string& name) const {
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
  rows_.emplace_back(fields_.size());
  current_ = Count() - 1;
}

void KavDataSet::ClearRows() {
  rows_.clear();
  current_ = 0;
}

KavDataSet::Cell& KavDataSet::CurrentCell(const std::string& field, int* index) {
  *index = FieldIndexOrThrow(field);
  if (Eof()) throw ReportError("no current row for field " + field);
  return rows_[static_cast<size_t>(current_)][static_cast<size_t>(*index)];
}

const KavDataSet::Cell& KavDataSet::CurrentCell(const std::string& field, int* index) const {
  *index = FieldIndexOrThrow(field);
  if (Eof()) throw ReportError("no current row for field " + field);
  return rows_[static_cast<size_t>(current_)][static_cast<size_t>(*index)];
}

void KavDataSet::SetText(const std::string& field, const std::string& cp1250) {
  int index = 0;
  Cell& cell = CurrentCell(field, &index);
  const FieldDef& def = fields_[static_cast<size_t>(index)];
  if (def.type == FieldType::kText) {
    cell = cp1250.substr(0, static_cast<size_t>(def.size));
    return;
  }
  const std::string text = Trim(cp1250);
  if (text.empty()) {
    cell = std::monostate();
    return;
  }
  switch (def.type) {
    case FieldType::kInteger: cell = ParseInteger(text, def); break;
    case FieldType::kFloat: cell = ParseFloat(text, def); break;
    case FieldType::kDate: cell = ParseDate(text, def); break;
    case FieldType::kText: break;
  }
}

void KavDataSet::SetInteger(const std::string& field, int32_t value) {
  int index = 0;
  Cell& cell = CurrentCell(field, &index);
  const FieldType type = fields_[static_cast<size_t>(index)].type;
  if (type == FieldType::kInteger) {
    cell = value;
  } else if (type == FieldType::kFloat) {
    cell = static_cast<double>(value);
  } else {
    throw ReportError("field " + field + " takes no integer");
  }
}

void KavDataSet::SetFloat(const std::string& field, double value) {
  int index = 0;
  Cell& cell = CurrentCell(field, &index);
  if (fields_[static_cast<size_t>(index)].type != FieldType::kFloat)
    throw ReportError("field " + field + " takes no floating point value");
  cell = value;
}

void KavDataSet::SetDate(const std::string& field, const QDate& date) {
  int index = 0;
  Cell& cell = CurrentCell(field, &index);
  if (fields_[static_cast<size_t>(index)].type != FieldType::kDate)
    throw ReportError("field " + field + " takes no date");
  if (date.isValid()) {
    cell = date;
  } else {
    cell = std::monostate();
  }
}

void KavDataSet::SetNull(const std::string& field) {
  int index = 0;
  CurrentCell(field, &index) = std::monostate();
}

bool KavDataSet::IsNull(const std::string& field) const {
  int index = 0;
  return std::holds_alternative<std::monostate>(CurrentCell(field, &index));
}

std::string KavDataSet::AsText(const std::string& field) const {
  int index = 0;
  CurrentCell(field, &index);
  return DisplayText(current_, index);
}

int32_t KavDataSet::AsInteger(const std::string& field) const {
  int index = 0;
  const Cell& cell = CurrentCell(field, &index);
  CheckNumber(fields_[static_cast<size_t>(index)]);
  if (std::holds_alternative<std::monostate>(cell)) return 0;
  if (const auto* i = std::get_if<int32_t>(&cell)) return *i;
  if (const auto* d = std::get_if<double>(&cell)) return static_cast<int32_t>(*d);
  throw ReportError("field " + field + " holds no number");
}

double KavDataSet::AsFloat(const std::string& field) const {
  int index = 0;
  const Cell& cell = CurrentCell(field, &index);
  CheckNumber(fields_[static_cast<size_t>(index)]);
  if (std::holds_alternative<std::monostate>(cell)) return 0;
  if (const auto* i = std::get_if<int32_t>(&cell)) return *i;
  if (const auto* d = std::get_if<double>(&cell)) return *d;
  throw ReportError("field " + field + " holds no number");
}

QDate KavDataSet::AsDate(const std::string& field) const {
  int index = 0;
  const Cell& cell = CurrentCell(field, &index);
  if (fields_[static_cast<size_t>(index)].type != FieldType::kDate)
    throw ReportError("field " + field + " holds no date");
  if (std::holds_alternative<std::monostate>(cell)) return QDate();
  if (const auto* d = std::get_if<QDate>(&cell)) return *d;
  throw ReportError("field " + field + " holds no date");
}

const KavDataSet::Cell& KavDataSet::At(int row, int field) const {
  return rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(field));
}

std::string KavDataSet::DisplayText(int row, int field) const {
  const Cell& cell = At(row, field);
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  if (const auto* i = std::get_if<int32_t>(&cell)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&cell)) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, *d);
    return ec == std::errc() ? std::string(buf, ptr) : std::string();
  }
  if (const auto* date = std::get_if<QDate>(&cell)) return FormatDate(*date);
  return std::string();
}

}  // namespace kavreport
