#include "TqlVUtil.h"

#include <QComboBox>
#include <QListWidget>

#include "Cp1250.h"

namespace {

int ItemId(const QVariant& data) { return data.isValid() ? data.toInt() : -1; }

}  // namespace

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
  const QDate result(date / 10000, (date / 100) % 100, date % 100);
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
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;  // unsigned, so overflow wraps as the 32-bit original did
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}
