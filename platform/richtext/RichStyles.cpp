/*
 * Holds the style sheet as two constant tables and turns their rows into Qt formats. The Find
 * functions search a table by its ASCII name, and the Format functions build a format from one
 * row. Each format is tagged with the row's name, except for the first row, which is the default.
 * The Name functions read that tag back, so a format built from the default style reads back as
 * empty.
 */
#include "RichStyles.h"

#include <QBrush>
#include <iterator>

#include "RichFormats.h"

namespace kavrich {
namespace {

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kNavy = 0xff000080;
constexpr QRgb kMaroon = 0xff800000;
constexpr QRgb kGreen = 0xff008000;
constexpr QRgb kAqua = 0xff00ffff;

// Order matters: TextStyleFormat treats the first row as the default by its address.
constexpr TextStyle kTextStyles[] = {
    {kNormalTextStyle, "Normál szöveg", false, false, false, kBlack, true},
    {"Heading", "Címsor", true, false, false, kBlue, true},
    {"Subheading", "Alcím", true, false, false, kNavy, true},
    {"Keywords", "Kulcsszavak", false, true, false, kMaroon, true},
    {"Jump 1", "Hivatkozás 1", false, false, true, kGreen, true},
    {"Jump 2", "Hivatkozás 2", false, false, true, kGreen, true},
    {kDataFieldStyle, "Adatmező", false, false, false, kBlack, false},
};

// The first row is the default, as for text. A background of 0 sets none.
constexpr ParagraphStyle kParagraphStyles[] = {
    {kNormalParagraphStyle, "Normál bekezdés", Qt::AlignLeft, false, 0},
    {"Centered", "Középre zárt", Qt::AlignHCenter, true, 0},
    {"Error", "Hiba", Qt::AlignLeft, false, kAqua},
};

}  // namespace

std::span<const TextStyle> TextStyles() { return kTextStyles; }
std::span<const ParagraphStyle> ParagraphStyles() { return kParagraphStyles; }

const TextStyle* FindTextStyle(const QString& name) {
  // Case-sensitive linear search. The pointer it returns points into the static table.
  for (const TextStyle& style : kTextStyles)
    if (name == QLatin1String(style.name)) return &style;
  return nullptr;
}

const ParagraphStyle* FindParagraphStyle(const QString& name) {
  for (const ParagraphStyle& style : kParagraphStyles)
    if (name == QLatin1String(style.name)) return &style;
  return nullptr;
}

QTextCharFormat TextStyleFormat(const TextStyle& style) {
  QTextCharFormat format;
  // Every style sets the same font, so applying a style also replaces any font family and size
  // read from the RTF.
  format.setFontFamilies({QString::fromLatin1(kStyleFontFamily)});
  format.setFontPointSize(kStyleFontSize);
  format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(style.italic);
  format.setFontUnderline(style.underline);
  format.setFontStrikeOut(false);
  format.setForeground(QColor::fromRgb(style.color));
  // Compares by address, so only a reference into the table's first row counts as the default.
  if (&style != &kTextStyles[0])
    format.setProperty(kTextStyleProperty, QString::fromLatin1(style.name));
  return format;
}

QTextBlockFormat ParagraphStyleFormat(const ParagraphStyle& style) {
  QTextBlockFormat format;
  format.setAlignment(style.alignment);
  format.setNonBreakableLines(style.noWrap);
  if (style.background) format.setBackground(QColor::fromRgb(style.background));
  if (&style != &kParagraphStyles[0])
    format.setProperty(kParagraphStyleProperty, QString::fromLatin1(style.name));
  return format;
}

QString TextStyleName(const QTextFormat& format) {
  // A format without the property gives an empty string, which stands for the default style.
  return format.stringProperty(kTextStyleProperty);
}

QString ParagraphStyleName(const QTextFormat& format) {
  return format.stringProperty(kParagraphStyleProperty);
}

}  // namespace kavrich
