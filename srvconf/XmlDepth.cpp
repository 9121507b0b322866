#include "XmlDepth.h"

#include <cctype>
#include <cstddef>

namespace {

constexpr size_t kEnd = std::string_view::npos;

// The parser's own character classes: the C library's, with every byte from 127 a letter.
bool IsSpace(unsigned char c) { return std::isspace(c) != 0 || c == '\n' || c == '\r'; }
bool IsLetter(unsigned char c) { return c >= 127 || std::isalpha(c) != 0; }
bool IsNameChar(unsigned char c) {
  return c >= 127 || std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.' || c == ':';
}

class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

  bool Within(int maxDepth) {
    int depth = 0;
    size_t p = 0;
    for (;;) {
      if (depth == 0) {
        p = SkipSpace(p);
        if (p == kEnd || text_[p] != '<') return true;  // outside the root, text ends the parse
      } else {
        p = NextMarkup(p);
        if (p == kEnd) return true;
      }
      if (depth > 0 && At(p, "</")) {
        --depth;  // an end tag that is not the open element's own stops the parser
        p = After(p, ">");
      } else if (AtNoCase(p, "<?xml")) {
        p = AfterDeclaration(p + 5);
      } else if (At(p, "<!--")) {
        p = After(p + 4, "-->");
      } else if (At(p, "<![CDATA[")) {
        p = After(p + 9, "]]>");
      } else if (At(p, "<!")) {
        p = After(p, ">");
      } else if (p + 1 < text_.size() && (IsLetter(Byte(p + 1)) || text_[p + 1] == '_')) {
        if (depth + 1 > maxDepth) return false;  // the parser enters the element here
        bool selfClosing = false;
        p = AfterStartTag(p + 1, selfClosing);
        if (p == kEnd) return true;
        if (!selfClosing) ++depth;
        continue;
      } else {
        p = After(p, ">");  // anything else reads as unknown markup up to the first '>'
      }
      if (p == kEnd) return true;
    }
  }

 private:
  unsigned char Byte(size_t p) const { return static_cast<unsigned char>(text_[p]); }

  bool At(size_t p, std::string_view s) const { return text_.compare(p, s.size(), s) == 0; }

  bool AtNoCase(size_t p, std::string_view s) const {
    if (text_.size() - p < s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
      if (std::tolower(Byte(p + i)) != s[i]) return false;
    }
    return true;
  }

  size_t SkipSpace(size_t p) const {
    while (p < text_.size() && IsSpace(Byte(p))) ++p;
    return p < text_.size() ? p : kEnd;
  }

  // Past the first end at or after p; kEnd when there is none.
  size_t After(size_t p, std::string_view end) const {
    const size_t at = text_.find(end, p);
    return at == kEnd ? kEnd : at + end.size();
  }

  // Past the character at p as the parser reads text and quoted values. "&#x...;" and "&#...;"
  // are one character up to the first ';', their digits read backwards from there to the nearest
  // 'x' or '#': such an entity may swallow markup and quotes. kEnd where the parser stops.
  size_t AfterChar(size_t p) const {
    if (text_[p] != '&' || p + 2 >= text_.size() || text_[p + 1] != '#') return p + 1;
    const bool hex = text_[p + 2] == 'x';
    if (hex && p + 3 >= text_.size()) return kEnd;
    const size_t semicolon = text_.find(';', p + (hex ? 3 : 2));
    if (semicolon == kEnd) return kEnd;
    for (size_t q = semicolon - 1; text_[q] != (hex ? 'x' : '#'); --q) {
      const char c = text_[q];
      const bool digit =
          (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      if (!digit) return kEnd;
    }
    return semicolon + 1;
  }

  // From text at p to the next markup.
  size_t NextMarkup(size_t p) const {
    while (p < text_.size() && text_[p] != '<') {
      p = AfterChar(p);
      if (p == kEnd) return kEnd;
    }
    return p < text_.size() ? p : kEnd;
  }

  // Past a quoted value whose opening quote is at p.
  size_t AfterQuoted(size_t p) const {
    const char quote = text_[p++];
    while (p < text_.size() && text_[p] != quote) {
      p = AfterChar(p);
      if (p == kEnd) return kEnd;
    }
    return p < text_.size() ? p + 1 : kEnd;
  }

  // From the character after '<' to past the '>' of a start tag. A quote there either opens an
  // attribute value or stops the parser; a '/' not followed by '>' stops it too.
  size_t AfterStartTag(size_t p, bool& selfClosing) const {
    while (p < text_.size()) {
      const char c = text_[p];
      if (c == '"' || c == '\'') {
        p = AfterQuoted(p);
        if (p == kEnd) return kEnd;
      } else if (c == '>') {
        return p + 1;
      } else if (c == '/') {
        if (!At(p, "/>")) return kEnd;
        selfClosing = true;
        return p + 2;
      } else {
        ++p;
      }
    }
    return kEnd;
  }

  // From after "<?xml" to past its end. The parser quotes only the values of version, encoding
  // and standalone; anything else it passes over up to white space or '>'.
  size_t AfterDeclaration(size_t p) const {
    for (;;) {
      if (p >= text_.size()) return kEnd;
      if (text_[p] == '>') return p + 1;
      p = SkipSpace(p);
      if (p == kEnd) return kEnd;
      if (AtNoCase(p, "version") || AtNoCase(p, "encoding") || AtNoCase(p, "standalone")) {
        while (p < text_.size() && IsNameChar(Byte(p))) ++p;
        p = SkipSpace(p);
        if (p == kEnd || text_[p] != '=') return kEnd;  // the parser stops
        p = SkipSpace(p + 1);
        if (p == kEnd) return kEnd;
        if (text_[p] == '"' || text_[p] == '\'') {
          p = AfterQuoted(p);
          if (p == kEnd) return kEnd;
        } else {
          while (p < text_.size() && !IsSpace(Byte(p)) && text_[p] != '/' && text_[p] != '>') {
            if (text_[p] == '"' || text_[p] == '\'') return kEnd;  // the parser stops
            ++p;
          }
        }
      } else {
        while (p < text_.size() && text_[p] != '>' && !IsSpace(Byte(p))) ++p;
      }
    }
  }

  std::string_view text_;
};

}  // namespace

bool XmlDepthWithin(std::string_view text, int maxDepth) { return Scan(text).Within(maxDepth); }
