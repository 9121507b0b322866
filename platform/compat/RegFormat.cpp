/*
 * Turns the in-memory registry tree into REGEDIT4 text and back. ParseRegText splits the text into
 * lines and walks them with Parser. Parser turns each [key] line into a RegTree::Ensure call and
 * each value line into an entry of the current key. FormatRegText copies the keys, sorts them by
 * path and writes each key's values through AppendValue. Names are compared by folding only A-Z.
 * Text changes between code page 1250 in memory and UTF-8 in the file at each key path, name and
 * string.
 */
#include "RegFormat.h"

#include <algorithm>
#include <cstdio>

#include "Cp1250.h"

namespace kav {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr size_t kHexWrapColumn = 76;  // where a Windows export wraps hex data

// ParseRegPath replaces the first name with the matching entry here, so "hkey_current_user\X" is
// stored with the root "HKEY_CURRENT_USER".
const char* const kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
                              "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Compares folded bytes first, then puts a shorter string before one it prefixes: "ab" sorts
// before "AbC", and "B" sorts after "a".
int CompareFolded(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool PathEq(const RegPath& a, const RegPath& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!RegNameEq(a[i], b[i])) return false;
  }
  return true;
}

// Whether path starts with all of prefix.
bool PathStartsWith(const RegPath& path, const RegPath& prefix) {
  // A path equal to the prefix counts as starting with it, which is why Erase removes the key
  // itself along with everything below it.
  if (path.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (!RegNameEq(path[i], prefix[i])) return false;
  }
  return true;
}

// Compares name by name, so [A\B] sorts before [A\B\C] and both sort before [A\C], whatever their
// case.
bool PathLess(const RegKey& a, const RegKey& b) {
  size_t n = std::min(a.path.size(), b.path.size());
  for (size_t i = 0; i < n; ++i) {
    int c = CompareFolded(a.path[i], b.path[i]);
    if (c != 0) return c < 0;
  }
  return a.path.size() < b.path.size();
}

bool IsValidKeyName(std::string_view name) {
  // A doubled or trailing backslash yields an empty name. That, or a bracket, a line break or a
  // zero byte, would not survive a round trip through a [key] line.
  return !name.empty() &&
         name.find_first_of(std::string_view("[]\r\n\0", 5)) == std::string_view::npos;
}

