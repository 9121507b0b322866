#include "KavDatePicker.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>

#include "TerravTitle.h"

namespace {

constexpr char kFormat[] = "yyyy.MM.dd.";

// The character a key types; the null character for a key that types none (a shortcut, a
// movement, a control character).
QChar TypedChar(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  const QString text = event->text();
  return text.size() == 1 && text[0].isPrint() ? text[0] : QChar();
}

// True for a key that types nothing by itself but changes or composes what the next key types
// (Shift, AltGr, a lock, a dead key), or that the system holds for its own use (Ctrl, Alt,
// Super): the keyboard sends its press as a key of its own before the character or shortcut.
bool TypesNothingAlone(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Multi_key: return true;
    default:
      return event->key() >= Qt::Key_Dead_Grave && event->key() <= Qt::Key_Dead_Longsolidusoverlay;
  }
}

}  // namespace

KavDatePicker::KavDatePicker(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(QString::fromLatin1(kFormat));
  // A click into the text ends the typing before it moves the cursor.
  lineEdit()->installEventFilter(this);
  connect(this, &QDateEdit::dateChanged, this, &KavDatePicker::shownDateChanged);
}

bool KavDatePicker::CommitTyping() {
  if (!typing_) return true;
  const KavDateTyping typing = *typing_;
  typing_.reset();
  const QDate typed = typing.Result();
  const bool taken = Takes(typed);
  const QDate before = date();
  {
    // The spin box's validator saw the typed text and keeps parts of it (a day of 30 typed into
    // February) for its next reading: set the date afresh, so it forgets them.
    const QSignalBlocker quiet(this);
    setDate(before < maximumDate() ? before.addDays(1) : before.addDays(-1));
    setDate(before);
  }
  if (taken) setDate(typed);
  ShowDate(typing.CaretSection());
  emit shownDateChanged();
  if (taken) return true;
  QMessageBox box(QMessageBox::Warning, TerravTitle(),
                  QString::fromUtf8("A beírt dátum nem érvényes: %1\nA dátumot éééé.hh.nn. alakban "
                                    "adja meg. A mező megtartja a korábbi dátumot.")
                      .arg(typing.Shown()),
                  QMessageBox::Ok, this);
  box.exec();
  return false;
}

QDate KavDatePicker::ShownDate() const {
  if (typing_) {
    const QDate typed = typing_->Result();
    if (Takes(typed)) return typed;
  }
  return date();
}

void KavDatePicker::keyPressEvent(QKeyEvent* event) {
  // A typing goes on through Shift, AltGr and the like: only the key after them types (or
  // ends the typing).
  if (typing_ && TypesNothingAlone(event)) {
    event->accept();
    return;
  }
  if (Type(TypedChar(event))) {
    event->accept();
    return;
  }
  // The edit would insert the text where the caret stands, or nothing when it is no date.
  if (event->matches(QKeySequence::Paste)) {
    Paste(QClipboard::Clipboard);
    event->accept();
    return;
  }
  if (typing_) {
    switch (event->key()) {
      case Qt::Key_Backspace:
        typing_->Backspace();
        ShowText(typing_->Shown());
        emit shownDateChanged();
        event->accept();
        return;
      case Qt::Key_Escape: {
        const KavDateTyping::Section caret = typing_->CaretSection();
        typing_.reset();
        ShowDate(caret);
        emit shownDateChanged();
        event->accept();
        return;
      }
      case Qt::Key_Return:
      case Qt::Key_Enter:
        CommitTyping();
        event->accept();
        return;
      default:
        // Any other key ends the typing, then does its usual work on the date kept.
        if (!CommitTyping()) {
          event->accept();
          return;
        }
        break;
    }
  }
  QDateEdit::keyPressEvent(event);
}

bool KavDatePicker::event(QEvent* event) {
  // A character composed by an input method (a dead key, then a letter) comes as text, not as
  // a key: it is typed as a key's character is. A composition still going on shows nothing
  // while a typing owns the text.
  if (event->type() == QEvent::InputMethod) {
    const QString text = static_cast<QInputMethodEvent*>(event)->commitString();
    if (typing_ || (!text.isEmpty() && KavDateTyping::IsDateChar(text[0]))) {
      for (QChar c : text) Type(c);
      event->accept();
      return true;
    }
  }
  return QDateEdit::event(event);
}

void KavDatePicker::contextMenuEvent(QContextMenuEvent* event) {
  // The menu's items act on the date kept, never on a typing half done.
  if (!CommitTyping()) return;
  QDateEdit::contextMenuEvent(event);
}

