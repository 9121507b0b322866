// DbDescription: ordering the row list by a field and aggregating over it, through the field
// class's comparisons and conversions. Neither calls the server.
#include <map>

#include "DbDesc.h"
#include "DbDescCall.h"
#include "DbText.h"
#include "TqlFld.h"

using dbdesc::Args;
using dbdesc::Pos;

namespace {

// A detached field value as a multimap key; comparisons change the field's scratch state.
struct OrderKey {
  // Held by value and mutable so that OrderLess can compare through the const references the
  // multimap hands it.
  mutable TqlFld value;
};
struct OrderLess {
  // The order of rows is whatever TqlFld's operator< gives; the multimap needs it to be a strict
  // weak ordering.
  bool operator()(const OrderKey& a, const OrderKey& b) const { return a.value < b.value; }
};

}  // namespace

void DbDescription::OrderBy(const std::string& table, const std::string& field, bool descending) {
  static constexpr char kProc[] = "DbDescription::OrderBy";
  const std::string upper = DbUpper(table);
  // An empty field reorders by the table's last order field; operator[] adds a record-info entry
  // for the table if it has none.
  const std::string name = DbUpper(field.empty() ? recInfo_[upper].orderText : field);
  const int t = _RequireTable(table, kProc, __LINE__);
  const int number = GetFieldNumber(table, name);
  if (number == -1) throw DbDescError(kDbErrField, Pos(kProc, __LINE__), Args(table, name));

  tRbf& list = _Plain(t);
  // An empty list skips the sort, but the order field is still recorded.
  const int count = list.Count();
  if (count > 0) {
    TqlFld value(this, table, name, false);
    value.Detach();
    // Equal keys go after those already present: ascending keeps their order.
    std::multimap<OrderKey, int, OrderLess> sorted;
    for (int i = 0; i < count; ++i) {
      // GetFieldValue reads the work buffer, so row i is copied there first.
      _CopyRow(t, i);
      value = GetFieldValue(number);
      // Only the row index is kept, so each row's bytes are copied once, in sorted order.
      sorted.emplace(OrderKey{value}, i);
    }
    std::vector<uint8_t> rows;
    rows.reserve(list.rows.size());
    auto take = [&](int i) { rows.insert(rows.end(), list.Row(i), list.Row(i) + list.rowLength); };
    // Descending walks the multimap backwards, so equal keys come out in reverse: keys 2, 1, 2 at
    // rows 0, 1, 2 give rows 1, 0, 2 ascending and 2, 0, 1 descending.
    if (descending)
      for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) take(it->second);
    else
      for (const auto& [key, i] : sorted) take(i);
    list.rows.swap(rows);
  }
  // The current position keeps its number, so the work buffer is reloaded with the row now sorted
  // there; a position outside the list zeroes it.
  if (list.current >= 0 && list.current < count)
    _CopyRow(t, list.current);
  else
    _ZeroRecBuffer(t);
  // The upper-cased name is what Order returns, and what a later OrderBy with an empty field
  // reuses.
  recInfo_[upper].orderText = name;
}

std::string DbDescription::Order(const std::string& table) const {
  // find, unlike OrderBy's operator[], adds no entry: an unknown table throws kDbErrTable.
  auto info = recInfo_.find(DbUpper(table));
  if (info == recInfo_.end())
    throw DbDescError(kDbErrTable, Pos("DbDescription::Order", __LINE__), table);
  return info->second.orderText;
}

std::string DbDescription::DoAggregate(const std::string& table, const std::string& field,
                                       uint8_t operation) {
  static constexpr char kProc[] = "DbDescription::DoAggregate";
  const int t = _RequireTable(table, kProc, __LINE__);
  const tRbf& list = _Plain(t);
  const int count = list.Count();
  // Count is answered before the field lookup, so any field name, even an unknown one, counts the
  // rows.
  if (operation == kAggCount) return DbIntText(count);

  const int number = GetFieldNumber(table, field);
  if (number == -1) throw DbDescError(kDbErrField, Pos(kProc, __LINE__), Args(table, field));
  TqlFld best(this, table, field, true);
  TqlFld row(this, table, field, true);
  FIELD_ENTRY_S entry;
  int fieldTable;
  const int offset = _FieldOffset(number, &entry, &fieldTable, kProc);
  // Points straight into the list's row bytes at the field's offset; the work buffer is not
  // touched.
  auto at = [&](int i) -> const void* { return list.Row(i) + offset; };

  switch (operation) {
    case kAggSum:
    case kAggAvg: {
      double sum = 0;
      for (int i = 0; i < count; ++i) {
        row = at(i);
        sum += static_cast<double>(row);
      }
      // An empty list gives "0" for both sum and average, so there is no division by zero.
      if (count == 0) return "0";
      // Values 2, 3 and 7 give a sum of 12 and an average of 4.
      return DbGeneralText(operation == kAggSum ? sum : sum / count);
    }
    case kAggMax:
    case kAggMin:
      if (count == 0) {
        // With no rows the answer is a zero converted to text through the field's own type.
        best = 0L;
        return static_cast<std::string>(best);
      }
      best = at(0);
      for (int i = 1; i < count; ++i) {
        row = at(i);
        // Only a strictly better value replaces best, so among equal values the first row's is
        // kept.
        if (operation == kAggMax ? best < row : best > row) best = row;
      }
      return static_cast<std::string>(best);
    default: throw DbDescError(kDbErrNoSummable, Pos(kProc, __LINE__), table);
  }
}
