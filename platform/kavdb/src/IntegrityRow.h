// A row of SQLite's quick check, as the engine's checks read it. Header only.
#pragma once
#include <string_view>

namespace kavdb {

// The SQLite result code of a page the check could not get ("Page 22: unable to get the page.
// error code=266"), 0 when the row reports no such failure. A page that cannot be read is no
// proof of damage: a failing disk or a lack of memory gives it too.
inline int UnreadablePageCode(std::string_view row) {
  constexpr std::string_view kMark = "unable to get the page. error code=";
  const size_t at = row.find(kMark);
  if (at == std::string_view::npos) return 0;
  int code = 0;
  for (size_t i = at + kMark.size(); i < row.size() && row[i] >= '0' && row[i] <= '9'; ++i) {
    code = code * 10 + (row[i] - '0');
    if (code > 0xffffff) return 0;  // no result code is this long
  }
  return code;
}

}  // namespace kavdb
