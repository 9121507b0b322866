// TqlFld: one field of a table's record as a value that converts to and from numbers and text.
// A bound field reads and writes its table's record work buffer in a DbDescription (which must
// outlive it); a local field keeps its value in the object. Text is the interchange form: every
// number passes through its decimal or %g text. Numbers are 32-bit: "long" reads wrap as a 32-bit
// value does. Refused conversions raise DbDescError 2006 (table, field) and change nothing.
// One thread; a field owns only its scratch comparand.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "DbDesc.h"
#include "DbStruct.h"

class TqlFld {
 public:
  // A local field: no description, no names, number -1, zeroed entry (type 0, read as a number).
  TqlFld();
  // A field of the dictionary; 2003 when the table has no such field. local: keep the value here.
  TqlFld(DbDescription* description, std::string table, std::string field, bool local);
  // A local field of the given type without a description: number -1, empty value, a zeroed
  // entry holding only the type, the length (the type's width; c: the length given, which must
  // not be 0) and the unsigned flag. 2006 (table, field) for a length-0 text or another type.
  TqlFld(std::string table, std::string field, char type, short length, bool isUnsigned);
  // Every member but the scratch comparand; a copy of a bound field is bound to the same field.
  TqlFld(const TqlFld& other);
  TqlFld& operator=(const TqlFld& other);
  ~TqlFld();

  // Reads: a bound field first takes its text from the work buffer. Text fields longer than one
  // character refuse the number forms; group and compound key fields refuse everything.
  // A one-character field gives its character's signed code as a number.
  operator long() const;
  operator int() const;
  operator short() const;
  operator float() const;
  operator double() const;
  operator char() const;  // the first character, 0 for an empty text
  // The signed conversion of the same width, its bits read unsigned.
  operator unsigned long() const;
  operator unsigned int() const;
  operator unsigned short() const;
  // The value's own text, valid until the field is next read, assigned or destroyed.
  operator const char*() const;
  operator std::string() const;

  // Writes: a bound field converts the text into the work buffer first (its errors pass through
  // and leave the value as it was: 2004 for a number the field cannot hold, so a wider number
  // never lands wrapped); then the value becomes the text.
  TqlFld& operator=(long value);
  TqlFld& operator=(int value);
  TqlFld& operator=(short value);
  TqlFld& operator=(float value);   // %g, 16 significant digits
  TqlFld& operator=(double value);  // %g, 16 significant digits
  TqlFld& operator=(const char* text);
  TqlFld& operator=(const std::string& text);
  TqlFld& operator=(char value);  // one character; 0 gives ""
  // A value of the field's own type as it lies in a record image (little-endian). 2006 for an
  // unsigned text field and for types without a value.
  TqlFld& operator=(const void* raw);

  // From now on the field keeps its value and no longer touches a buffer.
  void Detach() { local_ = true; }
  const char* GetFldName() const { return field_.c_str(); }
  const char* GetTableName() const { return table_.c_str(); }
  bool IsLocal() const { return local_; }
  FIELD_ENTRY_S GetFieldEntry() const { return entry_; }
  // Writes the table's work buffer to the server as its current record (DbDescription::Update,
  // not strict) and returns that result. 2010 (table, field) for a local field.
  bool Update();

  // Comparisons by this field's type: F, f, c (one character: signed codes; longer: text without
  // regard to case), s, i, l (unsigned with the unsigned flag). Any other type raises 2006.
  // A non-field operand is put into a local copy of this field first.
  template <class T>
  bool operator==(const T& value) const {
    return _CompareWith(value, "TqlFld::operator == <T>", 81) == 0;
  }
  template <class T>
  bool operator>(const T& value) const {
    return _CompareWith(value, "TqlFld::operator > <T>", 161) > 0;
  }
  bool operator<(const TqlFld& value) const {
    return _CompareWith(value, "TqlFld::operator < <T>", 121) < 0;
  }

 private:
  template <class T>
  int _CompareWith(const T& value, const char* procedure, int line) const {
    if (!comp_) comp_ = std::make_unique<TqlFld>();
    if constexpr (std::is_base_of_v<TqlFld, T>) {
      *comp_ = value;
    } else {
      *comp_ = *this;
      comp_->local_ = true;
      *comp_ = value;
    }
    return _Compare(*comp_, procedure, line);
  }
  // This field against other by this field's type: below, equal to or above 0.
  int _Compare(const TqlFld& other, const char* procedure, int line) const;
  // The text of the work buffer into the value, for a bound field.
  void _Refresh() const;
  // The text into the work buffer (bound field), then into the value.
  void _Store(const std::string& text);
  // Throws 2006 (table, field) when the field's type is one of the refused ones.
  void _RefuseGroup(const char* procedure, int line) const;
  void _RefuseNumber(const char* procedure, int line) const;
  // Number reads after the type test.
  int32_t _ReadLong() const;
  double _ReadDouble() const;

  bool _IsLongText() const { return entry_.type == kFldText && entry_.length > 1; }

  // Reading refreshes a bound field's value from the work buffer, and a comparison fills the
  // scratch comparand: neither changes what the field holds, so both are mutable.
  mutable std::unique_ptr<TqlFld> comp_;  // scratch comparand; never copied
  DbDescription* desc_ = nullptr;
  std::string table_;
  std::string field_;
  int number_ = -1;
  FIELD_ENTRY_S entry_{};
  mutable std::string value_;
  bool local_ = true;
};
