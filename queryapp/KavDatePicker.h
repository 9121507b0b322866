// The date picker of the query panels: a date edit in the one short form ("yyyy.MM.dd.") with a
// drop-down calendar. Besides Qt's editing section by section, a date can be typed whole over a
// fully selected field: the text stays as typed and, when the typing ends (Enter, leaving the
// field, or a text of full length), it becomes that date, or, when it names no day, it is refused
// with a message and the previous date is kept. A typed date is never silently changed.
// GUI thread only.
#pragma once
#include <QDate>
#include <QDateEdit>
#include <QString>

class KavDatePicker : public QDateEdit {
  Q_OBJECT

 public:
  explicit KavDatePicker(QWidget* parent = nullptr);

  // The day a typed text names: "yyyy.MM.dd." with or without the final dot, the month and the
  // day with one or two digits. The null date for any other text or a day that does not exist.
  static QDate ParseTyped(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Ends the typing: the typed date is taken, or refused with a message.
  void Commit();
  // Shows the typed text (typing) or the picker's date (otherwise) in the edit.
  void ShowText(const QString& text);

  bool typing_ = false;
  QString typed_;
};
