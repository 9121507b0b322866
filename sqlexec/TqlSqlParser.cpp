#include "TqlSqlParser.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "DbDescError.h"
#include "KavUtils.h"

namespace {

[[noreturn]] void RaiseTokenError(int code, int line, const std::string& arg) {
  throw DbDescError(code, KavErrPos("TqlSqlParser", "", line), StringVector(arg));
}

}  // namespace

bool TqlSqlToken::Is(std::string_view syntax) const {
  if (kind == TqlSqlTokenKind::kLiteral || kind == TqlSqlTokenKind::kQuotedName) return false;
  if (text.size() != syntax.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (UpperChar(text[i]) != UpperChar(syntax[i])) return false;
  return true;
}

TqlSqlParser::TqlSqlParser()
    : keywords_{"INSERT",     "INTO",         "VALUES", "DELETE",   "FROM",       "WHERE",
                "UPDATE",     "SET",          "COMMIT", "ROLLBACK", "SELECT",     "LIKE",
                "ORDER",      "BY",           "DESC",   "DESCRIBE", "AND",        "SYSDATE",
                "CREATE",     "ALTER",        "DROP",   "DATABASE", "TABLESPACE", "TABLE",
                "SEQUENCE",   "INCREMENT_BY", "START",  "WITH",     "MAXVALUE",   "MINVALUE",
                "NOMAXVALUE", "NOMINVALUE",   "CYCLE",  "NOCYCLE",  "CACHE",      "NOCACHE",
                "GRANT",      "REVOKE",       "TO"},
      // A "--" comment ends at a line end: LF, which also ends a CR LF.
      comments_{{"/*", "*/"}, {"--", "\n"}},
      blanks_(" \t\r\n"),
      separators_(",;()\""),
      operators_{"=", "<>"} {}

void TqlSqlParser::Parse(const char* text, size_t length, TqlSqlStatements& statements) {
  text_.assign(text, text + length);
  text_.push_back('\0');
  length_ = length;
  pos_ = 0;
  tokens_.clear();
  const size_t before = statements.size();
  statements_ = &statements;
  try {
    Tokenize();
  } catch (...) {
    statements.resize(before);
    statements_ = nullptr;
    tokens_.clear();
    throw;
  }
  statements_ = nullptr;
  // Tokens after the last ";" are no statement.
  tokens_.clear();
}

void TqlSqlParser::Add(TqlSqlTokenKind kind, std::string text) {
  tokens_.push_back({kind, std::move(text)});
  if (!tokens_.back().IsStatementEnd()) return;
  // The statement moves out whole; the next one gets room for as many tokens.
  const size_t size = tokens_.size();
  statements_->push_back(std::move(tokens_));
  tokens_ = TqlSqlTokens();
  tokens_.reserve(size);
}

void TqlSqlParser::Tokenize() {
  while (!AtEnd()) {
    const size_t start = pos_;
    SkipBlanks();
    SkipComment();
    ReadQuotedOrLiteral();
    ReadKeyword();
    ReadBracket();
    ReadSeparator();
    ReadWord();
    ReadOperator();
    if (pos_ == start) ++pos_;  // every byte is taken by some step; never loop on one
  }
}

bool TqlSqlParser::IsBlank(char c) const {
  return c != '\0' && blanks_.find(c) != std::string::npos;
}

bool TqlSqlParser::IsSeparator(char c) const {
  return c != '\0' && separators_.find(c) != std::string::npos;
}

int TqlSqlParser::CommentAt(size_t p) const {
  for (size_t i = 0; i < comments_.size(); ++i) {
    const std::string& opener = comments_[i].first;
    if (p + opener.size() <= length_ && std::memcmp(&text_[p], opener.data(), opener.size()) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

void TqlSqlParser::SkipBlanks() {
  while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
}

void TqlSqlParser::SkipComment() {
  if (AtEnd()) return;
  const int which = CommentAt(pos_);
  if (which < 0) return;
  pos_ += comments_[static_cast<size_t>(which)].first.size();
  const std::string& closer = comments_[static_cast<size_t>(which)].second;
  // An unclosed comment runs to the end of the text; the position never passes the end.
  for (size_t p = pos_; p + closer.size() <= length_; ++p) {
    if (std::memcmp(&text_[p], closer.data(), closer.size()) == 0) {
      pos_ = p + closer.size();
      return;
    }
  }
  pos_ = length_;
}

void TqlSqlParser::ReadQuotedOrLiteral() {
  if (AtEnd()) return;
  if (text_[pos_] == nameQuote_)
    ReadQuotedName();
  else if (text_[pos_] == stringQuote_)
    ReadStringLiteral();
}

void TqlSqlParser::ReadStringLiteral() {
  ++pos_;  // the opening apostrophe
  std::string value;
  // A backslash takes the next byte as it stands, so '\\' is one backslash and the apostrophe
  // after it closes the literal; the backslash itself is dropped.
  bool escaped = false;
  for (;;) {
    if (AtEnd()) RaiseTokenError(kDbErrArgumentsOnly, __LINE__, value);
    const char c = text_[pos_];
    if (escaped) {
      value += c;
      escaped = false;
    } else if (c == escape_) {
      escaped = true;
    } else if (c == stringQuote_) {
      break;
    } else {
      value += c;
    }
    ++pos_;
  }
  Add(TqlSqlTokenKind::kLiteral, std::move(value));
  ++pos_;  // the closing apostrophe
}

void TqlSqlParser::ReadQuotedName() {
  ++pos_;  // the opening double quote
  std::string name;
  while (!AtEnd() && text_[pos_] != nameQuote_) name += text_[pos_++];
  if (AtEnd() || name.empty()) RaiseTokenError(kDbErrBadObjectName, __LINE__, name);
  std::transform(name.begin(), name.end(), name.begin(), UpperChar);
  Add(TqlSqlTokenKind::kQuotedName, std::move(name));
  ++pos_;  // the closing double quote
}

void TqlSqlParser::ReadKeyword() {
  if (AtEnd()) return;
  // Every keyword starts with a letter: most positions are settled by their first byte.
  const char first = UpperChar(text_[pos_]);
  if (first < 'A' || first > 'Z') return;
  const std::string* best = nullptr;
  for (const auto& kw : keywords_) {
    if (kw[0] != first) continue;
    if (pos_ + kw.size() > length_ || (best && kw.size() <= best->size())) continue;
    bool same = true;
    for (size_t i = 0; i < kw.size() && same; ++i) same = UpperChar(text_[pos_ + i]) == kw[i];
    if (same) best = &kw;
  }
  if (!best) return;
  // The end of the text is neither a blank nor a separator.
  const size_t after = pos_ + best->size();
  if (after >= length_ || !(IsBlank(text_[after]) || IsSeparator(text_[after])))
    RaiseTokenError(kDbErrBadKeyword, __LINE__, *best);
  Add(TqlSqlTokenKind::kKeyword, *best);
  pos_ = after;
}

void TqlSqlParser::ReadBracket() {
  if (AtEnd() || (text_[pos_] != '(' && text_[pos_] != ')')) return;
  Add(TqlSqlTokenKind::kSeparator, std::string(1, text_[pos_++]));
}

void TqlSqlParser::ReadSeparator() {
  if (AtEnd() || !IsSeparator(text_[pos_])) return;
  Add(TqlSqlTokenKind::kSeparator, std::string(1, text_[pos_++]));
}

void TqlSqlParser::ReadWord() {
  if (AtEnd() || text_[pos_] == stringQuote_) return;
  std::string word;
  while (!AtEnd()) {
    const char c = text_[pos_];
    const bool escaped = IsEscaped(pos_);
    const bool notEqualSign = pos_ + 1 < length_ && text_[pos_] == '<' && text_[pos_ + 1] == '>';
    if ((IsBlank(c) && !escaped) || (IsSeparator(c) && !escaped) || CommentAt(pos_) >= 0 ||
        (c == '=' && !escaped) || notEqualSign)
      break;
    word += c;
    ++pos_;
  }
  if (!word.empty()) Add(TqlSqlTokenKind::kWord, std::move(word));
}

void TqlSqlParser::ReadOperator() {
  if (AtEnd()) return;
  for (const auto& op : operators_) {
    if (pos_ + op.size() <= length_ && std::memcmp(&text_[pos_], op.data(), op.size()) == 0) {
      Add(TqlSqlTokenKind::kOperator, op);
      pos_ += op.size();
      return;
    }
  }
}
