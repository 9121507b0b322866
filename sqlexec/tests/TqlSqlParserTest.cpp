/*
 * Checks the SQL tokenizer on its own, without a database. Parse turns a whole script into a list
 * of statements, each a list of tokens with a kind and a text, ending in the ';' separator. The
 * same statements must come out when a TqlSqlSource feeds the text in pieces through Start and
 * repeated Next calls, and Check reads a source through only to find faults. Faults surface as
 * DbDescError with a code, one argument and the parser's name as position. Next can also report
 * the first flagged offset inside each statement.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Cp1250.h"
#include "DbDescError.h"
#include "TqlSqlParser.h"

// Tokens print as kind and text in failure messages.
void PrintTo(const TqlSqlToken& token, std::ostream* os) {
  *os << static_cast<int>(token.kind) << ":" << token.text;
}

namespace {

using Statements = std::vector<std::vector<std::string>>;

// Uses a fresh parser and an empty list on each call, so the results of one text never mix with
// another's.
TqlSqlStatements ParseTokens(const std::string& text) {
  TqlSqlParser parser;
  TqlSqlStatements out;
  parser.Parse(text.data(), text.size(), out);
  return out;
}

// Keeps only the token texts, so the cases compare spelling and statement boundaries but not token
// kinds.
Statements ParseText(const std::string& text) {
  Statements plain;
  for (const auto& s : ParseTokens(text)) {
    plain.emplace_back();
    for (const auto& token : s) plain.back().push_back(token.text);
  }
  return plain;
}

// In these cases keywords are upper-cased while words keep their case, and a quoted name is
// upper-cased and loses its quotes. In b>=2 the > stays in the word and = splits off, while <> is
// one operator. A keyword that follows a ';' with no blank stays a lower-case word. Text after the
// last ';', or inside an unclosed comment, is dropped.
TEST(TqlSqlParser, ScriptsIntoStatements) {
  struct Case {
    const char* what;
    std::string text;
    Statements statements;
  } cases[] = {
      {"keywords in any case, words as written",
       "SeLeCt Name FrOm Tab;",
       {{"SELECT", "Name", "FROM", "Tab", ";"}}},
      {"brackets, separators, literals",
       "insert into T values ('a b', 1,x);",
       {{"INSERT", "INTO", "T", "VALUES", "(", "a b", ",", "1", ",", "x", ")", ";"}}},
      {"DESCRIBE and DESC", "DESCRIBE t; desc t;", {{"DESCRIBE", "t", ";"}, {"DESC", "t", ";"}}},
      {"a keyword right after a separator is read as a word",
       "t;desc t;",
       {{"t", ";"}, {"desc", "t", ";"}}},
      {"keyword before a bracket", "VALUES(1);", {{"VALUES", "(", "1", ")", ";"}}},
      {"quoted name upper-cased",
       "select \"starttime\" from t;",
       {{"SELECT", "STARTTIME", "FROM", "t", ";"}}},
      {"operators end words",
       "where a<>1 and b>=2 and c=d;",
       {{"WHERE", "a", "<>", "1", "AND", "b>", "=", "2", "AND", "c", "=", "d", ";"}}},
      {"a literal ';' ends no statement", "select ';' x;", {{"SELECT", ";", "x", ";"}}},
      {"a literal of a whole statement stays one value",
       "update city SET cname = 'x;DELETE FROM city';",
       {{"UPDATE", "city", "SET", "cname", "=", "x;DELETE FROM city", ";"}}},
      {"escaped apostrophe", "'it\\'s';", {{"it's", ";"}}},
      {"escaped backslash", "'a\\\\b';", {{"a\\b", ";"}}},
      {"a literal ending in an escaped backslash ends", "x 'a\\\\' y;", {{"x", "a\\", "y", ";"}}},
      {"escapes are judged by state", "'\\\\\\'';", {{"\\'", ";"}}},
      {"a backslash before an ordinary byte is dropped", "'\\n';", {{"n", ";"}}},
      {"empty literal", "'';", {{"", ";"}}},
      {"escaped blank, comma and = stay in the word", "a\\ b\\,c\\=d;", {{"a\\ b\\,c\\=d", ";"}}},
      {"apostrophe inside a word", "o'k;", {{"o'k", ";"}}},
      {"text after the last ; is dropped", "commit; select a from t", {{"COMMIT", ";"}}},
      {"only blanks and comments", " \r\n\t-- note\r\n/* c */ ", {}},
      {"-- after a word", "select a from t--c\n;", {{"SELECT", "a", "FROM", "t", ";"}}},
      {"LF script",
       "select a from t; -- one\nselect b from u; -- two\n",
       {{"SELECT", "a", "FROM", "t", ";"}, {"SELECT", "b", "FROM", "u", ";"}}},
      {"CR LF script",
       "select a from t; -- one\r\nselect b from u; -- two\r\n",
       {{"SELECT", "a", "FROM", "t", ";"}, {"SELECT", "b", "FROM", "u", ";"}}},
      {"block comment inside", "select /* ; */ a from t;", {{"SELECT", "a", "FROM", "t", ";"}}},
      {"unclosed block comment", "commit; /* ; select", {{"COMMIT", ";"}}},
      {"-- at the very end", "commit;--", {{"COMMIT", ";"}}},
      {"/* at the very end", "commit;/*", {{"COMMIT", ";"}}},
      {"/* one byte before the end", "commit;/*x", {{"COMMIT", ";"}}},
      {"cp1250 bytes kept", "x '\xE1rv\xEDz' \xF5r;", {{"x", "\xE1rv\xEDz", "\xF5r", ";"}}},
  };
  // Each case is checked on its own with its label, so one mismatch does not hide the rest.
  for (const auto& c : cases) EXPECT_EQ(ParseText(c.text), c.statements) << c.what;
}

