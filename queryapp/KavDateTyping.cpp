#include "KavDateTyping.h"

#include <QStringList>
#include <algorithm>

namespace {

constexpr QChar kSeparator = u'.';
constexpr int kSections = 3;
constexpr int kYearDigits = 4;
constexpr int kMaxDigits = 2;  // month and day
// Nothing longer names a day; a held-down key must not grow the text without end.
constexpr qsizetype kMaxTyped = 24;
// Stand for what a pasted text holds beyond a typing: neither names a day, and a refusal quoting
// the text shows where it was.
constexpr QChar kNotText = u'\uFFFD';
constexpr QChar kCut = u'\u2026';

int Part(const QDate& day, int section) {
  switch (section) {
    case KavDateTyping::kYear: return day.year();
    case KavDateTyping::kMonth: return day.month();
    default: return day.day();
  }
}

}  // namespace

KavDateTyping::KavDateTyping(QDate current, Section section)
    : current_(current), section_(section) {}

bool KavDateTyping::IsDateChar(QChar c) {
  // The numeric keypad's decimal key gives a comma under a Hungarian layout.
  return c.isDigit() || c == kSeparator || c == u',' || c == u'-' || c == u'/';
}

KavDateTyping::Section KavDateTyping::SectionAt(const QString& shown, qsizetype pos) {
  return static_cast<Section>(std::min<qsizetype>(shown.left(pos).count(kSeparator), kDay));
}

bool KavDateTyping::Add(QChar c) {
  if (!c.isPrint()) return false;
  if (typed_.size() < kMaxTyped) typed_ += IsDateChar(c) && !c.isDigit() ? kSeparator : c;
  return true;
}

void KavDateTyping::AddPasted(const QString& text) {
  for (QChar c : text.trimmed()) {
    if (typed_.size() >= kMaxTyped) {
      // Cut, not dropped: the rest of a long text must not leave a date behind.
      typed_.back() = kCut;
      return;
    }
    if (!Add(c)) typed_ += kNotText;
  }
}

bool KavDateTyping::Backspace() {
  if (typed_.isEmpty()) return false;
  typed_.chop(1);
  return true;
}

bool KavDateTyping::WholeDate() const {
  if (section_ == kYear) return false;
  return typed_.section(kSeparator, 0, 0).trimmed().size() > kMaxDigits;
}

QString KavDateTyping::Shown() const {
  if (WholeDate()) return typed_;
  QString before;
  for (int s = kYear; s < section_; ++s)
    before +=
        QString::number(Part(current_, s)).rightJustified(s == kYear ? kYearDigits : 2, u'0') +
        kSeparator;
  return before + typed_;
}

bool KavDateTyping::Complete() const {
  const int start = WholeDate() ? kYear : section_;
  return start + typed_.count(kSeparator) >= kSections;
}

KavDateTyping::Section KavDateTyping::CaretSection() const {
  const int start = WholeDate() ? kYear : section_;
  return static_cast<Section>(std::min<qsizetype>(start + typed_.count(kSeparator), kDay));
}

QDate KavDateTyping::Result() const {
  if (typed_.isEmpty()) return current_;
  const int start = WholeDate() ? kYear : section_;
  QStringList parts = typed_.split(kSeparator);
  for (QString& part : parts) part = part.trimmed();  // the blanks around a section
  if (parts.size() > 1 && parts.back().isEmpty()) parts.removeLast();  // the closing separator
  if (start + parts.size() > kSections) return QDate();
  int values[kSections] = {current_.year(), current_.month(), current_.day()};
  for (int i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    const int section = start + i;
    if (part.isEmpty()) continue;  // a separator alone moves on and keeps the section
    if (section == kYear ? part.size() != kYearDigits : part.size() > kMaxDigits) return QDate();
    if (!std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); })) return QDate();
    values[section] = part.toInt();
  }
  const QDate day(values[kYear], values[kMonth], values[kDay]);
  return day.isValid() ? day : QDate();
}
