// The first half of the reader: RTF bytes into the model (RtfModel.h), one pass, bounded.
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Cp1250.h"
#include "RtfModel.h"

namespace kavrich {
namespace rtf {
namespace {

// kBackground: the page's background shape ({\*\background}); kShapeName, kShapeValue: a
// property of it ({\sn name}{\sv value}).
enum class Dest {
  // kText is the document body; kSkip drops every word and byte until the group closes; the table
  // destinations collect entries up to each ';'.
  kText,
  kSkip,
  kFontTable,
  kColorTable,
  kStyleSheet,
  kPicture,
  kBackground,
  kShapeName,
  kShapeValue
};

// What one group level carries: OpenGroup pushes a copy of the top, so a nested group starts with
// its parent's destination and formats, and CloseGroup's pop restores them.
struct State {
  Dest dest = Dest::kText;
  CharState chars;
  ParaState para;
  int uc = 1;
};

// The destination groups the reader knows by their first word, and what each is read as: the one
// place that decides which groups are read and which are skipped (each word is named once).
constexpr struct {
  std::string_view word;
  Dest dest;
} kDestinations[] = {
    {"fonttbl", Dest::kFontTable},
    {"stylesheet", Dest::kStyleSheet},
    {"colortbl", Dest::kColorTable},
    {"pict", Dest::kPicture},
    // Groups whose content is no text of the document.
    {"annotation", Dest::kSkip},
    {"atnauthor", Dest::kSkip},
    {"atnid", Dest::kSkip},
    {"author", Dest::kSkip},
    {"buptim", Dest::kSkip},
    {"comment", Dest::kSkip},
    {"creatim", Dest::kSkip},
    {"datastore", Dest::kSkip},
    {"docvar", Dest::kSkip},
    {"doccomm", Dest::kSkip},
    {"falt", Dest::kSkip},
    {"fldinst", Dest::kSkip},
    {"footer", Dest::kSkip},
    {"footerf", Dest::kSkip},
    {"footerl", Dest::kSkip},
    {"footerr", Dest::kSkip},
    {"footnote", Dest::kSkip},
    {"ftncn", Dest::kSkip},
    {"ftnsep", Dest::kSkip},
    {"ftnsepc", Dest::kSkip},
    {"header", Dest::kSkip},
    {"headerf", Dest::kSkip},
    {"headerl", Dest::kSkip},
    {"headerr", Dest::kSkip},
    {"info", Dest::kSkip},
    {"keywords", Dest::kSkip},
    {"listoverridetable", Dest::kSkip},
    {"listtable", Dest::kSkip},
    {"nonshppict", Dest::kSkip},
    {"operator", Dest::kSkip},
    {"panose", Dest::kSkip},
    {"pn", Dest::kSkip},
    {"printim", Dest::kSkip},
    {"private", Dest::kSkip},
    {"revtbl", Dest::kSkip},
    {"revtim", Dest::kSkip},
    {"rsidtbl", Dest::kSkip},
    {"subject", Dest::kSkip},
    {"tc", Dest::kSkip},
    {"title", Dest::kSkip},
    {"txe", Dest::kSkip},
    {"upr", Dest::kSkip},
    {"xe", Dest::kSkip},
    {"xmlnstbl", Dest::kSkip},
    {"filetbl", Dest::kSkip},
    {"themedata", Dest::kSkip},
    {"colorschememapping", Dest::kSkip},
    {"latentstyles", Dest::kSkip},
    {"generator", Dest::kSkip},
    {"pgdsctbl", Dest::kSkip},
    {"objdata", Dest::kSkip},
    {"objclass", Dest::kSkip},
    {"bkmkstart", Dest::kSkip},
    {"bkmkend", Dest::kSkip},
    {"shpinst", Dest::kSkip},
    {"template", Dest::kSkip},
    {"userprops", Dest::kSkip},
    {"fchars", Dest::kSkip},
    {"lchars", Dest::kSkip},
    {"mmathPr", Dest::kSkip},
    {"wgrffmtfilter", Dest::kSkip},
};

// Evaluated at compile time by the static_assert below. Words() inserts entries with emplace,
// which keeps the first of two equal keys, so a second entry for the same word would have no
// effect.
constexpr bool EachDestinationNamedOnce() {
  for (size_t i = 0; i < std::size(kDestinations); ++i) {
    for (size_t j = i + 1; j < std::size(kDestinations); ++j) {
      if (kDestinations[i].word == kDestinations[j].word) return false;
    }
  }
  return true;
}
static_assert(EachDestinationNamedOnce(), "a destination word is named twice in kDestinations");

// Maps a font's \fcharset number to a code page, e.g. 238 gives 1250. Any number without a case
// gives documentCodePage; FontTableWord passes 0, so such a font later falls back to \ansicpg in
// CommitFont and CurrentCodePage.
int CodePageOfCharset(int charset, int documentCodePage) {
  switch (charset) {
    case 0:
    case 2: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 850;
    default: return documentCodePage;
  }
}

// Code page 1252 where it differs from Latin-1.
constexpr char16_t k1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Decodes the bytes of one run. 1250 goes through the local table. Other pages go through a
// QStringDecoder named from the number: 10000 as "macintosh", below 1000 as "IBM" plus the number
// (850 gives "IBM850"), and otherwise "windows-" plus the number. Code page 1252 uses the table
// above Latin-1.
QString DecodeBytes(const QByteArray& bytes, int codePage) {
  QString out;
  if (codePage == 1250) {
    for (char b : bytes) {
      out += QChar(static_cast<char16_t>(kav::Cp1250ToUnicode(static_cast<unsigned char>(b))));
    }
    return out;
  }
  if (codePage != 1252) {
    // Other code pages through Qt's converters when it has them.
    const QByteArray name = codePage == 10000 ? QByteArray("macintosh")
                            : codePage < 1000 ? "IBM" + QByteArray::number(codePage)
                                              : "windows-" + QByteArray::number(codePage);
    QStringDecoder decoder(name.constData());
    // A decoder Qt cannot provide is invalid, and the bytes then fall through to the 1252 loop
    // below.
    if (decoder.isValid()) return decoder.decode(bytes);
  }
  for (char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    // Bytes 0x80..0x9F come from k1252High; every other byte is its own code point, as in Latin-1.
    out += QChar(u >= 0x80 && u < 0xA0 ? k1252High[u - 0x80] : static_cast<char16_t>(u));
  }
  return out;
}

// Returns -1 for any byte that is not a hex digit. Callers use this to reject an incomplete \'
// escape or to pass over whitespace in hex picture data.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Narrows a 64-bit value to an int within [low, high]; every parsed number goes through it, so no
// field leaves its range.
int Clamp(long long value, int low, int high) {
  return static_cast<int>(std::clamp<long long>(value, low, high));
}

// A single pass over the bytes. It keeps a stack of State, one per open group, plus the pending
// paragraph, cell, row and table-entry state that control words fill and that paragraph, cell and
// row marks commit into doc_.
class Parser {
 public:
  explicit Parser(QByteArrayView input) : in_(input), size_(static_cast<size_t>(input.size())) {}