// Each case expects a code and a single argument. A keyword followed directly by letters, as in
// starttime or orders, is a fault rather than a word. Where a message is given, the thrown text is
// converted from cp1250 to UTF-8 before comparison.
TEST(TqlSqlParser, TokenErrors) {
  struct Case {
    const char* what;
    std::string text;
    int code;
    std::string arg;
    const char* message;
  } cases[] = {
      {"word beginning with a keyword", "select starttime from t;", 2018, "START",
       "Hibás kulcsszó: START!"},
      {"table name beginning with ORDER", "select a from orders;", 2018, "ORDER", nullptr},
      {"DESC going on with letters", "descr t;", 2018, "DESC", nullptr},
      {"keyword directly before =", "update t SET=1;", 2018, "SET", nullptr},
      {"keyword at the end of the text", "select a from t;\ncommit", 2018, "COMMIT", nullptr},
      {"empty quoted name", "select \"\" from t;", 2019, "",
       "Nem megfelelő az objektum neve!\n ()"},
      {"unclosed quoted name", "select \"abc", 2019, "abc", nullptr},
      {"double quote after a bracket", "(\"ab\");", 2019, ");", nullptr},
      {"unclosed literal", "select 'abc", 2033, "abc", "\n (abc)"},
      {"literal ending in an escaped apostrophe", "x 'a\\';", 2033, "a';", nullptr},
  };
  for (const auto& c : cases) {
    TqlSqlParser parser;
    // Prefilled with one statement, so the size check after the catch shows that a failed Parse
    // appends nothing, not even statements completed before the fault, and keeps what was already
    // there.
    TqlSqlStatements out(1, TqlSqlTokens{{TqlSqlTokenKind::kWord, "kept"}});
    try {
      parser.Parse(c.text.data(), c.text.size(), out);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const DbDescError& e) {
      EXPECT_EQ(e.GetCode(), c.code) << c.what;
      if (c.message) {
        EXPECT_EQ(kav::Cp1250ToUtf8(e.what()), c.message) << c.what;
      }
      EXPECT_EQ(e.GetArgs(), (KaVector<std::string>{c.arg})) << c.what;
      // The position names the parser as the file, with an empty procedure.
      EXPECT_EQ(e.GetPos().file, "TqlSqlParser") << c.what;
      EXPECT_EQ(e.GetPos().procedure, "") << c.what;
    }
    // No statement of a failed parse reaches the list, also none before the error.
    ASSERT_EQ(out.size(), 1u) << c.what;
  }
}

