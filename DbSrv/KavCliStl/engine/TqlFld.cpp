/*
 * A field value works in four ways, all in its text form. Construction fixes its entry, either
 * from the dictionary or from a type given by the caller. Reads refresh that text from the work
 * buffer and convert it. Writes render numbers as text and hand the text to the description before
 * keeping it. Comparisons convert both sides by this field's type. Each refusal raises a
 * DbDescError naming the table and the field.
 */
#include "TqlFld.h"

#include <cstring>
#include <utility>

#include "DbText.h"

namespace {

// Positions of the refused conversions; the header's templates use module "tqlfld".
const char kModule[] = "TqlFld";
const char kHeaderModule[] = "tqlfld";

// Uses only <, so values that are unordered with each other, such as NaN against anything, count
// as equal (0).
template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

TqlFld::TqlFld() = default;

TqlFld::TqlFld(DbDescription* description, std::string table, std::string field, bool local)
    : desc_(description), table_(std::move(table)), field_(std::move(field)), local_(local) {
  // Refused before any lookup, because both lookups below go through the description.
  if (!desc_) throw DbDescError(kDbErrField, KavErrPos(kModule, "TqlFld::TqlFld", __LINE__), {});
  // number_ indexes the work buffer for every later read and write of a bound field; entry_
  // supplies the type that all conversions and comparisons dispatch on.
  number_ = desc_->GetFieldNumber(table_, field_);
  entry_ = desc_->GetFldEntry(number_);
}

TqlFld::TqlFld(std::string table, std::string field, char type, short length, bool isUnsigned)
    : table_(std::move(table)), field_(std::move(field)) {
  // The type fixes the width whatever the caller passed: kFldShort with length 9 becomes 2. Only
  // text keeps the caller's length, and only when it is positive; a length of 0 or below falls
  // through to the refusal.
  switch (type) {
    case kFldDouble: length = 8; break;
    case kFldUnsigned:
    case kFldFloat:
    case kFldInt:
    case kFldLong: length = 4; break;
    case kFldShort: length = 2; break;
    case kFldText:
      if (length > 0) break;
      [[fallthrough]];
    default: {
      StringVector args;
      args << table_ << field_;
      throw DbDescError(kDbErrFieldOperation, KavErrPos(kModule, "TqlFld::TqlFld", __LINE__), args);
    }
  }
  entry_.type = type;
  entry_.length = length;
  entry_.flags = isUnsigned ? kFldFlagUnsigned : 0;
}

bool TqlFld::Update() {
  // Only a bound, non-local field has a buffer to send; a detached copy is refused here as well.
  if (local_ || !desc_) {
    StringVector args;
    args << table_ << field_;
    throw DbDescError(kDbErrNotStorable, KavErrPos(kModule, "TqlFld::Update", __LINE__), args);
  }
  return desc_->Update(table_, false);
}

// comp_ is left null, so a copy never shares or inherits the scratch comparand.
TqlFld::TqlFld(const TqlFld& other)
    : desc_(other.desc_),
      table_(other.table_),
      field_(other.field_),
      number_(other.number_),
      entry_(other.entry_),
      value_(other.value_),
      local_(other.local_) {}

TqlFld& TqlFld::operator=(const TqlFld& other) {
  if (this == &other) {
    comp_.reset();
    return *this;
  }
  // The old comparand is dropped before copying, so a stale comparand never outlives the values it
  // was filled from.
  comp_.reset();
  desc_ = other.desc_;
  table_ = other.table_;
  field_ = other.field_;
  number_ = other.number_;
  entry_ = other.entry_;
  local_ = other.local_;
  value_ = other.value_;
  return *this;
}

TqlFld::~TqlFld() = default;

// ---- reading ----

void TqlFld::_Refresh() const {
  // A local or unbound field leaves value_ as it is, so reads return whatever was last assigned.
  if (!local_ && desc_) value_ = desc_->GetFieldValue(number_);
}

void TqlFld::_RefuseGroup(const char* procedure, int line) const {
  if (entry_.type == kFldGroup || entry_.type == kFldCompound) {
    StringVector args;
    args << table_ << field_;
    throw DbDescError(kDbErrFieldOperation, KavErrPos(kModule, procedure, line), args);
  }
}

void TqlFld::_RefuseNumber(const char* procedure, int line) const {
  _RefuseGroup(procedure, line);
  if (_IsLongText()) {
    StringVector args;
    args << table_ << field_;
    throw DbDescError(kDbErrFieldOperation, KavErrPos(kModule, procedure, line), args);
  }
}

int32_t TqlFld::_ReadLong() const {
  _Refresh();
  // Only text of length 0 or 1 reaches this point, because _RefuseNumber stops longer text. Byte
  // 0xE9 reads as -23 and an empty text reads as 0.
  if (entry_.type == kFldText) return value_.empty() ? 0 : static_cast<signed char>(value_[0]);
  return DbAtol(value_.c_str());
}

double TqlFld::_ReadDouble() const {
  _Refresh();
  if (entry_.type == kFldText) return value_.empty() ? 0 : static_cast<signed char>(value_[0]);
  return DbStrtod(value_.c_str());
}

TqlFld::operator long() const {
  _RefuseNumber("TqlFld::operator long", 138);
  return _ReadLong();
}

TqlFld::operator int() const {
  _RefuseNumber("TqlFld::operator int", 151);
  return _ReadLong();
}

TqlFld::operator short() const {
  _RefuseNumber("TqlFld::operator short", 164);
  return static_cast<short>(_ReadLong());
}

TqlFld::operator float() const {
  _RefuseNumber("TqlFld::operator float", 177);
  return static_cast<float>(_ReadDouble());
}

TqlFld::operator double() const {
  _RefuseNumber("TqlFld::operator double", 190);
  return _ReadDouble();
}

TqlFld::operator char() const {
  // Only group types are refused here, so a long text gives its first character.
  _RefuseGroup("TqlFld::operator char", 202);
  _Refresh();
  return value_.empty() ? '\0' : value_[0];
}

TqlFld::operator unsigned long() const {
  // The long read passes through int32 then uint32, so a stored -1 yields 4294967295 whatever
  // width long has.
  return static_cast<uint32_t>(static_cast<int32_t>(operator long()));
}

TqlFld::operator unsigned int() const { return static_cast<unsigned int>(operator int()); }

TqlFld::operator unsigned short() const { return static_cast<unsigned short>(operator short()); }

TqlFld::operator const char*() const {
  _RefuseGroup("TqlFld::operator const char *", 232);
  _Refresh();
  return value_.c_str();
}

TqlFld::operator std::string() const {
  _RefuseGroup("TqlFld::operator string", 242);
  _Refresh();
  return value_;
}

// ---- writing ----

void TqlFld::_Store(const std::string& text) {
  // The buffer is written first: if SetFieldValue throws, value_ keeps its old text.
  if (!local_ && desc_) desc_->SetFieldValue(text, number_);
  value_ = text;
}

TqlFld& TqlFld::operator=(long value) {
  _Store(std::to_string(value));
  return *this;
}

TqlFld& TqlFld::operator=(int value) {
  _Store(std::to_string(value));
  return *this;
}

TqlFld& TqlFld::operator=(short value) {
  _Store(std::to_string(value));
  return *this;
}

TqlFld& TqlFld::operator=(float value) {
  _Store(DbDoubleText(static_cast<double>(value)));
  return *this;
}

TqlFld& TqlFld::operator=(double value) {
  _Store(DbDoubleText(value));
  return *this;
}

TqlFld& TqlFld::operator=(const char* text) {
  _Store(text ? std::string(text) : std::string());
  return *this;
}

TqlFld& TqlFld::operator=(const std::string& text) {
  _Store(text);
  return *this;
}

TqlFld& TqlFld::operator=(char value) {
  // Zero is stored as "", which operator char reads back as '\0'.
  _Store(value == '\0' ? std::string() : std::string(1, value));
  return *this;
}

TqlFld& TqlFld::operator=(const void* raw) {
  const auto* p = static_cast<const uint8_t*>(raw);
  auto refuse = [this](int line) {
    StringVector args;
    args << table_ << field_;
    return DbDescError(kDbErrFieldOperation, KavErrPos(kModule, "TqlFld::operator =", line), args);
  };
  // An unsigned field gets the unsigned number its bytes hold: the text it takes back whole
  // (a signed reading of the same bytes would be out of its range).
  double number = 0;
  // When FieldNumber decodes the bytes as a number, the number is assigned again through the
  // double or long form. It therefore takes the same text and buffer path as any other number.
  if (DbDescription::FieldNumber(entry_, p, number)) {
    if (entry_.type == kFldFloat || entry_.type == kFldDouble) return *this = number;
    return *this = static_cast<long>(number);
  }
  switch (entry_.type) {
    case kFldText:
      if (entry_.IsUnsigned()) throw refuse(334);
      // A text of length 0 or 1 takes just its first byte; a zero byte becomes "".
      if (entry_.length < 2) return *this = static_cast<char>(p[0]);
      // A text that fills its whole field has no terminator: stop at the field's end.
      return *this = std::string(
                 reinterpret_cast<const char*>(p),
                 strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(entry_.length)));
    default: throw refuse(340);
  }
}