  // Leading whitespace is allowed. Input that does not start with {\rtf is still parsed, but the
  // document is marked incomplete.
  Document Run() {
    size_t start = 0;
    while (start < size_ &&
           (in_[start] == ' ' || in_[start] == '\r' || in_[start] == '\n' || in_[start] == '\t')) {
      ++start;
    }
    // size_ - start < 5 is tested first, so memcmp never reads past the end.
    if (size_ - start < 5 || std::memcmp(in_.data() + start, "{\\rtf", 5) != 0) {
      doc_.complete = false;
    }
    pos_ = start;
    // The base State sits below the document's group and is never popped, so Top() always has an
    // element; CloseGroup treats stack size 2 as the document's own group.
    stack_.push_back(State());
    while (pos_ < size_ && !finished_) {
      const char c = in_[pos_];
      // A NUL byte ends the input here, as if it were truncated.
      if (c == '\0') break;
      if (c == '{') {
        ++pos_;
        OpenGroup();
      } else if (c == '}') {
        ++pos_;
        CloseGroup();
      } else if (c == '\\') {
        ControlSequence();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        TextByte(c);
      }
    }
    // Tested before the unwinding below: groups left open at the end of input, or groups still
    // pending beyond the depth limit, mark the document incomplete.
    if ((!finished_ && stack_.size() > 1) || overflow_ > 0) doc_.complete = false;
    // What a truncated input left open still counts.
    while (stack_.size() > 1 && !finished_) CloseGroup();
    // Reached when the document's group never closed through CloseGroup, e.g. input with no
    // opening brace; the base state still yields the last paragraph.
    if (!finished_) FinishDocument();
    return std::move(doc_);
  }

 private:
  State& Top() { return stack_.back(); }
  const State& Top() const { return stack_.back(); }

  void OpenGroup() {
    FlushBytes();
    ucSkip_ = 0;
    // Once the limit is reached, every further group is only counted in overflow_, and CloseGroup
    // unwinds the count. No State is pushed, so Skipping() drops the group's whole content.
    if (overflow_ > 0 || stack_.size() >= kMaxGroupDepth) {
      ++overflow_;
      doc_.complete = false;
      return;
    }
    stack_.push_back(Top());
    // Lets \* and destination words be recognised only as the group's first token.
    firstInGroup_ = true;
    // An entry of the style sheet: a paragraph style (\s0 unless it names another) until its
    // words say otherwise.
    if (Top().dest == Dest::kStyleSheet && stack_.size() == styleSheetDepth_ + 1) {
      style_ = StyleEntry();
    }
  }

  void CloseGroup() {
    FlushBytes();
    ucSkip_ = 0;
    firstInGroup_ = false;
    // These braces close groups beyond the limit, for which no State was pushed: only the count
    // unwinds.
    if (overflow_ > 0) {
      --overflow_;
      return;
    }
    if (stack_.size() <= 1) return;  // a stray closing brace
    // Size 2 is the document's group above the base state. Closing it finishes the document, and
    // Run's loop reads nothing after it.
    if (stack_.size() == 2) {
      // The document's own group ends: its last paragraph takes the properties in force.
      FinishDocument();
      return;
    }
    const Dest closing = Top().dest;
    // A group nested in a picture or a shape value inherits the same destination through the copy.
    // Only the outermost group of that destination commits when it closes.
    const bool innerPicture = stack_.size() >= 2 && stack_[stack_.size() - 2].dest == closing;
    if (closing == Dest::kPicture && !innerPicture) FinishPicture();
    if (closing == Dest::kShapeValue && !innerPicture) ShapeProperty();
    // Commits a font entry written in its own braces. Entries without braces commit at ';' in
    // TextByte, and inFont_ keeps the same entry from being committed twice.
    if (closing == Dest::kFontTable && stack_[stack_.size() - 2].dest == Dest::kFontTable) {
      CommitFont();
    }
    stack_.pop_back();
  }

  // True inside a kSkip group, or while groups beyond the depth limit are open.
  bool Skipping() const { return overflow_ > 0 || stack_.back().dest == Dest::kSkip; }

