#include "RecordImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbText.h"
#include "KavUtils.h"

namespace kav {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void PutLE(std::string& row, int32_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) row[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t GetLE(const std::string& row, int32_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i)
    v |= static_cast<uint64_t>(static_cast<uint8_t>(row[at + i])) << (8 * i);
  return v;
}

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
        if (static_cast<int32_t>(text.size()) > f.length - 1)
          refuse("text of " + std::to_string(text.size()) + " bytes, room for " +
                 std::to_string(f.length - 1));
        std::memcpy(&row_[f.offset], text.data(), text.size());
        row_[f.offset + text.size()] = '\0';
      }
      return;
    case kTypeShort: PutLE(row_, f.offset, static_cast<uint16_t>(Atol32(text)), 2); return;
    case kTypeInt:
    case kTypeLong:
    case kTypeUlong: PutLE(row_, f.offset, static_cast<uint32_t>(Atol32(text)), 4); return;
    case kTypeFloat:
    case kTypeDouble: {
      std::string s(text);
      double d = std::strtod(s.c_str(), nullptr);
      if (f.type == kTypeFloat) {
        float fl = static_cast<float>(d);
        uint32_t bits;
        std::memcpy(&bits, &fl, 4);
        PutLE(row_, f.offset, bits, 4);
      } else {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        PutLE(row_, f.offset, bits, 8);
      }
      return;
    }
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
        return (c != 0 || f.isUnsigned) ? std::string(1, c) : std::string();
      }
      const char* p = &row_[f.offset];
      return std::string(p, strnlen(p, static_cast<size_t>(f.length)));
    }
    case kTypeShort: {
      uint16_t u = static_cast<uint16_t>(GetLE(row_, f.offset, 2));
      return f.isUnsigned ? std::to_string(u) : std::to_string(static_cast<int16_t>(u));
    }
    case kTypeInt:
    case kTypeLong:
    case kTypeUlong: {
      uint32_t u = static_cast<uint32_t>(GetLE(row_, f.offset, 4));
      bool asUnsigned = f.type == kTypeUlong || (f.type == kTypeLong && f.isUnsigned);
      return asUnsigned ? std::to_string(u) : std::to_string(static_cast<int32_t>(u));
    }
    case kTypeFloat: {
      uint32_t bits = static_cast<uint32_t>(GetLE(row_, f.offset, 4));
      float fl;
      std::memcpy(&fl, &bits, 4);
      return DoubleText(fl);
    }
    case kTypeDouble: {
      uint64_t bits = GetLE(row_, f.offset, 8);
      double d;
      std::memcpy(&d, &bits, 8);
      return DoubleText(d);
    }
    default: return std::string();
  }
}

void RecordImage::Assign(std::string_view bytes) {
  row_.assign(static_cast<size_t>(table_->rowLength), '\0');
  std::memcpy(row_.data(), bytes.data(), std::min(bytes.size(), row_.size()));
}

void RecordImage::Clear() { row_.assign(static_cast<size_t>(table_->rowLength), '\0'); }

}  // namespace kav
