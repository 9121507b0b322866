/*
 * Binds a blob field to a description and two names, and checks that binding before every access.
 * Writes and reads go through DbDescription's lob calls.
 */
#include "TqlBlobFld.h"

#include <memory>

TqlBlobFld::TqlBlobFld() = default;

TqlBlobFld::TqlBlobFld(DbDescription* description, std::string table, std::string field) {
  Init(description, std::move(table), std::move(field));
}

void TqlBlobFld::Init(DbDescription* description, std::string table, std::string field) {
  pDsc = description;
  table_ = std::move(table);
  field_ = std::move(field);
}

DbDescription* TqlBlobFld::Validate() const {
  if (!pDsc)
    throw DbDescError(kDbErrNotInitialised, KavErrPos("TqlBlobFld", "TqlBlobFld::Validate", 135),
                      StringVector("TqlBlobFld::pDsc"));
  return pDsc;
}

void TqlBlobFld::Write(const std::string& text) {
  DbDescription* d = Validate();
  // The empty text drops the blob rather than storing a zero-length one. Otherwise the size passed
  // is one more than the text, so the zero byte that c_str supplies is stored too: "ab" is sent as
  // 3 bytes.
  if (text.empty())
    d->DropLob(table_, field_);
  else
    d->WriteLob(table_, field_, text.c_str(), static_cast<int>(text.size()) + 1, true);
}

bool TqlBlobFld::Read(std::string& out) {
  DbDescription* d = Validate();
  void* data = nullptr;
  int length = 0;
  if (!d->ReadLob(table_, field_, &data, &length)) return false;
  // owned releases the block ReadLob handed back with delete[] after out holds the copy, even when
  // assign throws. All length bytes are copied, so embedded and closing zero bytes stay in out.
  std::unique_ptr<uint8_t[]> owned(static_cast<uint8_t*>(data));
  out.assign(reinterpret_cast<const char*>(owned.get()), static_cast<size_t>(length));
  return true;
}