  void ControlSequence() {
    // pos_ is at the backslash.
    if (pos_ + 1 >= size_) {
      ++pos_;
      return;
    }
    const char next = in_[pos_ + 1];
    // A non-letter after the backslash is a control symbol and takes two bytes; \' reads its two
    // hex digits in ControlSymbol.
    if (!IsLetter(next)) {
      pos_ += 2;
      ControlSymbol(next);
      return;
    }
    size_t p = pos_ + 1;
    QByteArray word;
    while (p < size_ && IsLetter(in_[p])) {
      // A longer word keeps only its first 32 letters. It then matches no known word, but all its
      // letters are still consumed.
      if (word.size() < 32) word += in_[p];
      ++p;
    }
    std::optional<int> param;
    bool negative = false;
    // A '-' counts as a sign only when a digit follows; otherwise it is left as the next token.
    if (p < size_ && in_[p] == '-' && p + 1 < size_ && IsDigit(in_[p + 1])) {
      negative = true;
      ++p;
    }
    if (p < size_ && IsDigit(in_[p])) {
      long long value = 0;
      while (p < size_ && IsDigit(in_[p])) {
        // The value stops growing past 10^10, so any number of digits cannot overflow. It is then
        // clamped to ±2147483647, e.g. \li99999999999 gives 2147483647 before the handler's own
        // clamp to kMaxTwips.
        if (value < 10'000'000'000LL) value = value * 10 + (in_[p] - '0');
        ++p;
      }
      if (negative) value = -value;
      param = Clamp(value, -2'147'483'647, 2'147'483'647);
    }
    // A single space after a word is its delimiter, not text.
    if (p < size_ && in_[p] == ' ') ++p;
    pos_ = p;
    ControlWord(word, param);
  }

  void ControlSymbol(char symbol) {
    if (symbol == '\'') {
      // \'hh: one byte in the current code page.
      int value = -1;
      // Both hex digits must be present. An incomplete \' is dropped, and the bytes after it are
      // read as ordinary input.
      if (pos_ + 2 <= size_) {
        const int high = HexValue(in_[pos_]);
        const int low = HexValue(in_[pos_ + 1]);
        if (high >= 0 && low >= 0) {
          value = high * 16 + low;
          pos_ += 2;
        }
      }
      if (value < 0) return;
      if (ucSkip_ > 0) {
        --ucSkip_;
        return;
      }
      ByteOfText(static_cast<char>(value));
      return;
    }
    if (symbol == '*') {
      // \* as the group's first token marks the group skipped; ControlWord may reclaim the few
      // starred groups it reads. starPending_ tells the next word that it followed \*.
      if (firstInGroup_ && stack_.size() > 1) Top().dest = Dest::kSkip;
      starPending_ = true;
      return;
    }
    firstInGroup_ = false;
    if (ucSkip_ > 0) {
      --ucSkip_;
      return;
    }
    switch (symbol) {
      case '\\':
      case '{':
      // Escaped braces and backslashes are text bytes, decoded in the run's code page.
      case '}': ByteOfText(symbol); break;
      case '~': Text(QString(QChar(0x00A0))); break;
      case '-': Text(QString(QChar(0x00AD))); break;
      case '_': Text(QString(QChar(0x2011))); break;
      case '\r':
      // A backslash before a raw line break is a paragraph mark, like \par.
      case '\n': EndParagraph(); break;
      default: break;
    }
  }

  void ControlWord(const QByteArray& word, std::optional<int> param) {
    const bool first = firstInGroup_;
    firstInGroup_ = false;
    // The exchange clears the flag, so \* applies only to the one word after it.
    const bool starred = std::exchange(starPending_, false);
    // \bin is handled before any skipping check. Its byte count must be consumed even in skipped
    // or overflowed groups; otherwise the raw bytes would be read as RTF.
    if (word == "bin") {
      Binary(param.value_or(0));
      return;
    }
    if (overflow_ > 0) return;
    State& state = Top();
    // Only when \* was the group's first token; ControlSymbol has already set this group's
    // destination to kSkip.
    if (starred && first) {
      // {\*\word ...} (skipped since its \*): the picture wrapper and the page background with
      // its shape are ours; everything else stays skipped.
      const Dest outer = stack_.size() >= 2 ? stack_[stack_.size() - 2].dest : Dest::kSkip;
      // \shppict holds the picture the text shows, so its group reads as text and its \pict enters
      // kPicture; the \nonshppict alternative stays skipped through kDestinations.
      if (outer == Dest::kText && word == "shppict") {
        state.dest = Dest::kText;
        return;
      }
      // {\*\csN Name;} inside the style sheet is a character style entry; StyleSheetWord records
      // the number.
      if (outer == Dest::kStyleSheet && word == "cs") {
        state.dest = Dest::kStyleSheet;
        return StyleSheetWord(word, param);
      }
      // Only \background directly in text, and \shpinst directly in a background group, are
      // followed; the shape words inside them go to BackgroundWord.
      if ((outer == Dest::kText && word == "background") ||
          (outer == Dest::kBackground && word == "shpinst")) {
        state.dest = Dest::kBackground;
        return;
      }
      // Any other starred first word stays skipped, even one that has a handler in Words().
      state.dest = Dest::kSkip;
    }
    // Table, picture and background groups send their words to their own readers; only kText goes
    // on to the Words() lookup.
    switch (state.dest) {
      case Dest::kSkip: return;
      case Dest::kFontTable: return FontTableWord(word, param);
      case Dest::kColorTable: return ColorTableWord(word, param);
      case Dest::kStyleSheet: return StyleSheetWord(word, param);
      case Dest::kPicture: return PictureWord(word, param);
      case Dest::kBackground:
      case Dest::kShapeName:
      case Dest::kShapeValue: return BackgroundWord(word);
      case Dest::kText: break;
    }

    if (ucSkip_ > 0 && word != "u") {
      --ucSkip_;
      return;
    }
    const std::string_view name(word.constData(), static_cast<size_t>(word.size()));
    const auto& words = Words();
    if (const auto it = words.find(name); it != words.end()) {
      it->second(*this, Param{param});
    } else if (name.starts_with("brdr")) {
      BorderStyle(QTextFrameFormat::BorderStyle_Solid);  // a style we have no closer match for
    }
  }

  // A control word's parameter: absent, or a number already clamped to 32 bits.
  struct Param {
    std::optional<int> value;
    int Or(int fallback) const { return value.value_or(fallback); }
    // An absent parameter counts as 1 before clamping, e.g. a bare \fs clamps 1 into 2..3276 and
    // gives 2.
    int Clamped(int low, int high) const { return Clamp(Or(1), low, high); }
    bool On() const { return !value || *value != 0; }  // \b, \b1 on; \b0 off
  };
  using Action = void (*)(Parser&, Param);

  // Character properties change at a run boundary: the text so far keeps the old ones.
  CharState& Chars() {
    FlushBytes();
    return Top().chars;
  }
  // No flush is needed here: paragraph properties are read once, at the mark, in TakeParagraph.
  ParaState& Paragraph() { return Top().para; }

  // Each template below makes one handler per field through pointers to members, so every entry in
  // Words() is a plain function pointer.
  template <int Document::*Field>
  static void PageLength(Parser& p, Param a) {
    p.doc_.*Field = a.Clamped(0, kMaxTwips);
  }
  template <int Index>
  static void Margin(Parser& p, Param a) {
    p.doc_.margins[Index] = a.Clamped(0, kMaxTwips);
  }
  template <char16_t Unicode>
  static void Character(Parser& p, Param) {
    p.Text(QString(QChar(Unicode)));
  }
  // A flag word: bare or with a nonzero parameter it sets the flag; \b0 clears it.
  template <bool CharState::*Field>
  static void CharFlag(Parser& p, Param a) {
    p.Chars().*Field = a.On();
  }
  template <int CharState::*Field, int Low, int High>
  static void CharNumber(Parser& p, Param a) {
    p.Chars().*Field = a.Clamped(Low, High);
  }
  template <Script Value>
  static void CharScript(Parser& p, Param a) {
    p.Chars().script = a.On() ? Value : Script::kNormal;
  }
  template <ParaAlign Value>
  static void Align(Parser& p, Param) {
    p.Paragraph().align = Value;
  }
  template <int ParaState::*Field, int Low, int High>
  static void ParaNumber(Parser& p, Param a) {
    p.Paragraph().*Field = a.Clamped(Low, High);
  }
  template <TabKind Kind>
  static void TabAlign(Parser& p, Param) {
    p.Paragraph().pendingTabKind = Kind;
  }
  template <RowAlign Value>
  static void RowAlignment(Parser& p, Param) {
    p.rowProps_.align = Value;
  }
  // Padding and spacing go to parser fields, not to rowProps_, because their unit words may come
  // in either order; EndRow combines values and units.
  template <int Parser::*Field>
  static void RowNumber(Parser& p, Param a) {
    p.*Field = a.Clamped(0, kMaxTwips);
  }
  // The merge flags take no parameter: the word alone sets the flag on the cell being defined.
  template <bool CellDef::*Field>
  static void CellFlag(Parser& p, Param) {
    p.cellDef_.*Field = true;
  }
  template <CellAlign Value>
  static void CellVertical(Parser& p, Param) {
    p.cellDef_.verticalAlign = Value;
  }
  // Selects the side that the following \brdrw, \brdrcf and style words change, through border_.
  template <int Side>
  static void CellBorder(Parser& p, Param) {
    p.border_ = &p.cellDef_.borders[Side];
    p.border_->set = true;
  }
  template <int Side>
  static void TableBorder(Parser& p, Param) {
    p.border_ = &p.rowProps_.borders[Side];
    p.border_->set = true;
  }
  // \box and paragraph borders are not modelled. Clearing border_ makes the width, colour and
  // style words that follow have no effect.
  static void OtherBorder(Parser& p, Param) { p.border_ = nullptr; }
  // Values 0..3 map onto WidthUnit; others clamp, and a bare word reads as 1 (kAuto).
  static WidthUnit Unit(Param a) {
    const int unit = a.Clamped(0, 3);
    return static_cast<WidthUnit>(unit);
  }
  // One handler per kDestinations entry, its index fixed at compile time.
  template <size_t Index>
  static void DestinationAt(Parser& p, Param) {
    p.EnterDestination(kDestinations[Index].dest);
  }
  template <size_t... Index>
  static void AddDestinations(std::unordered_map<std::string_view, Action>& words,
                              std::index_sequence<Index...>) {
    (words.emplace(kDestinations[Index].word, &DestinationAt<Index>), ...);
  }
  template <size_t Index>
  static void BorderStyleAt(Parser& p, Param) {
    p.BorderStyle(kBorderStyles[Index].style);
  }
  template <size_t... Index>
  static void AddBorderStyles(std::unordered_map<std::string_view, Action>& words,
                              std::index_sequence<Index...>) {
    (words.emplace(kBorderStyles[Index].word, &BorderStyleAt<Index>), ...);
  }

  // Every control word of the text and its destinations (kDestinations), by name. Words not here
  // are ignored (those starting with "brdr" are border styles without a closer match).
  static const std::unordered_map<std::string_view, Action>& Words() {
    // Built once, on first use, as a function-local static; the string_view keys refer to literals
    // and stay valid.
    static const std::unordered_map<std::string_view, Action> words = [] {
      std::unordered_map<std::string_view, Action> w = {
          // Document-wide settings.
          {"ansicpg", [](Parser& p, Param a) { p.codePage_ = a.Clamped(0, 65535); }},
          {"deff", [](Parser& p, Param a) { p.doc_.defaultFont = a.Or(1); }},
          {"paperw", &PageLength<&Document::paperWidth>},
          {"pgwsxn", &PageLength<&Document::paperWidth>},
          {"paperh", &PageLength<&Document::paperHeight>},
          {"pghsxn", &PageLength<&Document::paperHeight>},
          {"margt", &Margin<0>},
          {"margtsxn", &Margin<0>},
          {"margl", &Margin<1>},
          {"marglsxn", &Margin<1>},
          {"margb", &Margin<2>},
          {"margbsxn", &Margin<2>},
          {"margr", &Margin<3>},
          {"margrsxn", &Margin<3>},
          {"landscape", [](Parser& p, Param) { p.doc_.landscape = true; }},
          {"lndscpsxn", [](Parser& p, Param) { p.doc_.landscape = true; }},
          {"uc", [](Parser& p, Param a) { p.Top().uc = a.Clamped(0, 10); }},
          {"u",
           [](Parser& p, Param a) {
             if (!a.value) return;
             p.UnicodeChar(*a.value);
             p.ucSkip_ = p.Top().uc;
           }},
          // Text.
          {"par", [](Parser& p, Param) { p.EndParagraph(); }},
          {"sect", [](Parser& p, Param) { p.EndParagraph(); }},
          {"line", &Character<QChar::LineSeparator>},
          {"tab", &Character<u'\t'>},
          {"page", [](Parser& p, Param) { p.PageBreak(); }},
          {"cell", [](Parser& p, Param) { p.EndCell(); }},
          {"row", [](Parser& p, Param) { p.EndRow(); }},
          {"nestcell", [](Parser& p, Param) { p.EndParagraph(); }},
          {"nestrow", [](Parser& p, Param) { p.EndParagraph(); }},
          {"emdash", &Character<0x2014>},
          {"endash", &Character<0x2013>},
          {"bullet", &Character<0x2022>},
          {"lquote", &Character<0x2018>},
          {"rquote", &Character<0x2019>},
          {"ldblquote", &Character<0x201C>},
          {"rdblquote", &Character<0x201D>},
          {"emspace", &Character<0x2003>},
          {"enspace", &Character<0x2002>},
          // Characters.
          {"plain", [](Parser& p, Param) { p.Chars() = CharState(); }},
          {"cs", &CharNumber<&CharState::style, 0, 32767>},
          {"b", &CharFlag<&CharState::bold>},
          {"i", &CharFlag<&CharState::italic>},
          {"ul", &CharFlag<&CharState::underline>},
          {"uld", &CharFlag<&CharState::underline>},
          {"uldb", &CharFlag<&CharState::underline>},
          {"ulw", &CharFlag<&CharState::underline>},
          {"uldash", &CharFlag<&CharState::underline>},
          {"ulth", &CharFlag<&CharState::underline>},
          {"ulwave", &CharFlag<&CharState::underline>},
          {"ulnone", [](Parser& p, Param) { p.Chars().underline = false; }},
          {"strike", &CharFlag<&CharState::strike>},
          {"striked", &CharFlag<&CharState::strike>},
          {"v", &CharFlag<&CharState::hidden>},
          {"f", [](Parser& p, Param a) { p.Chars().font = a.Or(1); }},
          {"fs", &CharNumber<&CharState::halfPoints, 2, 3276>},
          {"cf", &CharNumber<&CharState::foreground, 0, kMaxTableEntries>},
          {"cb", &CharNumber<&CharState::background, 0, kMaxTableEntries>},
          {"highlight", &CharNumber<&CharState::background, 0, kMaxTableEntries>},
          {"chcbpat", &CharNumber<&CharState::background, 0, kMaxTableEntries>},
          {"super", &CharScript<Script::kSuper>},
          {"sub", &CharScript<Script::kSub>},
          {"nosupersub", [](Parser& p, Param) { p.Chars().script = Script::kNormal; }},
          // Paragraphs.
          {"pard", [](Parser& p, Param) { p.Paragraph() = ParaState(); }},
          {"s", &ParaNumber<&ParaState::style, 0, 32767>},
          {"ql", &Align<ParaAlign::kLeft>},
          {"qr", &Align<ParaAlign::kRight>},
          {"qc", &Align<ParaAlign::kCenter>},
          {"qj", &Align<ParaAlign::kJustify>},
          {"qd", &Align<ParaAlign::kJustify>},
          {"li", &ParaNumber<&ParaState::left, -kMaxTwips, kMaxTwips>},
          {"ri", &ParaNumber<&ParaState::right, -kMaxTwips, kMaxTwips>},
          {"fi", &ParaNumber<&ParaState::first, -kMaxTwips, kMaxTwips>},
          {"sb", &ParaNumber<&ParaState::before, 0, kMaxTwips>},
          {"sa", &ParaNumber<&ParaState::after, 0, kMaxTwips>},
          {"sl", &ParaNumber<&ParaState::lineSpacing, -kMaxTwips, kMaxTwips>},
          {"slmult", [](Parser& p, Param a) { p.Paragraph().lineMultiple = a.On(); }},
          {"tqr", &TabAlign<TabKind::kRight>},
          {"tqc", &TabAlign<TabKind::kCenter>},
          {"tqdec", &TabAlign<TabKind::kDecimal>},
          {"tx",
           [](Parser& p, Param a) {
             // Each \tx takes the alignment named before it (\tqr, \tqc, \tqdec) and then resets
             // it to left. Stops past kMaxTabStops are dropped, but the reset still happens.
             ParaState& pa = p.Paragraph();
             if (pa.tabs.size() < kMaxTabStops)
               pa.tabs.push_back({a.Clamped(0, kMaxTwips), pa.pendingTabKind});
             pa.pendingTabKind = TabKind::kLeft;
           }},
          {"pagebb",
           [](Parser& p, Param a) {
             // breakNamed_ records that this \pagebb came after the last paragraph mark;
             // FinishDocument uses it for the last paragraph.
             p.Paragraph().pageBreakBefore = a.On();
             p.breakNamed_ = true;
           }},
          {"cbpat", &ParaNumber<&ParaState::shading, 0, kMaxTableEntries>},
          {"intbl", [](Parser& p, Param a) { p.Paragraph().inTable = a.On(); }},
          // Tables.
          {"trowd",
           [](Parser& p, Param) {
             // A new row definition: the cell definitions, the current cell definition, the row
             // properties, padding, spacing and border_ all reset. Cells already collected in
             // cells_ are kept.
             p.rowDefs_.clear();
             p.cellDef_ = CellDef();
             p.rowProps_ = Row();
             p.paddingLeft_ = p.paddingUnit_ = 0;
             p.spacingLeft_ = p.spacingLeftUnit_ = p.spacingRight_ = p.spacingRightUnit_ = 0;
             p.border_ = nullptr;
           }},
          {"trgaph", [](Parser& p, Param a) { p.rowProps_.gap = a.Clamped(0, 1440); }},
          {"trpaddl", &RowNumber<&Parser::paddingLeft_>},
          {"trpaddfl", [](Parser& p, Param a) { p.paddingUnit_ = a.Or(0); }},
          {"trspdl", &RowNumber<&Parser::spacingLeft_>},
          {"trspdfl", [](Parser& p, Param a) { p.spacingLeftUnit_ = a.Or(0); }},
          {"trspdr", &RowNumber<&Parser::spacingRight_>},
          {"trspdfr", [](Parser& p, Param a) { p.spacingRightUnit_ = a.Or(0); }},
          {"trwWidth", [](Parser& p, Param a) { p.rowProps_.width = a.Clamped(0, kMaxTwips); }},
          {"trftsWidth", [](Parser& p, Param a) { p.rowProps_.widthUnit = Unit(a); }},
          {"clwWidth", [](Parser& p, Param a) { p.cellDef_.width = a.Clamped(0, kMaxTwips); }},
          {"clftsWidth", [](Parser& p, Param a) { p.cellDef_.widthUnit = Unit(a); }},
          {"trqc", &RowAlignment<RowAlign::kCenter>},
          {"trqr", &RowAlignment<RowAlign::kRight>},
          {"trql", &RowAlignment<RowAlign::kLeft>},
          {"clmgf", &CellFlag<&CellDef::mergeFirst>},
          {"clmrg", &CellFlag<&CellDef::merged>},
          {"clvmgf", &CellFlag<&CellDef::vmergeFirst>},
          {"clvmrg", &CellFlag<&CellDef::vmerged>},
          {"clvertalt", &CellVertical<CellAlign::kTop>},
          {"clvertalc", &CellVertical<CellAlign::kMiddle>},
          {"clvertalb", &CellVertical<CellAlign::kBottom>},
          {"clcbpat", [](Parser& p, Param a) { p.cellDef_.shading = a.Clamped(0, kMaxTableEntries); }},
          {"clbrdrt", &CellBorder<kTop>},
          {"clbrdrl", &CellBorder<kLeft>},
          {"clbrdrb", &CellBorder<kBottom>},
          {"clbrdrr", &CellBorder<kRight>},
          {"trbrdrt", &TableBorder<kTop>},
          {"trbrdrl", &TableBorder<kLeft>},
          {"trbrdrb", &TableBorder<kBottom>},
          {"trbrdrr", &TableBorder<kRight>},
          {"trbrdrh", &TableBorder<kInsideH>},
          {"trbrdrv", &TableBorder<kInsideV>},
          {"box", &OtherBorder},
          {"brdrt", &OtherBorder},
          {"brdrl", &OtherBorder},
          {"brdrb", &OtherBorder},
          {"brdrr", &OtherBorder},
          {"brdrw",
           [](Parser& p, Param a) {
             // Twips, clamped to 0..1440; a bare \brdrw gives 0. With no side selected, nothing
             // changes.
             if (p.border_) p.border_->width = Clamp(a.Or(0), 0, 1440);
           }},
          {"brdrsp", [](Parser&, Param) {}},
          {"brdrcf",
           [](Parser& p, Param a) {
             if (p.border_) p.border_->color = a.Clamped(0, kMaxTableEntries);
           }},
          {"cellx",
           [](Parser& p, Param a) {
             // Ends one cell's definition: the words since the last \cellx or \trowd are pushed
             // with this right edge, and a fresh CellDef collects the next cell. Past kMaxColumns
             // the definition is dropped and the document marked incomplete.
             p.cellDef_.right = a.Clamped(0, kMaxCellEdgeTwips);
             if (p.rowDefs_.size() < kMaxColumns) {
               p.rowDefs_.push_back(p.cellDef_);
             } else {
               p.doc_.complete = false;
             }
             p.cellDef_ = CellDef();
             p.border_ = nullptr;
           }},
      };
      // Destination and border-style words are added after the list, so a name already in the list
      // keeps its own handler.
      AddDestinations(w, std::make_index_sequence<std::size(kDestinations)>());
      AddBorderStyles(w, std::make_index_sequence<std::size(kBorderStyles)>());
      return w;
    }();
    return words;
  }

  // A destination group begins: its words and its text are read as `dest` until it closes.
  void EnterDestination(Dest dest) {
    switch (dest) {
      // The stack size at \stylesheet. OpenGroup compares against it to tell an entry's own group,
      // one level deeper, from groups inside an entry.
      case Dest::kStyleSheet: styleSheetDepth_ = stack_.size(); break;
      // -1 means the component was not named; an entry with none named becomes the automatic
      // colour.
      case Dest::kColorTable: colorRed_ = colorGreen_ = colorBlue_ = -1; break;
      case Dest::kPicture:
        // Text before the picture becomes its own run first, so the picture run lands after it.
        FlushBytes();
        picture_ = Picture();
        break;
      default: break;
    }
    Top().dest = dest;
  }

  // A border style word for the side being defined.
  void BorderStyle(QTextFrameFormat::BorderStyle style) {
    if (border_) border_->style = style;
  }

  // The page background: {\*\background{\shp{\*\shpinst{\sp{\sn fillColor}{\sv 255}}...}}}.
  void BackgroundWord(const QByteArray& word) {
    // \sn and \sv switch the current group to collecting a property's name or value. A \pict
    // inside a value group reads a picture, which FinishPicture keeps as the page image for
    // fillBlip.
    State& state = Top();
    if (word == "sn") {
      state.dest = Dest::kShapeName;
      shapeName_.clear();
    } else if (word == "sv") {
      state.dest = Dest::kShapeValue;
      shapeValue_.clear();
    } else if (word == "pict" && state.dest == Dest::kShapeValue) {
      state.dest = Dest::kPicture;
      picture_ = Picture();
    }
  }

  // A shape property ends: the fill colour is a number, 0x00BBGGRR.
  void ShapeProperty() {
    // Only fillColor is read, e.g. {\sv 255} gives QColor(255, 0, 0); a negative or non-numeric
    // value leaves pageColor invalid.
    if (shapeName_ != "fillColor") return;
    bool ok = false;
    const long long value = shapeValue_.trimmed().toLongLong(&ok);
    if (ok && value >= 0) {
      doc_.pageColor = QColor(static_cast<int>(value & 0xff), static_cast<int>((value >> 8) & 0xff),
                              static_cast<int>((value >> 16) & 0xff));
    }
  }

  // Fonts: {\fN\fcharsetC Name;} entries, or the same without braces.
  void FontTableWord(const QByteArray& word, std::optional<int> param) {
    // \f starts a new entry and clears the collected name. \fcharset and \cpg both set its code
    // page, and whichever comes last wins.
    if (word == "f") {
      font_ = Font();
      font_.number = param.value_or(0);
      fontName_.clear();
      inFont_ = true;
    } else if (word == "fcharset") {
      // documentCodePage 0 keeps unknown charsets at 0, which CommitFont and CurrentCodePage read
      // as \ansicpg.
      font_.codePage = CodePageOfCharset(param.value_or(0), 0);
    } else if (word == "cpg") {
      font_.codePage = Clamp(param.value_or(0), 0, 65535);
    } else if (word == "u") {
      // a Unicode font name character: rare; kept as '?'
      fontName_ += '?';
    }
  }

  // The name is decoded in the font's own code page, or in \ansicpg when it has none. Entries with
  // an empty name are not kept, and fonts past kMaxTableEntries are dropped.
  void CommitFont() {
    if (!inFont_) return;
    inFont_ = false;
    const int cp = font_.codePage != 0 ? font_.codePage : codePage_;
    font_.name = DecodeBytes(fontName_, cp).trimmed();
    if (font_.name.isEmpty()) return;
    if (doc_.fonts.size() < kMaxTableEntries) doc_.fonts.push_back(font_);
  }

  // Style sheet entries: {\sN ... Name;} for paragraphs, {\*\csN ... Name;} for characters;
  // their formatting words are not needed (the text carries its formats itself).
  void StyleSheetWord(const QByteArray& word, std::optional<int> param) {
    // OpenGroup reset style_ to paragraph style 0; \s or \cs sets the number and whether the entry
    // is a character style.
    if (word == "s" || word == "cs") {
      style_.number = Clamp(param.value_or(0), 0, 32767);
      style_.character = word == "cs";
    } else if (word == "u") {
      style_.name += '?';
    }
  }

  // The entry's name ends at ';' (a ';' in a name comes as \'3b).
  void CommitStyle() {
    // Paragraph style 0 is the default and is not recorded, and empty names are dropped. A
    // repeated number takes the later name while the map is below kMaxTableEntries.
    const QString name = DecodeBytes(std::exchange(style_.name, QByteArray()), codePage_).trimmed();
    std::map<int, QString>& styles = style_.character ? doc_.charStyles : doc_.paraStyles;
    if (name.isEmpty() || (!style_.character && style_.number == 0)) return;
    if (styles.size() < kMaxTableEntries) styles[style_.number] = name;
  }

  void ColorTableWord(const QByteArray& word, std::optional<int> param) {
    // Each component clamps to 0..255; a bare \red reads as 0.
    const int value = Clamp(param.value_or(0), 0, 255);
    if (word == "red") colorRed_ = value;
    if (word == "green") colorGreen_ = value;
    if (word == "blue") colorBlue_ = value;
  }

  void PictureWord(const QByteArray& word, std::optional<int> param) {
    const int value = param.value_or(0);
    // Only PNG and JPEG data are kept: the metafile and bitmap words clear usable, and the last
    // format word decides.
    if (word == "pngblip" || word == "jpegblip") {
      picture_.usable = true;
    } else if (word == "wmetafile" || word == "emfblip" || word == "macpict" ||
               word == "dibitmap" || word == "wbitmap" || word == "pmmetafile") {
      picture_.usable = false;
    } else if (word == "picw") {
      // The extents used when no goal size is given; FinishPicture multiplies them by 15 to get
      // twips.
      picture_.width = Clamp(value, 0, 100'000);
    } else if (word == "pich") {
      picture_.height = Clamp(value, 0, 100'000);
    } else if (word == "picwgoal") {
      picture_.widthGoal = Clamp(value, 0, kMaxTwips);
    } else if (word == "pichgoal") {
      picture_.heightGoal = Clamp(value, 0, kMaxTwips);
    } else if (word == "picscalex") {
      picture_.scaleX = Clamp(value, 1, 1000);
    } else if (word == "picscaley") {
      picture_.scaleY = Clamp(value, 1, 1000);
    }
  }

  // Consumes count raw bytes, or fewer when the input ends first, which marks the document
  // incomplete. The bytes are kept only as data of a picture that is not skipped and not already
  // too big.
  void Binary(int count) {
    const size_t available = size_ - pos_;
    // A zero or negative count consumes nothing.
    const size_t n = count <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(count), available);
    if (!Skipping() && Top().dest == Dest::kPicture && !picture_.tooBig) {
      if (picture_.data.size() + static_cast<qsizetype>(n) > kMaxImageBytes()) {
        picture_.tooBig = true;
      } else {
        picture_.data.append(in_.data() + pos_, static_cast<qsizetype>(n));
      }
    }
    if (count > 0 && static_cast<size_t>(count) > available) doc_.complete = false;
    pos_ += n;
  }

  static qsizetype kMaxImageBytes() { return 64 * 1024 * 1024; }

  void TextByte(char c) {
    firstInGroup_ = false;
    if (Skipping()) return;
    switch (Top().dest) {
      case Dest::kFontTable:
        if (c == ';') {
          CommitFont();
        } else {
          fontName_ += c;
        }
        return;
      case Dest::kColorTable:
        if (c == ';') {
          if (doc_.colors.size() < kMaxTableEntries) {
            // e.g. ';' after only \red255 gives QColor(255, 0, 0); ';' with no component named
            // gives an invalid QColor, the automatic colour at index 0.
            doc_.colors.push_back(colorRed_ < 0 && colorGreen_ < 0 && colorBlue_ < 0
                                      ? QColor()
                                      : QColor(std::max(colorRed_, 0), std::max(colorGreen_, 0),
                                               std::max(colorBlue_, 0)));
          }
          colorRed_ = colorGreen_ = colorBlue_ = -1;
        }
        return;
      case Dest::kStyleSheet:
        if (c == ';') {
          CommitStyle();
        } else if (style_.name.size() < 256) {
          style_.name += c;
        }
        return;
      case Dest::kShapeName:
      case Dest::kShapeValue: {
        // Shape names and values are capped at 64 bytes.
        QByteArray& text = Top().dest == Dest::kShapeName ? shapeName_ : shapeValue_;
        if (text.size() < 64) text += c;
        return;
      }
      // Text directly in the background group or in its shape is ignored.
      case Dest::kBackground: return;
      case Dest::kPicture: {
        const int nibble = HexValue(c);
        // Whitespace and other non-hex bytes in hex data are passed over; an odd last digit stays
        // in halfByte and is never written.
        if (nibble < 0 || picture_.tooBig) return;
        if (picture_.halfByte < 0) {
          picture_.halfByte = nibble;
        } else {
          // Tested before appending, so data never exceeds kMaxImageBytes. Past it the picture is
          // too big, and FinishPicture drops it and marks the document incomplete.
          if (picture_.data.size() >= kMaxImageBytes()) {
            picture_.tooBig = true;
            return;
          }
          picture_.data += static_cast<char>(picture_.halfByte * 16 + nibble);
          picture_.halfByte = -1;
        }
        return;
      }
      default: break;
    }
    if (ucSkip_ > 0) {
      --ucSkip_;
      return;
    }
    ByteOfText(c);
  }

  // A byte of text in the code page of the current font, decoded when the run ends.
  void ByteOfText(char c) {
    // Also reached from \' and escaped symbols, so the font and style name collectors are handled
    // here too. Hidden (\v) text is dropped.
    if (Skipping()) return;
    if (Top().dest == Dest::kFontTable) {
      fontName_ += c;
      return;
    }
    if (Top().dest == Dest::kStyleSheet) {
      if (style_.name.size() < 256) style_.name += c;
      return;
    }
    if (Top().dest != Dest::kText || Top().chars.hidden) return;
    const int cp = CurrentCodePage();
    // Bytes are decoded together, so a byte pair of a double-byte page such as 932 gives one
    // character. A change of code page or format flushes first, e.g. switching to a \fcharset238
    // font starts a run decoded as 1250.
    if (!pending_.isEmpty() && (pendingCp_ != cp || !(pendingChars_ == Top().chars))) FlushBytes();
    pendingCp_ = cp;
    pendingChars_ = Top().chars;
    pending_ += c;
  }

  // Called before any step that must separate runs: braces, Unicode text, pictures, paragraph
  // marks and character format words.
  void FlushBytes() {
    if (pending_.isEmpty()) return;
    const QByteArray bytes = std::exchange(pending_, QByteArray());
    AddText(DecodeBytes(bytes, pendingCp_), pendingChars_);
  }

  // Uses the group's \f, or \deff when none was given. A font not in the table, or one without its
  // own code page, uses \ansicpg.
  int CurrentCodePage() const {
    const int number = Top().chars.font >= 0 ? Top().chars.font : doc_.defaultFont;
    for (const Font& font : doc_.fonts) {
      if (font.number == number) return font.codePage != 0 ? font.codePage : codePage_;
    }
    return codePage_;
  }

  void UnicodeChar(int value) {
    if (Top().dest == Dest::kFontTable) {
      fontName_ += '?';
      return;
    }
    if (Top().dest != Dest::kText || Top().chars.hidden) return;
    // 16-bit units, written signed by most writers; anything else is no character.
    const char16_t unit = value < -32768 || value > 65535
                              ? char16_t{0xFFFD}
                              : static_cast<char16_t>(value < 0 ? value + 65536 : value);
    if (QChar::isHighSurrogate(unit)) {
      FlushBytes();
      highSurrogate_ = unit;
      return;
    }
    QString text;
    // A low surrogate with no high one waiting becomes U+FFFD.
    if (QChar::isLowSurrogate(unit)) {
      if (highSurrogate_ != 0) {
        text += QChar(highSurrogate_);
        text += QChar(unit);
      } else {
        text += QChar(0xFFFD);
      }
    } else {
      text += QChar(unit);
    }
    highSurrogate_ = 0;
    Text(text);
  }

  void Text(const QString& text) {
    if (Skipping() || Top().dest != Dest::kText || Top().chars.hidden) return;
    FlushBytes();
    AddText(text, Top().chars);
  }

  // Text joins the last run when that run is text with equal formats; a picture run always starts
  // a new one.
  void AddText(const QString& text, const CharState& chars) {
    if (text.isEmpty()) return;
    std::vector<kavrich::rtf::Run>& runs = para_.runs;
    if (!runs.empty() && runs.back().image.isEmpty() && runs.back().chars == chars) {
      runs.back().text += text;
    } else {
      kavrich::rtf::Run run;
      run.text = text;
      run.chars = chars;
      runs.push_back(std::move(run));
    }
  }

  // Unusable formats, empty data and oversized pictures give no run; only an oversized one marks
  // the document incomplete.
  void FinishPicture() {
    if (!picture_.usable || picture_.tooBig || picture_.data.isEmpty()) {
      if (picture_.tooBig) doc_.complete = false;
      return;
    }
    // Inside a shape value the picture is the page background, kept only for the fillBlip
    // property; it never becomes a run.
    if (stack_.size() >= 2 && stack_[stack_.size() - 2].dest == Dest::kShapeValue) {
      if (shapeName_ == "fillBlip") doc_.pageImage = std::move(picture_.data);
      picture_ = Picture();
      return;
    }
    kavrich::rtf::Run run;
    run.image = std::move(picture_.data);
    // The goal size if given, else the extent times 15, then scaled by percent, e.g. picw 200, no
    // goal and picscalex 50 give 200*15*50/100 = 1500 twips.
    const auto goal = [](int goalTwips, int pixels, int scale) {
      const long long twips = goalTwips > 0 ? goalTwips : static_cast<long long>(pixels) * 15;
      return Clamp(twips * scale / 100, 0, kMaxTwips);
    };
    run.widthTwips = goal(picture_.widthGoal, picture_.width, picture_.scaleX);
    run.heightTwips = goal(picture_.heightGoal, picture_.height, picture_.scaleY);
    // The picture group sits inside the text's group: its characters are the text's.
    run.chars = stack_.size() >= 2 ? stack_[stack_.size() - 2].chars : CharState();
    para_.runs.push_back(std::move(run));
    picture_ = Picture();
  }

  // After text, \page ends that paragraph and the next one starts a page; at the start of an empty
  // paragraph it only flags that paragraph.
  void PageBreak() {
    FlushBytes();
    if (!para_.runs.empty()) EndParagraph();
    para_.pageBreakBefore = true;
  }

  // The paragraph mark: the paragraph takes the properties in force now.
  Para TakeParagraph() {
    FlushBytes();
    Para para = std::exchange(para_, Para());
    // Reset at every mark, so FinishDocument sees only a \pagebb given after the last one.
    breakNamed_ = false;
    para.props = Top().para;
    para.mark = Top().chars;
    if (para.props.pageBreakBefore) para.pageBreakBefore = true;
    // No page starts inside a table cell: word processors show a cell's text whole there.
    if (para.props.inTable) para.pageBreakBefore = false;
    return para;
  }

  // Paragraphs marked \intbl collect in the open cell until \cell. Any other paragraph first
  // closes an open table, so the table stays before it in the body.
  void EndParagraph() {
    Para para = TakeParagraph();
    if (para.props.inTable) {
      cell_.paras.push_back(std::move(para));
      return;
    }
    CloseTable();
    doc_.body.emplace_back(std::move(para));
  }

  void EndCell() {
    cell_.paras.push_back(TakeParagraph());
    cells_.push_back(std::exchange(cell_, Cell()));
  }

  // Text after the last \cell becomes one more cell. A cell that has paragraphs but no \cell is
  // added as it is.
  void EndRow() {
    FlushBytes();
    if (!para_.runs.empty()) {
      EndCell();
    } else if (!cell_.paras.empty()) {
      cells_.push_back(std::exchange(cell_, Cell()));
    }
    // Also drops a page break flagged on an empty pending paragraph.
    para_ = Para();
    // Copies the current definition; rowProps_ and rowDefs_ stay in force for later rows until the
    // next \trowd.
    Row row = rowProps_;
    row.defs = rowDefs_;
    row.cells = std::exchange(cells_, {});
    // Units other than twips (3) are "none given".
    if (paddingUnit_ == 3) row.padding = paddingLeft_;
    // e.g. \trspdl50\trspdfl3\trspdr50\trspdfr3 gives spacing 100; with only the left side in
    // twips it gives 50.
    if (spacingLeftUnit_ == 3 || spacingRightUnit_ == 3) {
      row.spacing =
          (spacingLeftUnit_ == 3 ? spacingLeft_ : 0) + (spacingRightUnit_ == 3 ? spacingRight_ : 0);
    }
    // A row joins the last table only while that table is open and is still the last item of the
    // body; otherwise a new table starts.
    if (!tableOpen_ || doc_.body.empty() || !std::holds_alternative<Table>(doc_.body.back())) {
      doc_.body.emplace_back(Table());
      tableOpen_ = true;
    }
    std::get<Table>(doc_.body.back()).rows.push_back(std::move(row));
  }

  // A paragraph outside a table ends the table; cells without their \row still make a row.
  void CloseTable() {
    if (!cells_.empty() || !cell_.paras.empty()) EndRow();
    tableOpen_ = false;
  }

  // finished_ ends Run's loop and keeps Run from calling this a second time.
  void FinishDocument() {
    finished_ = true;
    // The text after the last \par is the last paragraph, even when empty. Empty, it takes no
    // page break from the properties in force (\pagebb of the paragraph before): that would
    // print a blank page. A \page at the very end, or its own \pagebb, still gives one.
    const bool breakAsked = para_.pageBreakBefore || (breakNamed_ && Top().para.pageBreakBefore);
    Para last = TakeParagraph();
    // TakeParagraph copied the \pagebb in force; an empty last paragraph drops it unless the break
    // was asked for it.
    if (last.runs.empty() && !breakAsked) last.pageBreakBefore = false;
    // An empty paragraph that starts a page is ended by its own \par when it is the last one, as
    // word processors drop an empty last paragraph, its break with it: nothing after that \par
    // (its properties still in force, no \pard) is a paragraph of its own.
    if (last.runs.empty() && !breakAsked && last.props.pageBreakBefore && !last.props.inTable &&
        EndsInEmptyBreak()) {
      CloseTable();
      return;
    }
    // Still \intbl after the last row, with nothing in it: no new row.
    const bool rowOpen = !cells_.empty() || !cell_.paras.empty() || !last.runs.empty();
    // An open row takes the last paragraph as its final cell, and an empty paragraph follows the
    // table, so the body never ends in a table on this path.
    if (last.props.inTable && rowOpen) {
      cell_.paras.push_back(std::move(last));
      CloseTable();
      doc_.body.emplace_back(Para());
    } else {
      CloseTable();
      doc_.body.emplace_back(std::move(last));
    }
  }

  // True when the body ends in an empty paragraph that starts a page.
  bool EndsInEmptyBreak() const {
    if (doc_.body.empty()) return false;
    const Para* para = std::get_if<Para>(&doc_.body.back());
    return para != nullptr && para->runs.empty() && para->pageBreakBefore;
  }

  // halfByte holds the first hex digit of a pair (-1: none); usable is set only by \pngblip or
  // \jpegblip; the scales are percents.
  struct Picture {
    QByteArray data;
    int halfByte = -1;
    bool usable = false;
    bool tooBig = false;
    int width = 0, height = 0, widthGoal = 0, heightGoal = 0, scaleX = 100, scaleY = 100;
  };

  // Not owned: the bytes must outlive the parser; Parse uses it within one call.
  QByteArrayView in_;
  const size_t size_;
  size_t pos_ = 0;
  std::vector<State> stack_;
  int overflow_ = 0;  // groups opened beyond the depth limit, skipped whole
  bool firstInGroup_ = false;
  bool starPending_ = false;
  bool finished_ = false;  // the document's group has closed: what follows is no document
  int ucSkip_ = 0;
  int codePage_ = 1252;  // \ansi without \ansicpg
  char16_t highSurrogate_ = 0;

  // Text bytes not yet decoded, all in pendingCp_ and with pendingChars_.
  QByteArray pending_;
  int pendingCp_ = 1250;
  CharState pendingChars_;

  // The font table entry being read, committed at ';' or at its closing brace.
  Font font_;
  QByteArray fontName_;
  bool inFont_ = false;
  int colorRed_ = -1, colorGreen_ = -1, colorBlue_ = -1;
  Picture picture_;
  QByteArray shapeName_, shapeValue_;
  struct StyleEntry {
    int number = 0;
    bool character = false;
    QByteArray name;
  } style_;
  size_t styleSheetDepth_ = 0;  // the group depth of \stylesheet

  // The paragraph being collected; its properties come from the State at its mark.
  Para para_;
  bool breakNamed_ = false;  // \pagebb given since the last paragraph mark
  // The cell being filled; cells_ holds the finished cells of the current row.
  Cell cell_;
  std::vector<Cell> cells_;
  std::vector<CellDef> rowDefs_;
  CellDef cellDef_;
  Row rowProps_;  // the properties of the row being defined (no cells)
  int paddingLeft_ = 0, paddingUnit_ = 0;
  int spacingLeft_ = 0, spacingLeftUnit_ = 0, spacingRight_ = 0, spacingRightUnit_ = 0;
  Border* border_ = nullptr;  // the side being defined: of cellDef_ or of rowProps_
  // Whether the body's last Table still takes rows; cleared by any paragraph outside a table.
  bool tableOpen_ = false;

  Document doc_;
};

}  // namespace

// A fresh parser for each call. complete is false when the input was cut short, nested too deep or
// over a limit; what was read is still returned.
Document Parse(QByteArrayView rtf) { return Parser(rtf).Run(); }

}  // namespace rtf
}  // namespace kavrich
