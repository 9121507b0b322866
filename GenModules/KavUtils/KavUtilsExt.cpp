/*
 * Gathers string and module helpers: case copies by the C runtime or by a locale's ctype,
 * decimal-comma parsing, module lookup over the loader's object list, and range-checked
 * replacement. CheckRange and CheckRangeBack normalise a position and length against a text and
 * raise code 10 through RaiseRange. GetModuleHandleByName walks dl_iterate_phdr with MatchModule
 * as the callback, and a ModuleSearch carries the name in and the result out.
 */
#include "KavUtilsExt.h"

#include <link.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "KavExcept.h"
#include "Machine.h"

namespace {

constexpr int kValueTooLarge = 10;

// The label text, position and size become the arguments, and no error position is attached.
[[noreturn]] void RaiseRange(size_t pos, size_t size) {
  throw KavExceptBaseArg(kValueTooLarge, StringVector()
                                             << "pos, size: " << static_cast<unsigned long>(pos)
                                             << static_cast<unsigned long>(size));
}

// The address of a loaded object's first loaded segment: inside the module, never null.
struct ModuleSearch {
  const std::string* name;
  KavModuleHandle found = nullptr;
};

const void* FirstSegment(const dl_phdr_info* info) {
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD)
      return reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
  return nullptr;
}

// Only the last path component is compared. "libc" matches "libc.so.6" because that base starts
// with "libc.so", but it does not match "libcrypt.so.3". Returning 1 stops dl_iterate_phdr, so the
// earliest listed match wins.
int MatchModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  const char* path = info->dlpi_name ? info->dlpi_name : "";
  const char* slash = std::strrchr(path, '/');
  const std::string base = slash ? slash + 1 : path;
  const std::string& name = *search->name;
  // The first object listed is the program itself, with an empty name.
  const bool match = name.empty()
                         ? base.empty()
                         : (!base.empty() && (base == name || base.rfind(name + ".so", 0) == 0));
  if (!match) return 0;
  search->found = FirstSegment(info);
  return 1;
}

}  // namespace

// Commas become points before atof, so "1,5" and "1.5" both give 1.5. With several commas only the
// prefix atof accepts counts, so "1,2,3" reads as 1.2.
double StrToDouble(std::string text) { return std::atof(ReplaceAll(text, ",", ".").c_str()); }

bool IsWinNT() { return kav::IsNtFamily(); }

KavModuleHandle GetModuleHandleByName(const std::string& name) {
  ModuleSearch search{&name};
  dl_iterate_phdr(&MatchModule, &search);
  return search.found;
}

std::string LowerCase(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string UpperCase(const std::string& text, const std::locale& locale) {
  std::string out(text);
  std::use_facet<std::ctype<char>>(locale).toupper(out.data(), out.data() + out.size());
  return out;
}

std::string LowerCase(const std::string& text, const std::locale& locale) {
  std::string out(text);
  std::use_facet<std::ctype<char>>(locale).tolower(out.data(), out.data() + out.size());
  return out;
}

// A pos equal to the size is allowed and leaves len 0. With size 5, pos 2 and len npos or 9, len
// becomes 3.
void CheckRange(const std::string& text, size_t pos, size_t& len) {
  if (pos > text.size()) RaiseRange(pos, text.size());
  if (len == std::string::npos || len > text.size() - pos) len = text.size() - pos;
}

// With size 5, pos npos and len 9, the result is pos 5 and len 5.
void CheckRangeBack(const std::string& text, size_t& pos, size_t& len) {
  if (pos == std::string::npos) pos = text.size();
  if (pos > text.size()) RaiseRange(pos, text.size());
  if (len == std::string::npos || len > pos) len = pos;
}

std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with,
                       size_t pos, size_t len) {
  // Runs before the empty-what shortcut, so a pos beyond the size throws even when nothing would
  // be replaced.
  CheckRange(text, pos, len);
  // A range that reaches the end of the text follows the text as it grows; any other keeps its
  // end where it was before the first replacement.
  const size_t end = pos + len == text.size() ? std::string::npos : pos + len;
  std::string out(text);
  if (what.empty()) return out;
  // Each search resumes after the inserted text, so a with that contains what is never rescanned.
  // Example: "aaXaa" with what "a", with "bb", pos 0 and len 3 gives end 3. Replacements at 0 and
  // 2 give "bbbbXaa", and the next "a", at 5, ends past 3, which stops the loop.
  for (size_t at = out.find(what, pos);
       at != std::string::npos && (end == std::string::npos || at + what.size() <= end);
       at = out.find(what, at + with.size())) {
    out.replace(at, what.size(), with);
  }
  return out;
}

void StrLwr(char* text) {
  for (; text && *text; ++text)
    *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}