std::string_view TrimLeft(std::string_view s) {
  size_t i = s.find_first_not_of(" \t");
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  size_t i = s.find_last_not_of(" \t");
  return i == std::string_view::npos ? std::string_view() : s.substr(0, i + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to 8 hex digits, nothing else.
bool ParseHex32(std::string_view s, uint32_t& out) {
  // More than 8 digits would not fit in 32 bits, so they are refused rather than wrapped. "1A"
  // gives 26.
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

// Escapes backslashes and quotes for a quoted string in the file (UTF-8 in, UTF-8 out).
std::string Quote(std::string_view cp1250) {
  // Escaping works on the UTF-8 form: backslash and quote are ASCII bytes, which never occur
  // inside a multi-byte sequence.
  std::string utf8 = Cp1250ToUtf8(cp1250);
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Text that can stand as a quoted string: one terminating zero, no other zero, no line break.
bool FitsQuoted(const std::string& data) {
  // Anything else, such as an SZ value without its terminating zero, goes out in hex form so that
  // its exact bytes come back when read.
  if (data.empty() || data.back() != '\0') return false;
  std::string_view text(data.data(), data.size() - 1);
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void AppendHex(std::string& out, std::string_view prefix, const std::string& data) {
  out += prefix;
  // The column counts from after the value name and prefix already on this line, so a long name
  // leaves less room for bytes on the first line.
  size_t column = out.size() - (out.rfind('\n') + 1);  // out always holds the header line
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    column += 2;
    // There is no comma after the last byte, and a wrap comes only after a comma, so the value
    // never ends with a dangling backslash.
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      if (column >= kHexWrapColumn) {
        out += "\\\n  ";
        // Continuation lines start with two spaces.
        column = 2;
      }
    }
  }
}

void AppendValue(std::string& out, const RegEntry& e) {
  out += e.name.empty() ? std::string("@") : Quote(e.name);
  out += '=';
  const RegValue& v = e.value;
  if (v.type == kRegTypeSz && FitsQuoted(v.data)) {
    // The terminating zero is left out of the quotes; reading adds it back through RegValue::Text.
    out += Quote(std::string_view(v.data.data(), v.data.size() - 1));
  } else if (v.type == kRegTypeDword && v.data.size() == 4) {
    uint32_t n = 0;
    // The four data bytes are little-endian: bytes 78 56 34 12 give n = 0x12345678, written as
    // "dword:12345678".
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    out += buf;
  } else {
    char prefix[24];
    if (v.type == kRegTypeBinary) {
      std::snprintf(prefix, sizeof prefix, "hex:");
    } else {
      // Other types, and SZ or DWORD data of the wrong shape, carry their type number in hex, so
      // type 2 gives "hex(2):".
      std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
    }
    AppendHex(out, prefix, v.data);
  }
  out += '\n';
}

// Reads the file's lines: LF or CR LF ends, the line number of each kept.
struct Lines {
  std::vector<std::string_view> text;

  explicit Lines(std::string_view all) {
    // A leading UTF-8 byte order mark is skipped so that the header still compares equal.
    if (all.substr(0, kUtf8Bom.size()) == kUtf8Bom) all.remove_prefix(kUtf8Bom.size());
    while (!all.empty()) {
      size_t nl = all.find('\n');
      std::string_view line = all.substr(0, nl);
      // One CR before the LF is dropped. Text ending in "\n" yields no extra empty line, because
      // the loop stops when nothing is left.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      text.push_back(line);
      if (nl == std::string_view::npos) break;
      all.remove_prefix(nl + 1);
    }
  }
};

// Parses line by line into tree_ and keeps the current key across value lines. A value line can
// consume continuation lines by advancing the shared index. On failure what_ holds the message,
// and what_line_ holds the line at fault when it is not the value's first line.
class Parser {
 public:
  Parser(std::string_view text, const std::string& fileName, RegTree& tree)
      : lines_(text), fileName_(fileName), tree_(tree) {}

  bool Run(std::string& error) {
    size_t i = 0;
    while (i < lines_.text.size() && TrimRight(lines_.text[i]).empty()) ++i;
    if (i == lines_.text.size()) return true;  // empty file: empty registry
    // Only trailing blanks are trimmed here, so an indented header is refused. The match is exact,
    // including case.
    if (TrimRight(lines_.text[i]) != kHeader)
      return Fail(i, "the first line is not REGEDIT4", error);
    RegKey* key = nullptr;
    for (++i; i < lines_.text.size(); ++i) {
      std::string_view line = TrimRight(lines_.text[i]);
      std::string_view body = TrimLeft(line);
      if (body.empty() || body.front() == ';') continue;  // blank line or comment
      // Checked before any conversion, so that Utf8ToCp1250 never turns malformed bytes into '?'
      // without notice.
      if (!IsValidUtf8(body)) return Fail(i, "the text is not valid UTF-8", error);
      if (body.front() == '[') {
        // A key line becomes the current key even if no values follow, so an empty section still
        // creates the key.
        if (!ParseKeyLine(body, key)) return Fail(i, what_, error);
        continue;
      }
      if (key == nullptr) return Fail(i, "a value stands before the first key", error);
      size_t first = i;
      // ParseValueLine may advance i over hex continuation lines, and the loop then resumes after
      // the last of them.
      if (!ParseValueLine(body, i, *key))
        return Fail(what_line_ ? what_line_ : first, what_, error);
    }
    return true;
  }

 private:
  bool Fail(size_t lineIndex, const std::string& what, std::string& error) {
    // Line numbers are 1-based: index 4 is reported as "name:5: ...".
    error = fileName_ + ":" + std::to_string(lineIndex + 1) + ": " + what;
    return false;
  }

  bool ParseKeyLine(std::string_view body, RegKey*& key) {
    if (body.back() != ']') {
      what_ = "a key line does not end with ']'";
      return false;
    }
    // The brackets are stripped and the text converted to cp1250 before splitting, so the path is
    // checked in the same form the API passes in.
    std::string name = Utf8ToCp1250(body.substr(1, body.size() - 2));
    RegPath path;
    if (ParseRegPath(name, path) != kRegOk) {
      what_ = "bad key name \"" + Cp1250ToUtf8(name) + "\"";
      return false;
    }
    // Ensure also creates any missing keys above this one, which keeps the tree invariant when
    // sections come child-first or with gaps.
    key = &tree_.Ensure(path);
    return true;
  }

  // Reads a quoted string at the front of s: its text unescaped (still UTF-8) and the rest after
  // it.
  bool ParseQuoted(std::string_view s, std::string& text, std::string_view& rest) {
    text.clear();
    // Starts at 1, past the opening quote that the caller has checked.
    for (size_t i = 1; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        rest = s.substr(i + 1);
        return true;
      }
      if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
        c = s[++i];
      }
      text += c;  // any other backslash stands for itself, as hand-written paths have it
    }
    what_ = "a quoted text has no closing quote";
    return false;
  }

  bool ParseValueLine(std::string_view body, size_t& i, RegKey& key) {
    std::string name;
    std::string_view rest;
    if (body.front() == '@') {
      rest = body.substr(1);
    } else if (body.front() == '"') {
      if (!ParseQuoted(body, name, rest)) return false;
    } else {
      what_ = "the line is neither a key nor a value";
      return false;
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != '=') {
      what_ = "a value name is not followed by '='";
      return false;
    }
    // Blanks are allowed on both sides of '='.
    rest = TrimLeft(rest.substr(1));
    RegValue value;
    if (!ParseData(rest, i, value)) return false;
    // A character that cp1250 lacks is stored as '?' in the name.
    std::string cpName = Utf8ToCp1250(name);
    if (!IsValidValueName(cpName)) {
      what_ = "bad value name";
      return false;
    }
    // Names match without case, so "Path" followed by "PATH" leaves one entry under the first
    // spelling, holding the second line's data.
    if (RegEntry* e = key.FindValue(cpName)) {
      e->value = std::move(value);  // a later line wins, as an import would have it
    } else {
      key.values.push_back({std::move(cpName), std::move(value)});
    }
    return true;
  }

  bool ParseData(std::string_view data, size_t& i, RegValue& value) {
    if (!data.empty() && data.front() == '"') {
      std::string text;
      std::string_view rest;
      if (!ParseQuoted(data, text, rest)) return false;
      // Blanks after the closing quote are allowed; anything else is not.
      if (!TrimLeft(rest).empty()) {
        what_ = "text follows the closing quote";
        return false;
      }
      value = RegValue::Text(Utf8ToCp1250(text));
      return true;
    }
    // The prefix match is case-sensitive: "DWORD:" falls through to the unknown-data error.
    if (data.substr(0, 6) == "dword:") {
      uint32_t n;
      // "dword:1" and "dword:00000001" both give 1; nine digits or a sign are refused.
      if (!ParseHex32(data.substr(6), n)) {
        what_ = "a dword is not 1 to 8 hex digits";
        return false;
      }
      value = RegValue::Dword(n);
      return true;
    }
    // Plain "hex:" data is binary. "hex(N):" gives its type in hex, so "hex(b):" gives type 11.
    uint32_t type = kRegTypeBinary;
    std::string_view bytes;
    if (data.substr(0, 4) == "hex:") {
      bytes = data.substr(4);
    } else if (data.substr(0, 4) == "hex(") {
      size_t close = data.find("):");
      // An empty type field, as in "hex():", fails ParseHex32.
      if (close == std::string_view::npos || !ParseHex32(data.substr(4, close - 4), type)) {
        what_ = "bad hex(type)";
        return false;
      }
      bytes = data.substr(close + 2);
    } else {
      what_ = "unknown kind of value data";
      return false;
    }
    value.type = type;
    return ParseHexBytes(bytes, i, value.data);
  }

  // Comma-separated bytes; a trailing backslash continues them on the next line.
  bool ParseHexBytes(std::string_view s, size_t& i, std::string& out) {
    out.clear();
    for (;;) {
      // Trailing blanks are dropped before the check for the continuation backslash.
      s = TrimRight(s);
      bool more = !s.empty() && s.back() == '\\';
      if (more) s.remove_suffix(1);
      size_t pos = 0;
      while (pos < s.size()) {
        size_t comma = s.find(',', pos);
        std::string_view tok = TrimRight(
            TrimLeft(s.substr(pos, comma == std::string_view::npos ? s.npos : comma - pos)));
        bool last = comma == std::string_view::npos;
        // A comma before the backslash leaves an empty last token that only ends this line.
        // "01,02,\" followed by a line "03" gives the bytes 01 02 03.
        if (tok.empty() && last && more) break;  // "01,02,\" continues
        uint32_t b;
        // Each byte is one or two hex digits: "1" gives 0x01, and "100" is refused.
        if (tok.size() > 2 || !ParseHex32(tok, b)) {
          what_ = "bad hex byte \"" + std::string(tok) + "\"";
          what_line_ = i;
          return false;
        }
        out += static_cast<char>(b);
        if (last) break;
        pos = comma + 1;
        // Without a continuation, a trailing comma is an error; before a backslash it is the usual
        // wrap point.
        if (pos == s.size() && !more) {
          what_ = "hex data ends with a comma";
          what_line_ = i;
          return false;
        }
      }
      if (!more) return true;
      if (++i >= lines_.text.size()) {
        what_ = "hex data continues past the end of the file";
        // i has already moved past the end, so the error names the last line, which holds the
        // backslash.
        what_line_ = i - 1;
        return false;
      }
      // Continuation lines may be indented. Comment and blank lines are not skipped here, so one
      // in the middle is read as a bad byte.
      s = TrimLeft(lines_.text[i]);
    }
  }

  Lines lines_;
  // fileName_ and tree_ are references, so a Parser must not outlive the caller's arguments;
  // ParseRegText uses it only as a temporary.
  const std::string& fileName_;
  RegTree& tree_;
  std::string what_;
  size_t what_line_ = 0;  // the continuation line at fault, when not the value's first line
};

}  // namespace

