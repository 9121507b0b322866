/*
 * Holds one table row as a zero-filled byte string of the table's rowLength and moves values
 * between text and the bytes at each field's offset. Set turns text into the field's stored form
 * (one byte, zero-ended text, or little-endian integers and floating-point numbers) and refuses
 * values the field cannot hold. Get and GetAt turn the bytes back into decimal or C text. Assign
 * and Clear always restore the full row length, so every field offset from the schema stays inside
 * the row.
 */
#include "RecordImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbText.h"
#include "KavUtils.h"
#include "LittleEndian.h"

namespace kav {

using kavdb::GetF32;
using kavdb::GetF64;
using kavdb::GetU16;
using kavdb::GetU32;
using kavdb::PutF32;
using kavdb::PutF64;
using kavdb::PutU16;
using kavdb::PutU32;

namespace {

// Gives -1 for any character that is not a hexadecimal digit, so one check covers both digits of a
// one-byte value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Where a field's bytes lie inside a row.
unsigned char* At(std::string& row, const SchemaField& f) {
  // The schema places every field inside rowLength, and row_ always has exactly that length.
  return reinterpret_cast<unsigned char*>(row.data()) + f.offset;
}
const unsigned char* At(const std::string& row, const SchemaField& f) {
  return reinterpret_cast<const unsigned char*>(row.data()) + f.offset;
}

// Sixteen significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20". A float is widened first, so
// 0.1f gives "0.1000000014901161".
std::string DoubleText(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.16g", d);
  return buf;
}

}  // namespace

RecordImage::RecordImage(const SchemaTable& table)
    : table_(&table), row_(static_cast<size_t>(table.rowLength), '\0') {}

const SchemaField& RecordImage::Field(std::string_view name) const {
  int i = table_->FindField(name);
  if (i < 0) throw RecordError("table " + table_->name + " has no field " + std::string(name));
  return table_->fields[i];
}

void RecordImage::Set(std::string_view name, std::string_view text) {
  const SchemaField& f = Field(name);
  auto refuse = [&](const std::string& why) {
    throw RecordError("table " + table_->name + ", field " + f.name + ": " + why);
  };
  // A number the field cannot hold would be stored as another number.
  if (!DbNumberFits(f.type, f.isUnsigned, std::string(text).c_str()))
    refuse("the value " + std::string(text) + " is out of the field's range");
  switch (f.type) {
    case kTypeText:
      if (f.length == 1) {
        uint8_t byte = 0;
        // A one-byte field takes "" (zero), one character as its byte, or two hex digits with or
        // without "0x": "0x41" and "41" both give 0x41. "4G", "0y41" or three characters are
        // refused.
        if (text.size() == 1) {
          byte = static_cast<uint8_t>(text[0]);
        } else if (!text.empty()) {
          std::string_view hex = text;
          if (hex.size() == 4) {
            if (hex[0] != '0' || (hex[1] != 'x' && hex[1] != 'X')) refuse("not a one-byte value");
            hex = hex.substr(2);
          }
          if (hex.size() != 2 || HexDigit(hex[0]) < 0 || HexDigit(hex[1]) < 0)
            refuse("not a one-byte value");
          byte = static_cast<uint8_t>(HexDigit(hex[0]) * 16 + HexDigit(hex[1]));
        }
        row_[f.offset] = static_cast<char>(byte);
      } else {
        // A field of length 10 takes at most 9 bytes and then the terminating zero. Bytes after
        // the zero keep whatever they held before.
        if (static_cast<int32_t>(text.size()) > f.length - 1)
          refuse("text of " + std::to_string(text.size()) + " bytes, room for " +
                 std::to_string(f.length - 1));
        std::memcpy(&row_[f.offset], text.data(), text.size());
        row_[f.offset + text.size()] = '\0';
      }
      return;
    // The range has already passed DbNumberFits, so narrowing to 16 or 32 bits keeps the value,
    // and a negative value is stored in two's complement.
    case kTypeShort: PutU16(At(row_, f), static_cast<uint16_t>(Atol32(text))); return;
    case kTypeInt:
    case kTypeLong:
    case kTypeUlong: PutU32(At(row_, f), static_cast<uint32_t>(Atol32(text))); return;
    case kTypeFloat:
    case kTypeDouble: {
      std::string s(text);
      // No end pointer is used: trailing text is ignored, and text with no digits stores 0.
      double d = std::strtod(s.c_str(), nullptr);
      if (f.type == kTypeFloat) {
        PutF32(At(row_, f), static_cast<float>(d));
      } else {
        PutF64(At(row_, f), d);
      }
      return;
    }
    // Group and compound-key fields have no bytes of their own to write.
    default: refuse("holds no value of its own");
  }
}

std::string RecordImage::Get(std::string_view name) const {
  int i = table_->FindField(name);
  if (i < 0) throw RecordError("table " + table_->name + " has no field " + std::string(name));
  return GetAt(static_cast<size_t>(i));
}

std::string RecordImage::GetAt(size_t index) const {
  if (index >= table_->fields.size())
    throw RecordError("table " + table_->name + " has no field number " + std::to_string(index));
  const SchemaField& f = table_->fields[index];
  switch (f.type) {
    case kTypeText: {
      if (f.length == 1) {
        char c = row_[f.offset];
        // A zero byte reads as "" in a signed one-byte field, but as a one-character string
        // holding the zero byte when the field is unsigned.
        return (c != 0 || f.isUnsigned) ? std::string(1, c) : std::string();
      }
      const char* p = &row_[f.offset];
      // strnlen stops at the field's length, so text that fills the field with no zero never reads
      // into the next field.
      return std::string(p, strnlen(p, static_cast<size_t>(f.length)));
    }
    case kTypeShort: {
      uint16_t u = GetU16(At(row_, f));
      return f.isUnsigned ? std::to_string(u) : std::to_string(static_cast<int16_t>(u));
    }
    case kTypeInt:
    case kTypeLong:
    case kTypeUlong: {
      uint32_t u = GetU32(At(row_, f));
      // Int is always read as signed, ulong always as unsigned, and long follows its unsigned
      // flag. The bytes FF FF FF FF read as "-1" in a long and as "4294967295" in a ulong.
      bool asUnsigned = f.type == kTypeUlong || (f.type == kTypeLong && f.isUnsigned);
      return asUnsigned ? std::to_string(u) : std::to_string(static_cast<int32_t>(u));
    }
    case kTypeFloat: return DoubleText(GetF32(At(row_, f)));
    case kTypeDouble: return DoubleText(GetF64(At(row_, f)));
    default: return std::string();
  }
}

void RecordImage::Assign(std::string_view bytes) {
  // The row is first reset to zeros at full length; then at most rowLength bytes are copied over
  // it.
  row_.assign(static_cast<size_t>(table_->rowLength), '\0');
  std::memcpy(row_.data(), bytes.data(), std::min(bytes.size(), row_.size()));
}

void RecordImage::Clear() { row_.assign(static_cast<size_t>(table_->rowLength), '\0'); }

}  // namespace kav
