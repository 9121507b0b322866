/*
 * Puts the count where "%i" stood, but only when the text is exactly one of the four count texts.
 */
#include "TqlSqlExecutor.h"

#include <string_view>

std::string FillResultCount(const std::string& text, int32_t count) {
  for (std::string_view own : {kInsertedText, kDeletedText, kUpdatedText, kSelectedText}) {
    if (text == own) return std::to_string(count) + text.substr(2);
  }
  return text;
}
