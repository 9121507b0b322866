// TqlValueSet: the key values of a master's records, collected on the detail table so that the
// detail can be filled by one search over all of them and each found record handed back to the
// master records that asked for it. Keys that are the detail's primary index go into a map from
// value to master ids; other keys into a list of (master id, value) pairs matched in the order
// they were appended. Values are read from the detail's record work buffer through its fields.
//
// The map orders values by the key field's type through field comparisons, and those fold case
// for texts, while the engine's keys do not: two master values that differ only in case share
// one map entry and one search value. Callers that need the engine's matching use exact texts.
// The set refers to its table (which must outlive it) and owns its maps, lists and fields.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TqlFld.h"

class TqlTable;

class TqlValueSet {
 public:
  using IdList = std::vector<int>;

  explicit TqlValueSet(TqlTable* table) : table_(table) {}
  TqlValueSet(const TqlValueSet&) = delete;
  TqlValueSet& operator=(const TqlValueSet&) = delete;
  ~TqlValueSet();

  // Takes the key and makes the containers of its kind, with room for count pairs; returns
  // whether the key is the table's primary index (then the map operations apply, else the pair
  // operations). The table's errors for an unknown key pass through.
  bool Init(const std::string& keyField, int count);
  // The pair cursor back to the first pair.
  void Rewind() { cursor_ = 0; }

  // Primary key: files the master id under the work buffer's key value; true when the value was
  // new. Single field and compound key.
  bool AddValue(int masterId);
  bool AddKeyValues(int masterId);
  // Primary key: *out := the master ids of the work buffer's key value; unchanged when unknown.
  void MastersOfValue(const IdList** out);
  void MastersOfKeyValues(const IdList** out);
  // Other keys: appends (master id, the work buffer's key value or values); true.
  bool AppendValue(int masterId);
  bool AppendKeyValues(int masterId);
  // Other keys: from the cursor on, the first pair whose value equals the work buffer's; the
  // cursor stays on it. Its master id, -1 when none.
  int NextMasterOfValue();
  int NextMasterOfKeyValues();

  bool IsPrimary() const { return primary_; }
  bool IsCompound() const { return compound_; }
  const std::vector<std::string>& KeyFieldNames() const { return keyNames_; }

 private:
  // Orders value texts by the key field's type.
  struct SingleLess {
    std::shared_ptr<std::pair<TqlFld, TqlFld>> fields;
    bool operator()(const std::string& a, const std::string& b) const;
  };
  struct CompoundLess {
    std::shared_ptr<std::pair<std::vector<TqlFld>, std::vector<TqlFld>>> fields;
    bool operator()(const std::vector<std::string>& a, const std::vector<std::string>& b) const;
  };
  using SingleMap = std::map<std::string, std::unique_ptr<IdList>, SingleLess>;
  using CompoundMap = std::map<std::vector<std::string>, std::unique_ptr<IdList>, CompoundLess>;

  std::string _KeyText();
  std::vector<std::string> _KeyTexts();
  // A copy of the table's field that keeps its value to itself.
  TqlFld _LocalCopy(const std::string& field);

  TqlTable* table_;
  std::unique_ptr<SingleMap> single_;
  std::unique_ptr<CompoundMap> compoundMap_;
  std::unique_ptr<std::vector<std::pair<int, std::string>>> singlePairs_;
  std::unique_ptr<std::vector<std::pair<int, std::vector<std::string>>>> compoundPairs_;
  size_t cursor_ = 0;
  std::vector<std::string> keyNames_;
  std::string keyField_;
  bool primary_ = false;
  bool compound_ = false;
};
