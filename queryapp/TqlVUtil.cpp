/*
 * Fills combo and list boxes from a table through one shared loop, FillFrom, which differs only in
 * how an item is added. The row's id is stored as the item's data, and ComboId and ListId read it
 * back. Dates convert as yyyymmdd numbers, with 0 for the null date. NextId finds or creates a
 * counter row, returns its value and stores the value plus one.
 */
#include "TqlVUtil.h"

#include <QComboBox>
#include <QListWidget>

#include "Cp1250.h"
#include "KavUtils.h"
#include "QtText.h"
#include "TqlTable.h"

namespace {

// An item without data counts as no id, the same -1 as no selection.
int ItemId(const QVariant& data) { return data.isValid() ? data.toInt() : -1; }

// Calls add(text, id) for each row fetched from the table, selecting every row first when asked.
template <class Add>
void FillFrom(TqlTable& table, const std::string& idField, const std::string& nameField,
              bool reselect, Add add) {
  // Selecting from before the first row makes the fetches below start from the table's first row.
  if (reselect) table.Select("", DbDescription::kStepBeforeFirst);
  while (table.Fetch()) {
    // The id field is read as text and turned into a number by TextToLong, so a field with no
    // leading digit gives 0.
    const int32_t id = TqlVUtil::TextToLong(static_cast<std::string>(table[idField]));
    const std::string name = table[nameField];
    add(Cp1250ToQString(name), id);
  }
}

}  // namespace

void TqlVUtil::FillCombo(QComboBox* combo, TqlTable& table, const std::string& idField,
                         const std::string& nameField, bool reselect) const {
  combo->clear();
  FillFrom(table, idField, nameField, reselect,
           [combo](const QString& text, int32_t id) { combo->addItem(text, id); });
}

void TqlVUtil::FillList(QListWidget* list, TqlTable& table, const std::string& idField,
                        const std::string& nameField, bool reselect) const {
  list->clear();
  FillFrom(table, idField, nameField, reselect, [list](const QString& text, int32_t id) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, id);
  });
}

int TqlVUtil::ComboId(const QComboBox* combo) const {
  if (combo->currentIndex() < 0) return -1;
  return ItemId(combo->currentData());
}

int TqlVUtil::ListId(const QListWidget* list) const {
  const QListWidgetItem* item = list->currentRow() < 0 ? nullptr : list->currentItem();
  if (!item) return -1;
  return ItemId(item->data(Qt::UserRole));
}

QDate TqlVUtil::IntToDate(int32_t date) {
  if (date == 0) return QDate();
  // The number is split as year = date / 10000, month = (date / 100) % 100 and day = date % 100.
  const QDate result(date / 10000, (date / 100) % 100, date % 100);
  // Negative numbers are refused even when the split happens to give a valid date.
  if (!result.isValid() || date < 0) {
    throw KavConvertError(kav::Utf8ToCp1250("A(z) ") + std::to_string(date) +
                          kav::Utf8ToCp1250(" nem érvényes dátum (ééééhhnn)!"));
  }
  return result;
}

int32_t TqlVUtil::DateToInt(const QDate& date) {
  if (!date.isValid()) return 0;
  return date.year() * 10000 + date.month() * 100 + date.day();
}

int32_t TqlVUtil::TextToLong(const std::string& text) {
  return Atol32(text, Atol32Skip::kBlankAndTab);
}

int32_t TqlVUtil::NextId(TqlTable& counters, const std::string& name) const {
  const std::string key = UpperCase(name);
  // The key is set in the record before Find, which searches for it on the table's current index.
  counters["table_name"] = key;
  if (!counters.Find(DbDescription::kStepBeforeFirst)) {
    counters["table_name"] = key;
    // A missing counter gets a new row starting at 1, so the first id handed out is 1.
    counters["nextid"] = 1L;
    counters.Append();
  }
  const int32_t next = static_cast<int32_t>(static_cast<long>(counters["nextid"]));
  // 32-bit arithmetic, as the field holds it.
  counters["nextid"] = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(next) + 1u));
  counters.Update(false);
  return next;
}