// ---- comparing ----

int TqlFld::_Compare(const TqlFld& other, const char* procedure, int line) const {
  switch (entry_.type) {
    case kFldDouble: {
      // Both sides are read through the conversion operators, so a bound side refreshes from its
      // buffer and faces the same type refusals.
      const double a = *this;
      return Order(a, static_cast<double>(other));
    }
    case kFldFloat: {
      const float a = *this;
      return Order(a, static_cast<float>(other));
    }
    case kFldText:
      if (!_IsLongText()) {
        // Signed codes: 0xE9 (-23) sorts below 'A' (65).
        const auto a = static_cast<signed char>(static_cast<char>(*this));
        return Order(a, static_cast<signed char>(static_cast<char>(other)));
      } else {
        // Copy: the other side may be this field's own comparand reading into its own value.
        const std::string a = static_cast<const char*>(*this);
        return DbFoldCompare(a.c_str(), static_cast<const char*>(other));
      }
    case kFldShort: {
      const short a = *this;
      const short b = other;
      // With the unsigned flag, a stored -1 reads as 65535 and sorts above 1; without it, it sorts
      // below.
      if (entry_.IsUnsigned()) return Order(static_cast<uint16_t>(a), static_cast<uint16_t>(b));
      return Order(a, b);
    }
    case kFldInt:
    case kFldLong: {
      const auto a = static_cast<int32_t>(static_cast<long>(*this));
      const auto b = static_cast<int32_t>(static_cast<long>(other));
      if (entry_.IsUnsigned()) return Order(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
      return Order(a, b);
    }
    // Types that have no case here, kFldUnsigned among them, raise kDbErrFieldOperation under the
    // header's module name.
    default: {
      StringVector args;
      args << table_ << field_;
      throw DbDescError(kDbErrFieldOperation, KavErrPos(kHeaderModule, procedure, line), args);
    }
  }
}