// A literal is only ever a value: whatever its text, it is neither syntax nor the statement's
// end, while the same text written bare keeps its kind.
TEST(TqlSqlParser, TokensKeepTheirKind) {
  using K = TqlSqlTokenKind;
  // Indexes used below, counted from 0: in the first statement, 5 and 11 are the literals NULL and
  // ), 15 is the bare NULL and 17 the quoted name AB. In the second statement, select a from t
  // where b take 0 to 5, so 6 is <>, 7 the literal ';' and 8 the closing separator.
  const TqlSqlStatements out = ParseTokens(
      "insert into t values ('NULL', 'SYSDATE', 'x.nextval', ')', ',', NULL, \"ab\", x.nextval);"
      "select a from t where b<>';';");
  ASSERT_EQ(out.size(), 2u);
  const TqlSqlTokens expected = {
      {K::kKeyword, "INSERT"},    {K::kKeyword, "INTO"},    {K::kWord, "t"},
      {K::kKeyword, "VALUES"},    {K::kSeparator, "("},     {K::kLiteral, "NULL"},
      {K::kSeparator, ","},       {K::kLiteral, "SYSDATE"}, {K::kSeparator, ","},
      {K::kLiteral, "x.nextval"}, {K::kSeparator, ","},     {K::kLiteral, ")"},
      {K::kSeparator, ","},       {K::kLiteral, ","},       {K::kSeparator, ","},
      {K::kWord, "NULL"},         {K::kSeparator, ","},     {K::kQuotedName, "AB"},
      {K::kSeparator, ","},       {K::kWord, "x.nextval"},  {K::kSeparator, ")"},
      {K::kSeparator, ";"}};
  EXPECT_EQ(out[0], expected);
  EXPECT_EQ(out[1][6], (TqlSqlToken{K::kOperator, "<>"}));
  EXPECT_EQ(out[1][7], (TqlSqlToken{K::kLiteral, ";"}));
  EXPECT_TRUE(out[1][8].IsStatementEnd());

  // Is: syntax compares without case; a literal or quoted name is never syntax.
  EXPECT_TRUE(out[0][15].Is("null"));
  EXPECT_FALSE(out[0][5].Is("NULL"));
  EXPECT_FALSE(out[0][11].Is(")"));
  EXPECT_FALSE(out[0][17].Is("AB"));
  EXPECT_TRUE(out[0][0].Is("insert"));
  EXPECT_TRUE(out[1][6].Is("<>"));
  EXPECT_FALSE(out[1][7].IsStatementEnd());
}

// Parse reads exactly the given length, so the first call sees only commit; and the second,
// starting at byte 7, only the 9 bytes of rollback;. Each call appends to out without state from
// the call before, and empty input adds nothing.
TEST(TqlSqlParser, ParsesOnlyTheGivenBytesAndStartsAfreshEachTime) {
  TqlSqlParser parser;
  TqlSqlStatements out;
  const char text[] = "commit;rollback;";
  parser.Parse(text, 7, out);
  ASSERT_EQ(out.size(), 1u);
  parser.Parse(text + 7, 9, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], (TqlSqlTokens{{TqlSqlTokenKind::kKeyword, "ROLLBACK"},
                                  {TqlSqlTokenKind::kSeparator, ";"}}));
  parser.Parse("", 0, out);
  EXPECT_EQ(out.size(), 2u);
}

// A text handed out a few bytes at a time, with the characters it says the code page cannot
// hold.
class PieceSource : public TqlSqlSource {
 public:
  // Copies the flagged entries into the inherited unstorable_. The text is kept whole and handed
  // out from pos_.
  PieceSource(std::string text, size_t piece, std::vector<TqlSqlUnstorable> unstorable = {})
      : text_(std::move(text)), piece_(piece) {
    unstorable_.assign(unstorable.begin(), unstorable.end());
  }
  // Gives at most piece_ bytes per call, never more than room or what remains, and 0 once the text
  // is used up. A 16-byte text in pieces of 7 gives 7, 7, 2, then 0.
  size_t Read(char* to, size_t room) override {
    const size_t n = std::min({room, piece_, text_.size() - pos_});
    text_.copy(to, n, pos_);
    pos_ += n;
    return n;
  }

 private:
  std::string text_;
  size_t piece_;
  size_t pos_ = 0;
};

// Start binds the source and must come before Next. Each Next refills statement with the next one
// and returns false once no statement remains.
Statements ReadAll(TqlSqlParser& parser, TqlSqlSource& source) {
  Statements plain;
  TqlSqlTokens statement;
  parser.Start(source);
  while (parser.Next(statement)) {
    plain.emplace_back();
    for (const auto& token : statement) plain.back().push_back(token.text);
  }
  return plain;
}