// Linear search on folded case that returns the first match; the parser and SetValue keep names
// unique.
RegEntry* RegKey::FindValue(std::string_view name) {
  for (RegEntry& e : values) {
    if (RegNameEq(e.name, name)) return &e;
  }
  return nullptr;
}

RegKey* RegTree::Find(const RegPath& path) {
  for (RegKey& k : keys) {
    if (PathEq(k.path, path)) return &k;
  }
  return nullptr;
}

// A path of one name is a root, which always exists without a section.
bool RegTree::Exists(const RegPath& path) { return path.size() == 1 || Find(path) != nullptr; }

RegKey& RegTree::Ensure(const RegPath& path) {
  // Starts at 2 because roots get no section. For [HKEY_LOCAL_MACHINE\A\B\C] it adds A and A\B
  // when they are missing, then the key itself, so parents come before children in tree order.
  for (size_t n = 2; n < path.size(); ++n) {
    RegPath above(path.begin(), path.begin() + n);
    if (Find(above) == nullptr) keys.push_back({std::move(above), {}});
  }
  if (RegKey* k = Find(path)) return *k;
  keys.push_back({path, {}});
  // The returned reference points into keys and becomes invalid at the next push_back.
  return keys.back();
}

bool RegTree::Erase(const RegPath& path) {
  size_t before = keys.size();
  // remove_if keeps the remaining keys in their order.
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&](const RegKey& k) { return PathStartsWith(k.path, path); }),
             keys.end());
  return keys.size() != before;
}

