// Format properties of a template document that the editor sets and the RTF reader and writer
// keep, beyond Qt's own (fonts, colours, alignment, tables, cell spans and borders, picture sizes,
// paragraph backgrounds, page breaks). Declared once here so both sides name them alike.
//
// Page background: the root frame's QTextFrameFormat; its background brush colour is the page
// colour, kPageBackgroundImageProperty the document resource name of its picture (empty: none).
// Styles of the style sheet: kTextStyleProperty on a character format and kParagraphStyleProperty
// on a block format hold the style's name ("Heading", "Centered"); no property is the default.
#pragma once
#include <QTextFormat>

namespace kavrich {

// kDataFieldNameProperty (DataField.h) is UserProperty + 1.
inline constexpr int kPageBackgroundImageProperty = QTextFormat::UserProperty + 2;
inline constexpr int kTextStyleProperty = QTextFormat::UserProperty + 3;
inline constexpr int kParagraphStyleProperty = QTextFormat::UserProperty + 4;

}  // namespace kavrich