// However the text arrives, the statements are those of the whole text: tokens, comments and
// escapes cut anywhere by the pieces, and tokens longer than the reader's buffer.
TEST(TqlSqlParser, ReadsTheTextInPiecesAsAWhole) {
  // Used once as a literal and once as a bare word.
  const std::string longText(200000, 'x');
  const std::vector<std::string> texts = {
      "SeLeCt Name FrOm Tab; insert into T values ('a b', 1,x);DESCRIBE t; desc t;",
      "where a<>1 and b>=2 and c=d; 'it\\'s'; 'a\\\\b'; a\\ b\\,c\\=d; o'k;",
      "select a from t; -- one\r\nselect /* ; */ b from u--c\n; commit; /* ; select",
      "( \"ab\" x); (\"ab x \"q\"; t;desc t; x '" + longText + "' y; " + longText + ";",
      "insert into t values ('x;DELETE', \"q\"); commit; x y",
  };
  for (const std::string& text : texts) {
    const Statements whole = ParseText(text);
    // Piece size 1 cuts every token, comment marker and escape pair. 65536 delivers the shorter
    // texts in one read but still splits the text that holds longText twice.
    for (size_t piece : {1, 2, 3, 7, 65536}) {
      TqlSqlParser parser;
      PieceSource source(text, piece);
      EXPECT_EQ(ReadAll(parser, source), whole) << text.substr(0, 60) << " in pieces of " << piece;
    }
  }
}

// Check must throw at the same faults that reading does. After a good Check, Next finds nothing,
// so Check consumes the source and keeps no statements.
TEST(TqlSqlParser, TokenErrorsAtAnyPieceAndCheckKeepsNothing) {
  for (const std::string text :
       {"a; b; select \"abc", "a; b;\ncommit", "x; 'abc", "x; select starttime from t;"}) {
    for (size_t piece : {1, 5, 65536}) {
      TqlSqlParser parser;
      PieceSource source(text, piece);
      EXPECT_THROW(parser.Check(source), DbDescError) << text;
      // A new source is needed because Check consumed the first one; the same parser is reused
      // after it threw.
      PieceSource again(text, piece);
      EXPECT_THROW(ReadAll(parser, again), DbDescError) << text;
    }
  }
  TqlSqlParser parser;
  PieceSource good("a; b; c", 2);
  parser.Check(good);
  TqlSqlTokens statement;
  EXPECT_FALSE(parser.Next(statement));  // Check leaves nothing to read
}

// A statement learns of the first character among its tokens that the code page cannot hold; one
// in a comment or between tokens counts for no statement.
TEST(TqlSqlParser, StatementsLearnOfCharactersThatCannotBeStored) {
  //                      0         1         2         3         4         5
  //                      0123456789012345678901234567890123456789012345678901234
  const std::string text = "a '?'; -- ?\nb ?x; c; d \"?\" '?' ; /* ? */ e;";
  // Only the offsets matter here. 3 falls in the literal of a and 14 among the tokens of b. 10
  // lies in the line comment and 37 in the block comment, so c and e report none. d holds both 25
  // and 29 and reports only the first.
  const std::vector<TqlSqlUnstorable> bad = {{3, U'\u65E5', 1},  {10, U'\u65E5', 1},
                                             {14, U'\u672C', 2}, {25, 0x1F600, 2},
                                             {29, U'\u20AC', 2}, {37, U'\u65E5', 2}};
  for (size_t piece : {1, 4, 65536}) {
    TqlSqlParser parser;
    PieceSource source(text, piece, bad);
    parser.Start(source);
    TqlSqlTokens statement;
    std::optional<TqlSqlUnstorable> found;
    std::vector<std::pair<std::string, uint64_t>> seen;
    // Each call resets found: c and e report 0 only because found comes back empty after the
    // statement before filled it.
    while (parser.Next(statement, &found))
      seen.emplace_back(statement.front().text, found ? found->offset : 0);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint64_t>>{
                        {"a", 3}, {"b", 14}, {"c", 0}, {"d", 25}, {"e", 0}}))
        << "pieces of " << piece;
  }
}

}  // namespace
