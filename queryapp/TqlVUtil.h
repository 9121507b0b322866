// Between database tables and Qt controls: fills combo and list boxes from a table (text from one
// field, the row's id as the item's data), gives back the selected id, converts between the
// database's yyyymmdd date numbers and dates, and hands out next ids from a counter table.
// Stateless; each query panel holds one. GUI thread (the combo and list operations); the date
// conversions are pure.
#pragma once
#include <QDate>
#include <cstdint>
#include <stdexcept>
#include <string>

class QComboBox;
class QListWidget;
class TqlTable;

// A number that is no calendar date. Not of the system's exception family: the handlers show it
// in the plain error box. The message is code page 1250.
class KavConvertError : public std::runtime_error {
 public:
  explicit KavConvertError(const std::string& message) : std::runtime_error(message) {}
};

class TqlVUtil {
 public:
  virtual ~TqlVUtil() = default;

  // Clears the box, then adds one item per row fetched from the table: the text of `nameField`,
  // and as data the text of `idField` read by TextToLong. With `reselect` every row is selected
  // first; otherwise the table's selection goes on from where it stands. Library errors
  // (table or field missing, client errors) pass through as KavExceptBase.
  void FillCombo(QComboBox* combo, TqlTable& table, const std::string& idField,
                 const std::string& nameField, bool reselect) const;
  // The same for a list box.
  void FillList(QListWidget* list, TqlTable& table, const std::string& idField,
                const std::string& nameField, bool reselect) const;

  // The data of the selected item; -1 when no item is selected.
  int ComboId(const QComboBox* combo) const;
  int ListId(const QListWidget* list) const;

  // yyyymmdd to a date; 0 gives the null date. A number that names no calendar day (month or
  // day 0 or out of range) raises KavConvertError naming the number.
  static QDate IntToDate(int32_t date);
  // A date to yyyymmdd; the null date gives 0.
  static int32_t DateToInt(const QDate& date);

  // Hands out the next id of the named counter (name upper-cased) in a table with the fields
  // `table_name` and `nextid`, whose current index must be `table_name`: a new counter starts
  // at 1. No transaction of its own; the caller runs it inside one.
  int32_t NextId(TqlTable& counters, const std::string& name) const;

  // The decimal number at the head of a text, as a 32-bit value (Atol32): only leading blanks
  // and tabs skipped, an optional sign, digits up to the first other character (wrapping as 32
  // bits do); 0 when there is no digit. "00000000000000000000012" gives 12.
  static int32_t TextToLong(const std::string& text);
};