std::vector<std::string> RegTree::SubKeys(const RegPath& path) const {
  std::vector<std::string> out;
  for (const RegKey& k : keys) {
    // Only keys exactly one level deeper count; their names come back spelled as stored.
    if (k.path.size() == path.size() + 1 && PathStartsWith(k.path, path))
      out.push_back(k.path.back());
  }
  return out;
}

bool RegNameEq(std::string_view a, std::string_view b) { return CompareFolded(a, b) == 0; }

// "hkey_local_machine\Software\X" gives "HKEY_LOCAL_MACHINE", "Software", "X": the root is made
// canonical and the names below it keep their case.
int32_t ParseRegPath(std::string_view key, RegPath& out) {
  out.clear();
  if (key.empty()) return kRegBadParam;
  size_t pos = 0;
  for (;;) {
    size_t sep = key.find('\\', pos);
    std::string_view name = key.substr(pos, sep == std::string_view::npos ? key.npos : sep - pos);
    // A doubled or trailing backslash gives an empty name and fails here.
    if (!IsValidKeyName(name)) return kRegBadParam;
    out.emplace_back(name);
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
  for (const char* root : kRoots) {
    if (RegNameEq(out[0], root)) {
      out[0] = root;
      return kRegOk;
    }
  }
  return kRegBadParam;
}

bool IsValidValueName(std::string_view name) {
  // Unlike a key name, a value name may be empty, because that is the default value.
  return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool ParseRegText(std::string_view text, const std::string& fileName, RegTree& tree,
                  std::string& error) {
  // Cleared first, so a failed parse leaves only the keys read before the fault, never a mix with
  // older contents.
  tree.keys.clear();
  return Parser(text, fileName, tree).Run(error);
}

std::string FormatRegText(const RegTree& tree) {
  // Sorts a copy, so the caller's tree keeps its own order.
  std::vector<RegKey> keys = tree.keys;
  std::stable_sort(keys.begin(), keys.end(), PathLess);
  std::string out(kHeader);
  out += "\n\n";
  for (const RegKey& k : keys) {
    std::string path;
    for (const std::string& name : k.path) {
      if (!path.empty()) path += '\\';
      path += name;
    }
    // Names below the root keep the case they were first written with.
    out += "[" + Cp1250ToUtf8(path) + "]\n";
    for (const RegEntry& e : k.values) AppendValue(out, e);
    out += '\n';
  }
  return out;
}

}  // namespace kav
