#include "TqlSqlParser.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "DbDescError.h"
#include "KaPassword.h"
#include "KavUtils.h"

namespace {

// The piece of text the parser reads at a time; a statement longer than that grows the buffer.
constexpr size_t kChunk = 64 * 1024;

[[noreturn]] void RaiseTokenError(int code, int line, const std::string& arg) {
  throw DbDescError(code, KavErrPos("TqlSqlParser", "", line), StringVector(arg));
}

void Wipe(std::vector<char>& bytes) {
  if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
}

// Room for more tokens. The list is moved by hand, so that the texts left behind in the old room
// (a short text lives inside its token) are wiped before the room is freed.
void GrowTokens(TqlSqlTokens& tokens) {
  TqlSqlTokens bigger;
  bigger.reserve(std::max<size_t>(16, tokens.capacity() * 2));
  for (TqlSqlToken& token : tokens) bigger.push_back(std::move(token));
  WipeTokens(tokens);
  tokens.swap(bigger);
}

}  // namespace

bool TqlSqlToken::Is(std::string_view syntax) const {
  if (kind == TqlSqlTokenKind::kLiteral || kind == TqlSqlTokenKind::kQuotedName) return false;
  if (text.size() != syntax.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (UpperChar(text[i]) != UpperChar(syntax[i])) return false;
  return true;
}

void WipeTokens(TqlSqlTokens& tokens) {
  for (TqlSqlToken& token : tokens) KaPassword::Wipe(token.text);
  tokens.clear();
}

size_t TqlSqlTextSource::Read(char* to, size_t room) {
  const size_t n = std::min(room, length_ - pos_);
  if (n > 0) std::memcpy(to, text_ + pos_, n);
  pos_ += n;
  return n;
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

TqlSqlParser::~TqlSqlParser() { Stop(); }

void TqlSqlParser::Start(TqlSqlSource& source) {
  Stop();
  source_ = &source;
  ended_ = false;
  keep_ = true;
  if (buf_.size() < kChunk) buf_.resize(kChunk);
}

void TqlSqlParser::Stop() {
  source_ = nullptr;
  ended_ = true;
  Wipe(buf_);
  base_ = 0;
  have_ = 0;
  wiped_ = 0;
  pos_ = 0;
  ready_ = false;
  WipeTokens(current_);
  WipeTokens(done_);
  currentBad_.reset();
  doneBad_.reset();
}

bool TqlSqlParser::Next(TqlSqlTokens& statement, std::optional<TqlSqlUnstorable>* unstorable) {
  if (!source_) return false;
  try {
    while (!ready_ && Has(pos_)) Pass();
  } catch (...) {
    Stop();
    throw;
  }
  if (!ready_) {
    Stop();
    return false;
  }
  ready_ = false;
  // The statement is in its tokens now: the bytes it was read from go.
  WipeRead();
  statement.swap(done_);
  WipeTokens(done_);
  if (unstorable) *unstorable = doneBad_;
  doneBad_.reset();
  return true;
}

void TqlSqlParser::Check(TqlSqlSource& source) {
  Start(source);
  keep_ = false;
  TqlSqlTokens none;
  while (Next(none)) {}
}

void TqlSqlParser::Parse(const char* text, size_t length, TqlSqlStatements& statements) {
  TqlSqlTextSource source(text, length);
  const size_t before = statements.size();
  Start(source);
  try {
    TqlSqlTokens statement;
    while (Next(statement)) statements.push_back(std::move(statement));
  } catch (...) {
    statements.resize(before);
    throw;
  }
}

void TqlSqlParser::WipeRead() {
  const uint64_t before = pos_ > 0 ? pos_ - 1 : 0;
  if (before <= base_ + wiped_) return;
  const size_t upTo = static_cast<size_t>(before - base_);
  sodium_memzero(buf_.data() + wiped_, upTo - wiped_);
  wiped_ = upTo;
}

bool TqlSqlParser::Has(uint64_t p) {
  while (p >= base_ + have_)
    if (!Fill()) return false;
  return true;
}

bool TqlSqlParser::Fill() {
  if (ended_ || !source_) return false;
  // No step looks before pos_ - 1 again.
  const uint64_t keep = pos_ > 0 ? pos_ - 1 : 0;
  if (keep > base_) {
    const size_t drop = static_cast<size_t>(keep - base_);
    std::memmove(buf_.data(), buf_.data() + drop, have_ - drop);
    sodium_memzero(buf_.data() + have_ - drop, drop);
    have_ -= drop;
    base_ = keep;
    wiped_ = 0;
  }
  // Characters that cannot be stored before pos_ stood in blanks or comments.
  auto& unstorable = source_->Unstorable();
  while (!unstorable.empty() && unstorable.front().offset < pos_) unstorable.pop_front();
  if (have_ == buf_.size()) {
    // A token longer than the buffer: more room, the old one wiped.
    std::vector<char> bigger(std::max(kChunk, buf_.size() * 2));
    std::memcpy(bigger.data(), buf_.data(), have_);
    Wipe(buf_);
    buf_.swap(bigger);
  }
  const size_t n = source_->Read(buf_.data() + have_, buf_.size() - have_);
  if (n == 0) {
    ended_ = true;
    return false;
  }
  have_ += n;
  return true;
}

bool TqlSqlParser::Matches(uint64_t p, std::string_view s) {
  if (s.empty()) return true;
  if (!Has(p + s.size() - 1)) return false;
  return std::memcmp(&buf_[static_cast<size_t>(p - base_)], s.data(), s.size()) == 0;
}

std::string TqlSqlParser::Bytes(uint64_t from, uint64_t to) const {
  return std::string(&buf_[static_cast<size_t>(from - base_)], static_cast<size_t>(to - from));
}

std::string TqlSqlParser::LiteralText(uint64_t from, uint64_t to) const {
  // A backslash takes the next byte as it stands; the backslash itself is dropped.
  std::string value;
  value.reserve(static_cast<size_t>(to - from));
  bool escaped = false;
  for (uint64_t p = from; p < to; ++p) {
    const char c = At(p);
    if (!escaped && c == escape_) {
      escaped = true;
      continue;
    }
    escaped = false;
    value += c;
  }
  return value;
}

void TqlSqlParser::Add(TqlSqlTokenKind kind, std::string text, uint64_t start, uint64_t end) {
  const bool statementEnd = kind == TqlSqlTokenKind::kSeparator && text == ";";
  if (keep_) {
    auto& unstorable = source_->Unstorable();
    while (!unstorable.empty() && unstorable.front().offset < start) unstorable.pop_front();
    if (!unstorable.empty() && unstorable.front().offset < end && !currentBad_)
      currentBad_ = unstorable.front();
    if (current_.size() == current_.capacity()) GrowTokens(current_);
    current_.push_back({kind, std::move(text)});
  }
  if (!statementEnd) return;
  // A pass ends at most one statement: only its separator step reads a ";".
  done_.swap(current_);
  doneBad_ = std::move(currentBad_);
  currentBad_.reset();
  ready_ = true;
}

void TqlSqlParser::Pass() {
  const uint64_t start = pos_;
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

bool TqlSqlParser::IsBlank(char c) const {
  return c != '\0' && blanks_.find(c) != std::string::npos;
}

bool TqlSqlParser::IsSeparator(char c) const {
  return c != '\0' && separators_.find(c) != std::string::npos;
}

int TqlSqlParser::CommentAt(uint64_t p) {
  for (size_t i = 0; i < comments_.size(); ++i)
    if (Matches(p, comments_[i].first)) return static_cast<int>(i);
  return -1;
}

void TqlSqlParser::SkipBlanks() {
  while (Has(pos_) && IsBlank(At(pos_))) ++pos_;
}

void TqlSqlParser::SkipComment() {
  if (!Has(pos_)) return;
  const int which = CommentAt(pos_);
  if (which < 0) return;
  pos_ += comments_[static_cast<size_t>(which)].first.size();
  const std::string& closer = comments_[static_cast<size_t>(which)].second;
  // The position moves along, so a long comment is never held whole. An unclosed comment runs
  // to the end of the text.
  while (Has(pos_ + closer.size() - 1)) {
    if (Matches(pos_, closer)) {
      pos_ += closer.size();
      return;
    }
    ++pos_;
  }
  pos_ = base_ + have_;
}

void TqlSqlParser::ReadQuotedOrLiteral() {
  if (!Has(pos_)) return;
  if (At(pos_) == nameQuote_)
    ReadQuotedName();
  else if (At(pos_) == stringQuote_)
    ReadStringLiteral();
}

void TqlSqlParser::ReadStringLiteral() {
  const uint64_t start = pos_;
  // The closing apostrophe is found first, so the token is built once (no copy left behind).
  // A backslash takes the next byte as it stands, so '\\' is one backslash and the apostrophe
  // after it closes the literal.
  bool escaped = false;
  uint64_t p = start + 1;
  for (;; ++p) {
    if (!Has(p)) RaiseTokenError(kDbErrArgumentsOnly, __LINE__, LiteralText(start + 1, p));
    const char c = At(p);
    if (escaped)
      escaped = false;
    else if (c == escape_)
      escaped = true;
    else if (c == stringQuote_)
      break;
  }
  Add(TqlSqlTokenKind::kLiteral, keep_ ? LiteralText(start + 1, p) : std::string(), start, p + 1);
  pos_ = p + 1;
}

void TqlSqlParser::ReadQuotedName() {
  const uint64_t start = pos_;
  uint64_t p = start + 1;
  while (Has(p) && At(p) != nameQuote_) ++p;
  const bool closed = Has(p);
  if (!closed || p == start + 1)
    RaiseTokenError(kDbErrBadObjectName, __LINE__, Bytes(start + 1, p));
  std::string name;
  if (keep_) {
    name = Bytes(start + 1, p);
    std::transform(name.begin(), name.end(), name.begin(), UpperChar);
  }
  Add(TqlSqlTokenKind::kQuotedName, std::move(name), start, p + 1);
  pos_ = p + 1;
}

void TqlSqlParser::ReadKeyword() {
  if (!Has(pos_)) return;
  // Every keyword starts with a letter: most positions are settled by their first byte.
  const char first = UpperChar(At(pos_));
  if (first < 'A' || first > 'Z') return;
  const std::string* best = nullptr;
  for (const auto& kw : keywords_) {
    if (kw[0] != first || (best && kw.size() <= best->size())) continue;
    if (!Has(pos_ + kw.size() - 1)) continue;
    bool same = true;
    for (size_t i = 0; i < kw.size() && same; ++i) same = UpperChar(At(pos_ + i)) == kw[i];
    if (same) best = &kw;
  }
  if (!best) return;
  // The end of the text is neither a blank nor a separator.
  const uint64_t after = pos_ + best->size();
  if (!Has(after) || !(IsBlank(At(after)) || IsSeparator(At(after))))
    RaiseTokenError(kDbErrBadKeyword, __LINE__, *best);
  Add(TqlSqlTokenKind::kKeyword, *best, pos_, after);
  pos_ = after;
}

void TqlSqlParser::ReadBracket() {
  if (!Has(pos_) || (At(pos_) != '(' && At(pos_) != ')')) return;
  Add(TqlSqlTokenKind::kSeparator, std::string(1, At(pos_)), pos_, pos_ + 1);
  ++pos_;
}

void TqlSqlParser::ReadSeparator() {
  if (!Has(pos_) || !IsSeparator(At(pos_))) return;
  Add(TqlSqlTokenKind::kSeparator, std::string(1, At(pos_)), pos_, pos_ + 1);
  ++pos_;
}

void TqlSqlParser::ReadWord() {
  if (!Has(pos_) || At(pos_) == stringQuote_) return;
  const uint64_t start = pos_;
  uint64_t p = start;
  while (Has(p)) {
    const char c = At(p);
    const bool escaped = IsEscaped(p);
    if ((IsBlank(c) && !escaped) || (IsSeparator(c) && !escaped) || CommentAt(p) >= 0 ||
        (c == '=' && !escaped) || Matches(p, "<>"))
      break;
    ++p;
  }
  if (p == start) return;
  Add(TqlSqlTokenKind::kWord, keep_ ? Bytes(start, p) : std::string(), start, p);
  pos_ = p;
}

void TqlSqlParser::ReadOperator() {
  if (!Has(pos_)) return;
  for (const auto& op : operators_) {
    if (Matches(pos_, op)) {
      Add(TqlSqlTokenKind::kOperator, op, pos_, pos_ + op.size());
      pos_ += op.size();
      return;
    }
  }
}