void KavDatePicker::focusOutEvent(QFocusEvent* event) {
  CommitTyping();
  QDateEdit::focusOutEvent(event);
}

void KavDatePicker::mousePressEvent(QMouseEvent* event) {
  // The calendar button: the typed day first, so the calendar opens on it.
  if (!CommitTyping()) return;
  QDateEdit::mousePressEvent(event);
}

void KavDatePicker::wheelEvent(QWheelEvent* event) {
  if (!CommitTyping()) return;
  QDateEdit::wheelEvent(event);
}

bool KavDatePicker::focusNextPrevChild(bool next) {
  // Tab leaves the field (the date edit would step through its sections instead); a refused
  // date keeps the focus here, for typing again.
  if (!CommitTyping()) return true;
  return QWidget::focusNextPrevChild(next);
}

bool KavDatePicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched != lineEdit()) return QDateEdit::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (typing_ && !CommitTyping()) return true;
      break;
    case QEvent::MouseButtonRelease:
      // The edit pastes the selection on a middle click where the system has one.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
          QGuiApplication::clipboard()->supportsSelection()) {
        Paste(QClipboard::Selection);
        return true;
      }
      break;
    case QEvent::ChildPolished:
      // The context menu the edit builds (and the date edit shows): its paste item pastes as
      // the paste key does.
      if (auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child())) {
        for (QAction* action : menu->actions()) {
          // The edit connects its item by name or by pointer, as its version has it.
          const bool byName = disconnect(action, SIGNAL(triggered()), lineEdit(), SLOT(paste()));
          const bool byPointer =
              disconnect(action, &QAction::triggered, lineEdit(), &QLineEdit::paste);
          if (byName || byPointer)
            connect(action, &QAction::triggered, this, [this] { Paste(QClipboard::Clipboard); });
        }
      }
      break;
    default: break;
  }
  return QDateEdit::eventFilter(watched, event);
}

void KavDatePicker::Paste(QClipboard::Mode mode) {
  if (!CommitTyping()) return;
  const QString text = QGuiApplication::clipboard()->text(mode);
  if (text.isEmpty()) return;
  // A text copied from the field pastes back over the same selection as the same date: the
  // typing begins where the selection does.
  const QLineEdit* edit = lineEdit();
  const KavDateTyping::Section start =
      edit->hasSelectedText() ? KavDateTyping::SectionAt(edit->text(), edit->selectionStart())
                              : StartSection();
  typing_.emplace(date(), start);
  typing_->AddPasted(text);
  CommitTyping();
}

bool KavDatePicker::Type(QChar c) {
  if (!typing_ && KavDateTyping::IsDateChar(c)) typing_.emplace(date(), StartSection());
  // While a typing goes on, every character typed belongs to it (a blank after a dot above
  // all): none ends it half-way.
  if (!typing_ || !typing_->Add(c)) return false;
  ShowText(typing_->Shown());
  emit shownDateChanged();
  // A whole date is taken at once; one that names no day stays as typed, to be mended, and
  // is refused only when the typing ends.
  if (typing_->Complete() && Takes(typing_->Result())) CommitTyping();
  return true;
}

bool KavDatePicker::Takes(QDate day) const {
  return day.isValid() && day >= minimumDate() && day <= maximumDate();
}

KavDateTyping::Section KavDatePicker::StartSection() const {
  const QLineEdit* edit = lineEdit();
  if (edit->hasSelectedText() && edit->selectedText() == edit->text()) return KavDateTyping::kYear;
  switch (currentSection()) {
    case MonthSection: return KavDateTyping::kMonth;
    case DaySection: return KavDateTyping::kDay;
    default: return KavDateTyping::kYear;
  }
}

void KavDatePicker::ShowText(const QString& text) {
  const QSignalBlocker blocker(lineEdit());
  lineEdit()->setText(text);
  lineEdit()->setCursorPosition(static_cast<int>(text.size()));
}

void KavDatePicker::ShowDate(KavDateTyping::Section section) {
  const QString text = textFromDateTime(dateTime());
  ShowText(text);
  // The date edit learns the caret's section only from the edit's signal, so this move is
  // made in the open.
  qsizetype end = -1;
  for (int s = KavDateTyping::kYear; s <= section; ++s) end = text.indexOf(u'.', end + 1);
  lineEdit()->setCursorPosition(static_cast<int>(end));
}

std::optional<KavInterval> TakeInterval(KavDatePicker& begin, KavDatePicker& end) {
  if (!begin.CommitTyping() || !end.CommitTyping()) return std::nullopt;
  return KavInterval{begin.date(), end.date()};
}
