#include "KavDatePicker.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalBlocker>

#include "TerravApp.h"

namespace {

constexpr char kFormat[] = "yyyy.MM.dd.";
constexpr int kFullLength = 11;  // "yyyy.MM.dd."

bool IsDateChar(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  return text.size() == 1 && (text[0].isDigit() || text[0] == QLatin1Char('.'));
}

}  // namespace

KavDatePicker::KavDatePicker(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(QString::fromLatin1(kFormat));
}

QDate KavDatePicker::ParseTyped(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})\\.?$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return QDate();
  return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

void KavDatePicker::keyPressEvent(QKeyEvent* event) {
  const bool dateChar = IsDateChar(event);
  if (!typing_ && dateChar && !lineEdit()->text().isEmpty() &&
      lineEdit()->selectedText() == lineEdit()->text()) {
    typing_ = true;  // the whole field is being typed over
    typed_.clear();
  }
  if (typing_) {
    if (dateChar) {
      if (typed_.size() < kFullLength) typed_ += event->text();
      ShowText(typed_);
      if (typed_.size() == kFullLength) Commit();
      event->accept();
      return;
    }
    switch (event->key()) {
      case Qt::Key_Backspace:
        typed_.chop(1);
        ShowText(typed_);
        event->accept();
        return;
      case Qt::Key_Escape:
        typing_ = false;
        ShowText(textFromDateTime(dateTime()));
        event->accept();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Commit();
        event->accept();
        return;
      default:
        Commit();  // any other key ends the typing and does its usual work
        break;
    }
  }
  QDateEdit::keyPressEvent(event);
}

void KavDatePicker::focusOutEvent(QFocusEvent* event) {
  Commit();
  QDateEdit::focusOutEvent(event);
}

void KavDatePicker::Commit() {
  if (!typing_) return;
  typing_ = false;
  const QDate typed = ParseTyped(typed_);
  if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) {
    setDate(typed);
    ShowText(textFromDateTime(dateTime()));
    return;
  }
  const QDate before = date();
  {
    // Set the date afresh, so the spin box forgets the day it saw typed: the box takes the focus
    // and the spin box reads its text again on the way out.
    const QSignalBlocker quiet(this);
    setDate(before.addDays(1));
    setDate(before);
  }
  ShowText(textFromDateTime(dateTime()));
  QMessageBox box(QMessageBox::Warning, TerravTitle(),
                  QString::fromUtf8("A beírt dátum nem érvényes: %1\nA dátumot éééé.hh.nn. alakban "
                                    "adja meg. A mező megtartja a korábbi dátumot.")
                      .arg(typed_),
                  QMessageBox::Ok, this);
  box.exec();
}

void KavDatePicker::ShowText(const QString& text) {
  // The spin box must not read the text while it is typed: it would turn it into a date.
  const QSignalBlocker blocker(lineEdit());
  lineEdit()->setText(text);
  lineEdit()->setCursorPosition(static_cast<int>(text.size()));
}
