// TqlSqlParser: cuts the text of an SQL script into tokens and groups them into statements at
// every ";" token. It reads the text from a source piece by piece and hands out one statement at
// a time, so it holds about as much of the script as its largest statement. It knows no grammar:
// it recognises keywords, string literals, quoted names, brackets, separators and operators, and
// drops blanks and comments. Every token keeps its kind, so a string literal is only ever a
// value: the literal ';' ends no statement and the literal 'FROM' is no keyword. One parser
// belongs to one script runner and one thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KaContainers.h"

enum class TqlSqlTokenKind : uint8_t {
  kKeyword,     // one of the keyword table, upper case whatever the script wrote
  kWord,        // a run of characters as written: names, numbers, table.field, seq.nextval
  kLiteral,     // the text between apostrophes, escapes resolved
  kQuotedName,  // the text between double quotes, ASCII letters upper-cased
  kSeparator,   // "(", ")", ",", ";" or a lone double quote
  kOperator,    // "=" or "<>"
};

struct TqlSqlToken {
  TqlSqlTokenKind kind = TqlSqlTokenKind::kWord;
  std::string text;

  bool operator==(const TqlSqlToken&) const = default;

  // Whether the token is this piece of syntax: a keyword, word, separator or operator whose text
  // equals it without regard to ASCII case. A literal or a quoted name never is: they are a
  // value and a name, whatever their text.
  bool Is(std::string_view syntax) const;
  bool IsLiteral() const { return kind == TqlSqlTokenKind::kLiteral; }
  // The separator ";" that ends a statement.
  bool IsStatementEnd() const { return kind == TqlSqlTokenKind::kSeparator && text == ";"; }
};

// One statement: its tokens, the last one the separator ";".
using TqlSqlTokens = KaVector<TqlSqlToken>;
using TqlSqlStatements = std::vector<TqlSqlTokens>;

// Zeroes every byte the tokens' texts hold (a script may hold a password) and empties the list;
// the list keeps its room.
void WipeTokens(TqlSqlTokens& tokens);

// A character of the script that code page 1250 cannot hold: where it stands in the text (a byte
// offset; the text holds "?" there), its code point and its line, counted from 1.
struct TqlSqlUnstorable {
  uint64_t offset = 0;
  char32_t code = 0;
  uint32_t line = 0;
};

// Where the tokenizer takes its text (code page 1250) from, piece by piece.
class TqlSqlSource {
 public:
  virtual ~TqlSqlSource() = default;
  // Copies up to room further bytes of the text to `to`; returns how many, 0 at the text's end.
  // May raise errors of the system's own family.
  virtual size_t Read(char* to, size_t room) = 0;
  // The characters the code page cannot hold among the bytes read so far, in text order. The
  // reader takes them off the front as it passes them.
  std::deque<TqlSqlUnstorable>& Unstorable() { return unstorable_; }

 protected:
  std::deque<TqlSqlUnstorable> unstorable_;
};

// A text in memory (not copied; it must outlive the source).
class TqlSqlTextSource : public TqlSqlSource {
 public:
  TqlSqlTextSource(const char* text, size_t length) : text_(text), length_(length) {}
  size_t Read(char* to, size_t room) override;

 private:
  const char* text_;
  size_t length_;
  size_t pos_ = 0;
};

class TqlSqlParser {
 public:
  // Builds the fixed tables; holds no text yet.
  TqlSqlParser();
  TqlSqlParser(const TqlSqlParser&) = delete;
  TqlSqlParser& operator=(const TqlSqlParser&) = delete;
  // Wipes what it holds of the text.
  virtual ~TqlSqlParser();

  // Starts reading statements from the source (not owned; it must outlive the reading, which
  // ends when Next gives false or raises, or at Stop). Drops any reading still going on.
  void Start(TqlSqlSource& source);
  // Puts the next statement of the text into statement (its old tokens wiped and replaced) and,
  // when unstorable is given, the first character of its tokens that the code page cannot hold
  // (none when all can be stored). False at the end of the text: tokens after the last ";" are
  // dropped. Raises DbDescError 2018 (a keyword run on into a word), 2019 (a quoted name empty or
  // not closed), 2033 (a string literal not closed) and the source's errors; the reading ends
  // then.
  bool Next(TqlSqlTokens& statement, std::optional<TqlSqlUnstorable>* unstorable = nullptr);
  // Ends the reading and wipes what it holds of the text.
  void Stop();
  // Tokenizes the whole source without keeping a token and raises the first token error, as
  // reading it statement by statement would; nothing else.
  void Check(TqlSqlSource& source);

  // The whole text at once: appends its statements to statements. An error leaves statements
  // without any statement of this call.
  void Parse(const char* text, size_t length, TqlSqlStatements& statements);

 private:
  // One pass of the steps below, each starting where the previous one stopped.
  void Pass();
  void SkipBlanks();
  void SkipComment();
  void ReadQuotedOrLiteral();
  void ReadKeyword();
  void ReadBracket();
  void ReadSeparator();
  void ReadWord();
  void ReadOperator();
  void ReadStringLiteral();
  void ReadQuotedName();
  // Adds the token of text bytes [start, end); a ";" ends the statement being read.
  void Add(TqlSqlTokenKind kind, std::string text, uint64_t start, uint64_t end);

  // Whether byte p of the text exists, reading on from the source as far as needed.
  bool Has(uint64_t p);
  // Byte p of the text; Has(p) must have said so.
  char At(uint64_t p) const { return buf_[static_cast<size_t>(p - base_)]; }
  // Whether the text from p on starts with s (all of it read).
  bool Matches(uint64_t p, std::string_view s);
  // Reads more of the source into the buffer, dropping bytes no step looks at again; false at
  // the text's end.
  bool Fill();
  // Zeroes the bytes of the buffer that no step reads again (before pos_ - 1).
  void WipeRead();
  // The text bytes [from, to) as they stand, and with the escapes of a literal resolved.
  std::string Bytes(uint64_t from, uint64_t to) const;
  std::string LiteralText(uint64_t from, uint64_t to) const;

  bool IsBlank(char c) const;
  bool IsSeparator(char c) const;
  // The index of the comment whose opener starts at position p, or -1.
  int CommentAt(uint64_t p);
  bool IsEscaped(uint64_t p) const { return p > 0 && At(p - 1) == escape_; }

  // The text read so far: bytes [base_, base_ + have_) in buf_. The steps look at no byte
  // before pos_ - 1 (a word looks back one byte for an escape), so the bytes before it can go.
  TqlSqlSource* source_ = nullptr;
  std::vector<char> buf_;
  uint64_t base_ = 0;
  size_t have_ = 0;
  size_t wiped_ = 0;  // buf_ is zero before this index
  bool ended_ = true;
  uint64_t pos_ = 0;
  bool keep_ = true;  // false while Check runs: no token is built

  // The statement being read and the one finished by the last pass, with the first character
  // of their tokens the code page cannot hold.
  TqlSqlTokens current_;
  TqlSqlTokens done_;
  bool ready_ = false;
  std::optional<TqlSqlUnstorable> currentBad_;
  std::optional<TqlSqlUnstorable> doneBad_;

  // Fixed tables, filled by the constructor.
  std::vector<std::string> keywords_;
  std::vector<std::pair<std::string, std::string>> comments_;  // opener, closer
  std::string blanks_;
  std::string separators_;
  std::vector<std::string> operators_;
  char stringQuote_ = '\'';
  char escape_ = '\\';
  char nameQuote_ = '"';
};
