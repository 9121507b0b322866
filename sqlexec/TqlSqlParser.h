// TqlSqlParser: cuts the text of an SQL script into tokens in one run and groups them into
// statements at every ";" token. It knows no grammar: it recognises keywords, string literals,
// quoted names, brackets, separators and operators, and drops blanks and comments. Every token
// keeps its kind, so a string literal is only ever a value: the literal ';' ends no statement and
// the literal 'FROM' is no keyword. One parser belongs to one script runner and one thread.
#pragma once
#include <cstddef>
#include <cstdint>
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

class TqlSqlParser {
 public:
  // Builds the fixed tables; holds no text yet.
  TqlSqlParser();
  TqlSqlParser(const TqlSqlParser&) = delete;
  TqlSqlParser& operator=(const TqlSqlParser&) = delete;
  virtual ~TqlSqlParser() = default;

  // Tokenizes length bytes of text (no NUL needed) and appends its statements to statements;
  // a statement ends at each separator ";", and tokens after the last one are dropped. Raises
  // DbDescError 2018 (a keyword run on into a word), 2019 (a quoted name empty or not closed)
  // or 2033 (a string literal not closed); an error leaves statements without any statement of
  // this call. May be called again.
  void Parse(const char* text, size_t length, TqlSqlStatements& statements);

 private:
  void Tokenize();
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
  // Appends the token to the statement being read; a ";" moves that statement into the output.
  void Add(TqlSqlTokenKind kind, std::string text);

  bool AtEnd() const { return pos_ >= length_; }
  bool IsBlank(char c) const;
  bool IsSeparator(char c) const;
  // The index of the comment whose opener starts at position p, or -1.
  int CommentAt(size_t p) const;
  bool IsEscaped(size_t p) const { return p > 0 && text_[p - 1] == escape_; }

  // The text: a copy of the script with a NUL after it; pos_ never exceeds length_.
  std::vector<char> text_;
  size_t length_ = 0;
  size_t pos_ = 0;
  TqlSqlTokens tokens_;                     // of the statement being read
  TqlSqlStatements* statements_ = nullptr;  // where Parse puts the statements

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
