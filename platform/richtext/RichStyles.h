// The style sheet of the letter templates: the named text and paragraph styles the editor offers,
// in one table, and how each is applied to a format. A style is carried by name in the format
// (kTextStyleProperty, kParagraphStyleProperty of RichFormats.h) beside the look it gives, so the
// RTF keeps both. Plain data and pure functions; any thread.
#pragma once
#include <QColor>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <span>

namespace kavrich {

inline constexpr const char* kStyleFontFamily = "Arial";
inline constexpr double kStyleFontSize = 12;

struct TextStyle {
  const char* name;     // as the document and the RTF carry it
  const char* caption;  // as the editor shows it (UTF-8)
  bool bold;
  bool italic;
  bool underline;
  QRgb color;
  bool offered;  // chosen by the user; the data-field style is applied by field insertion only
};

struct ParagraphStyle {
  const char* name;
  const char* caption;
  Qt::Alignment alignment;
  bool noWrap;
  QRgb background;  // 0: none
};

// The default styles: text without a style property is "Normal text", a paragraph without one
// "Paragraph Style".
inline constexpr const char* kNormalTextStyle = "Normal text";
inline constexpr const char* kDataFieldStyle = "Datafield";
inline constexpr const char* kNormalParagraphStyle = "Paragraph Style";

// The text styles in their order ("Normal text" first, "Datafield" last).
std::span<const TextStyle> TextStyles();
std::span<const ParagraphStyle> ParagraphStyles();

// The style of that name; null when the sheet has none.
const TextStyle* FindTextStyle(const QString& name);
const ParagraphStyle* FindParagraphStyle(const QString& name);

// The character format that gives the style's look (font "Arial" 12, weight, slant, underline,
// strike-out, colour) and its name; the default style carries no name (applying it removes one).
QTextCharFormat TextStyleFormat(const TextStyle& style);
// The block format that gives the paragraph style's alignment, wrapping, background (none set
// when the style has none) and name (none for the default style).
QTextBlockFormat ParagraphStyleFormat(const ParagraphStyle& style);

// The style names a format carries: empty for the default style.
QString TextStyleName(const QTextFormat& format);
QString ParagraphStyleName(const QTextFormat& format);

}  // namespace kavrich
