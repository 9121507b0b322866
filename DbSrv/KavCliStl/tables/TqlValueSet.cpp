/*
 * Collects the key values in the detail table's work buffer against master ids. Init picks one of
 * four containers, by whether the key is the table's primary index and whether it is compound, and
 * makes only that one. Operations of the other kinds then return false or -1, or leave *out
 * unchanged. The two maps order values by writing both texts into detached copies of the key
 * fields and comparing those fields. The pair lists are searched from cursor_, which Init and
 * Rewind set back to 0.
 */
#include "TqlValueSet.h"

#include <algorithm>

#include "TqlTable.h"

TqlValueSet::~TqlValueSet() = default;

bool TqlValueSet::SingleLess::operator()(const std::string& a, const std::string& b) const {
  fields->first = a;
  fields->second = b;
  return fields->first < fields->second;
}

bool TqlValueSet::CompoundLess::operator()(const std::vector<std::string>& a,
                                           const std::vector<std::string>& b) const {
  auto& [left, right] = *fields;
  // Compares over the shortest of the three lengths and treats the rest as equal: {"1","A"} and
  // {"1","A","x"} are neither less, so they share one entry.
  const size_t n = std::min({a.size(), b.size(), left.size()});
  for (size_t i = 0; i < n; ++i) {
    left[i] = a[i];
    right[i] = b[i];
    if (left[i] < right[i]) return true;
    if (right[i] < left[i]) return false;
  }
  return false;
}

TqlFld TqlValueSet::_LocalCopy(const std::string& field) {
  TqlFld copy = (*table_)[field];
  copy.Detach();
  return copy;
}

bool TqlValueSet::Init(const std::string& keyField, int count) {
  keyField_ = keyField;
  // Compared as given against the engine's name; no alias is resolved here.
  primary_ = table_->GetPrimaryIndex() == keyField;
  compound_ = table_->IsCompoundKey(keyField);
  keyNames_.clear();
  if (compound_) table_->FieldsInKey(keyField, keyNames_);
  // A negative or zero count reserves nothing.
  const size_t room = count > 0 ? static_cast<size_t>(count) : 0;
  if (primary_ && compound_) {
    auto fields = std::make_shared<std::pair<std::vector<TqlFld>, std::vector<TqlFld>>>();
    for (const std::string& name : keyNames_) {
      fields->first.push_back(_LocalCopy(name));
      fields->second.push_back(_LocalCopy(name));
    }
    compoundMap_ = std::make_unique<CompoundMap>(CompoundLess{fields});
  } else if (primary_) {
    auto fields =
        std::make_shared<std::pair<TqlFld, TqlFld>>(_LocalCopy(keyField), _LocalCopy(keyField));
    single_ = std::make_unique<SingleMap>(SingleLess{fields});
  } else if (compound_) {
    compoundPairs_ = std::make_unique<std::vector<std::pair<int, std::vector<std::string>>>>();
    compoundPairs_->reserve(room);
  } else {
    singlePairs_ = std::make_unique<std::vector<std::pair<int, std::string>>>();
    singlePairs_->reserve(room);
  }
  cursor_ = 0;
  return primary_;
}

std::string TqlValueSet::_KeyText() { return static_cast<std::string>((*table_)[keyField_]); }

std::vector<std::string> TqlValueSet::_KeyTexts() {
  std::vector<std::string> values;
  table_->GetFieldValues(keyNames_, values);
  return values;
}

bool TqlValueSet::AddValue(int masterId) {
  if (!single_) return false;
  // For the same value with masters 3 then 7, the first call returns true and the second false,
  // and the list holds {3, 7}.
  auto [it, added] = single_->try_emplace(_KeyText());
  if (added) it->second = std::make_unique<IdList>();
  it->second->push_back(masterId);
  return added;
}

bool TqlValueSet::AddKeyValues(int masterId) {
  if (!compoundMap_) return false;
  auto [it, added] = compoundMap_->try_emplace(_KeyTexts());
  if (added) it->second = std::make_unique<IdList>();
  it->second->push_back(masterId);
  return added;
}

void TqlValueSet::MastersOfValue(const IdList** out) {
  if (!single_) return;
  auto it = single_->find(_KeyText());
  if (it != single_->end()) *out = it->second.get();
}

void TqlValueSet::MastersOfKeyValues(const IdList** out) {
  if (!compoundMap_) return;
  auto it = compoundMap_->find(_KeyTexts());
  if (it != compoundMap_->end()) *out = it->second.get();
}

bool TqlValueSet::AppendValue(int masterId) {
  if (!singlePairs_) return false;
  singlePairs_->emplace_back(masterId, _KeyText());
  return true;
}

bool TqlValueSet::AppendKeyValues(int masterId) {
  if (!compoundPairs_) return false;
  compoundPairs_->emplace_back(masterId, _KeyTexts());
  return true;
}

int TqlValueSet::NextMasterOfValue() {
  if (!singlePairs_) return -1;
  const std::string value = _KeyText();
  // The match is not stepped over: a second call with the same buffer value returns the same
  // master id.
  for (; cursor_ < singlePairs_->size(); ++cursor_)
    if ((*singlePairs_)[cursor_].second == value) return (*singlePairs_)[cursor_].first;
  return -1;
}

int TqlValueSet::NextMasterOfKeyValues() {
  if (!compoundPairs_) return -1;
  const std::vector<std::string> values = _KeyTexts();
  for (; cursor_ < compoundPairs_->size(); ++cursor_)
    if ((*compoundPairs_)[cursor_].second == values) return (*compoundPairs_)[cursor_].first;
  return -1;
}
