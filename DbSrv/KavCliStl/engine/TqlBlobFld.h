// TqlBlobFld: the blob of one field of a table's current record, read and written as one string.
// The record's field holds the blob's id; the record engine reads and writes it in the table's
// work buffer, so a new id reaches the database when the caller then appends or updates the
// record. Refers to a DbDescription that it does not own and that must outlive it. One thread.
#pragma once
#include <string>

#include "DbDesc.h"

class TqlBlobFld {
 public:
  // Not bound: every read and write raises 2011.
  TqlBlobFld();
  TqlBlobFld(DbDescription* description, std::string table, std::string field);
  TqlBlobFld(const TqlBlobFld&) = default;
  // Copies the description pointer and both names.
  TqlBlobFld& operator=(const TqlBlobFld&) = default;
  ~TqlBlobFld() = default;

  // Stores the three; nothing is checked.
  void Init(DbDescription* description, std::string table, std::string field);
  // The description; 2011 ("TqlBlobFld::pDsc") when there is none.
  DbDescription* Validate() const;
  // A non-empty text is stored as its characters and a closing zero byte, replacing the field's
  // blob; the empty text drops it (the field then holds -1). Engine errors pass through.
  void Write(const std::string& text);
  // The blob's bytes, the closing zero byte included, into out; false (out unchanged) when the
  // field holds no blob or the server has none.
  bool Read(std::string& out);

  DbDescription* pDsc = nullptr;

 private:
  std::string table_;
  std::string field_;
};
