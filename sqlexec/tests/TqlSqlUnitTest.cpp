// The console's pieces without a database: exit statuses, the error block, the command-line
// split, column widths, result counts, the error guard, and the script runner's contract with
// its executor.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Cp1250.h"
#include "DbDescError.h"
#include "DbDescMap.h"
#include "KavTestDir.h"
#include "TqlFileImport.h"
#include "TqlSqlApp.h"
#include "TqlSqlConsole.h"
#include "TqlSqlExecutor.h"
#include "TqlSqlResultPrinter.h"

namespace {

namespace fs = std::filesystem;

// A console whose output the test reads back (UTF-8, as a user sees it).
class CapturedConsole {
 public:
  // The file is declared before the console, so it is opened before the console that writes into
  // it is constructed.
  CapturedConsole() : file_(std::tmpfile()), console_(file_) {}
  ~CapturedConsole() { std::fclose(file_); }
  TqlSqlConsole& operator*() { return console_; }
  TqlSqlConsole* operator->() { return &console_; }
  // Flushes the console so its buffered text reaches the file, then rewinds and reads the file
  // from the start, so each call returns everything written so far and not just the text since the
  // last call.
  std::string Text() {
    console_.Flush();
    std::string out;
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  std::FILE* file_;
  TqlSqlConsole console_;
};

// The status is the code's low byte, except that a failing code whose low byte is zero gives 255:
// 10014 is 39*256+30, so 30; 2048 is 8*256+0, so 255, as for 10240 and 256; -1 gives 255.
TEST(TqlSqlConsole, ExitStatusIsTheLowByteAndNeverZeroForAFailure) {
  struct Case {
    int code;
    int status;
  } cases[] = {{0, 0},      {1, 1},      {2, 2},      {3, 3},       {10014, 30}, {2018, 226},
               {10011, 27}, {10004, 20}, {2048, 255}, {10240, 255}, {-1, 255},   {256, 255}};
  for (const auto& c : cases) EXPECT_EQ(TqlSqlConsole::ExitStatus(c.code), c.status) << c.code;
}

// The error block is code page 1250 text, converted to UTF-8 here only to compare it; the
// message's "%s%d" must come out literally, not as format directives.
TEST(TqlSqlConsole, ErrorBlockAndCellsPrintTextsAsTheyStand) {
  const DbDescError positioned(kDbErrBadKeyword, KavErrPos("TqlSqlParser", "", 12),
                               StringVector("100%s%d"));
  EXPECT_EQ(kav::Cp1250ToUtf8(TqlSqlConsole::ErrorBlock(positioned)),
            "Modul: TqlSqlParser\nEljárás: \nSor: 12\nKód: 2018\nÜzenet: Hibás kulcsszó: 100%s%d!");
  // Without a module the position block is empty and the block starts with its line end.
  const KavExceptBase bare("50% off");
  EXPECT_EQ(kav::Cp1250ToUtf8(TqlSqlConsole::ErrorBlock(bare)), "\nKód: -1\nÜzenet: 50% off");

  CapturedConsole out;
  // Each cell is padded to its width and followed by one space: "árvíz" has five characters, so
  // two pad spaces plus the separator; a longer value is printed whole, never cut.
  out->WriteCell(kav::Utf8ToCp1250("árvíz"), 7);  // widths count characters, not UTF-8 bytes
  out->WriteCell("toolongvalue", 4);
  out->Write("%s%n\n");
  EXPECT_EQ(out.Text(), "árvíz   toolongvalue %s%n\n");
}

// The usage text goes through the console rather than straight to a stream, so it is checked
// through a captured console.
TEST(TqlSqlConsole, UsageTextHasItsSixLines) {
  CapturedConsole out;
  out->WriteUsage();
  EXPECT_EQ(out.Text(),
            "Használat módja:\n"
            "tqlsql user/password@connection @file ahol\n"
            "   user:      az adatbázisba bejelentkező felhasználó\n"
            "   password:  felhasználó jelszava\n"
            "   conection: adatbázis neve\n"
            "   file:      feldolgozandó sql fájl.\n");
}

// Each part skips leading delimiters of its own kind and runs to the next one: the user ends at
// "/", the password at "@", and the connection at a space. So "scott/@TEST" skips the "@" and
// gives the password "TEST", leaving no connection.
TEST(TqlSqlApp, SplitsTheCommandLine) {
  struct Case {
    const char* arg;
    const char* user;
    const char* password;
    const char* connection;
  } cases[] = {
      {"scott/tiger@TEST", "scott", "tiger", "TEST"},
      {"scott/ti/ger@TEST more", "scott", "ti/ger", "TEST"},  // a password may hold "/"
      {"scott/@TEST", "scott", "TEST", ""},  // the text after "@" is taken as the password
      {"scott/tiger", "scott", "tiger", ""},
      {"//scott//tiger@TEST", "scott", "/tiger", "TEST"},  // leading delimiters are skipped
      {"/", "", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const TqlSqlLoginArg parts = SplitLoginArg(c.arg);
    EXPECT_EQ(parts.user, c.user) << c.arg;
    EXPECT_EQ(parts.password, c.password) << c.arg;
    EXPECT_EQ(parts.connection, c.connection) << c.arg;
  }
  struct FileCase {
    const char* arg;
    const char* name;
  } files[] = {
      {"@a.sql", "a.sql"}, {"a.sql", "a.sql"}, {"@@a.sql@b", "a.sql"}, {"@", ""}, {"", ""}};
  for (const auto& f : files) EXPECT_EQ(FileNameArg(f.arg), f.name) << f.arg;
}

// A normal result passes through unchanged. Any exception gives 2 and prints one line: the what()
// text of a standard exception, the error block for the system's own exceptions, or "Unknown
// error" for a non-exception type.
TEST(TqlSqlApp, GuardTurnsEveryEscapingErrorIntoCodeTwo) {
  struct Case {
    const char* what;
    std::function<int()> body;
    int code;
    std::string printed;
  } cases[] = {
      {"a result passes", [] { return 7; }, 7, ""},
      {"out of memory", []() -> int { throw std::bad_alloc(); }, 2, "std::bad_alloc"},
      {"a standard library error", []() -> int { throw std::out_of_range("pos 5%s"); }, 2,
       "pos 5%s"},
      {"the system's family", []() -> int { throw KavExceptBase("x"); }, 2, "\nKód: -1\nÜzenet: x"},
      {"anything else", []() -> int { throw 5; }, 2, "Unknown error"},
  };
  for (const auto& c : cases) {
    CapturedConsole out;
    EXPECT_EQ(RunGuarded(*out, c.body), c.code) << c.what;
    EXPECT_EQ(out.Text(), c.printed) << c.what;
  }
}

TEST(TqlSqlResult, CountsFillOnlyTheStatementsOwnCountTexts) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {kInsertedText, "3 record inserted."},
      {kDeletedText, "3 record deleted."},
      {kUpdatedText, "3 record updated."},
      {kSelectedText, "3 row selected."},
      {"Ismeretlen token: x%i", "Ismeretlen token: x%i"},
      {"%i%i record inserted.", "%i%i record inserted."},
      {"", ""},
  };
  // Only the four count texts get the number; any other text, even one holding "%i", is printed as
  // it stands.
  for (const auto& c : cases) EXPECT_EQ(FillResultCount(c.text, 3), c.shown) << c.text;
}

TEST(TqlSqlResult, ColumnWidthsFollowTheFieldType) {
  struct Case {
    char type;
    int16_t length;
    const char* name;
    size_t width;
  } cases[] = {{'F', 8, "a", 16},
               {'f', 4, "a", 16},
               {'c', 10, "name", 11},
               {'c', 10, "longername", 11},
               {'c', 10, "longername1", 12},
               {'i', 4, "id", 12},
               {'l', 4, "id", 12},
               {'s', 2, "n", 6},
               {'s', 2, "number", 7},
               {'d', 4, "x", 10}};
  // Floats take 16, integers 12, dates 10. A text or short column is one wider than its length or
  // its name, whichever is longer: 'c' of length 10 named "longername1" (11 characters) gives 12,
  // and 's' named "number" gives 7 instead of 6.
  for (const auto& c : cases) {
    FIELD_ENTRY_S field{};
    field.type = c.type;
    field.length = c.length;
    EXPECT_EQ(TqlSqlResultPrinter::ColumnWidth(field, c.name), c.width) << c.type << c.name;
  }
}

// Records what the runner hands it. The statement classes are not part of this build, so the
// runner's contract is checked against this; it opens a transaction at a word OPEN and closes it
// at ROLLBACK, as the executor's transaction flag does.
class RecordingExec : public TqlSqlExecutor {
 public:
  // The log is the fixture's vector, so it outlives the runner that owns this executor.
  explicit RecordingExec(std::vector<std::string>& log) : log_(log) {}
  // Token texts are joined with spaces, so the closing ";" shows as a word of its own and quotes
  // are gone: "b 'x;y';" is logged as "b x;y ;". Is() matches lower-case script words, since
  // "open" and "rollback" in the scripts set and clear the flag.
  void Execute(const TqlSqlDescriptions&, const TqlSqlTokens& statement) override {
    std::string joined;
    for (const auto& t : statement) joined += (joined.empty() ? "" : " ") + t.text;
    log_.push_back(joined);
    const TqlSqlToken& first = statement.front();
    if (first.Is("OPEN")) open_ = true;
    if (first.Is("ROLLBACK")) {
      result_ = open_ ? "Transaction aborted." : "";
      open_ = false;
    } else {
      result_ = "done " + first.text;
    }
  }
  // A refused statement is logged as "refused", and its error text becomes the result the runner
  // prints.
  void Refuse(const KavExceptBase& error) override {
    log_.push_back("refused");
    result_ = error.what();
  }
  std::string GetResultText() const override { return result_; }
  bool IsTransactionOpen() const override { return open_; }

 private:
  std::vector<std::string>& log_;
  std::string result_;
  bool open_ = false;
};

class TqlFileImportTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = kavtest::FreshTestDir("tqlfileimport."); }
  std::string Script(const std::string& bytes) {
    const fs::path p = dir_ / "script.sql";
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // Runs the script; returns the printed results, one per callback.
  std::vector<std::string> Run(const std::string& bytes, bool throwingCallback = false) {
    TqlFileImport runner(std::make_unique<RecordingExec>(executed_));
    struct Sink {
      TqlFileImport* runner;
      std::vector<std::string> printed;
      bool fail;
    } sink{&runner, {}, throwingCallback};
    runner.SetCallback(&sink, [](void* user) {
      auto* s = static_cast<Sink*>(user);
      s->printed.push_back(s->runner->GetResultText());
      if (s->fail) throw std::runtime_error("printer failed");
    });
    DbDescMap registry;
    runner.Run(Script(bytes), registry, "");
    return sink.printed;
  }

  fs::path dir_;
  std::vector<std::string> executed_;
};

// The ";" inside quotes does not split, CR LF leaves no token, and "d" after the last ";" never
// reaches the executor.
TEST_F(TqlFileImportTest, RunsEveryStatementAndReportsEach) {
  // A failing callback stops nothing; text after the last ";" does not run.
  EXPECT_EQ(Run("a 1;\r\nb 'x;y';\nc; d", true),
            (std::vector<std::string>{"done a", "done b", "done c"}));
  EXPECT_EQ(executed_, (std::vector<std::string>{"a 1 ;", "b x;y ;", "c ;"}));
}

// When the script ends with its transaction still open, the runner issues a ROLLBACK itself and
// reports that result as well; in the second script the flag is already closed, so exactly two
// statements run.
TEST_F(TqlFileImportTest, RollsBackATransactionLeftOpenAndSaysSo) {
  EXPECT_EQ(Run("open t; x;"),
            (std::vector<std::string>{"done open", "done x", "Transaction aborted."}));
  EXPECT_EQ(executed_.back(), "ROLLBACK ;");
  executed_.clear();
  // Ended by the script itself: nothing more.
  EXPECT_EQ(Run("open t; rollback;"),
            (std::vector<std::string>{"done open", "Transaction aborted."}));
  EXPECT_EQ(executed_.size(), 2u);
}

// Every variant must reach the executor as the same code page 1250 bytes. UTF-8 is converted and
// its byte-order mark dropped. One byte that is not valid UTF-8, even after 100000 valid ones,
// makes the whole file code page 1250, including the UTF-8 "ő" after it.
TEST_F(TqlFileImportTest, ScriptTextIsUtf8WhenValidElseCp1250) {
  const std::string cp1250 = "x '\xE1rv\xEDz';";
  for (const std::string& bytes :
       {std::string("x 'árvíz';"), cp1250, std::string("\xEF\xBB\xBFx 'árvíz';"),
        // Valid UTF-8 up to a byte that is none, far into the file: all of it is code page 1250.
        std::string(100000, ' ') + cp1250 + " 'ő';"}) {
    executed_.clear();
    Run(bytes);
    ASSERT_FALSE(executed_.empty());
    EXPECT_EQ(executed_.front(), "x \xE1rv\xEDz ;");
  }
}

// The file is read and tokenized whole before anything runs: an empty file fails like a missing
// one, and a token error after good statements still leaves the shared log empty.
TEST_F(TqlFileImportTest, UnreadableScriptsAndTokenErrorsRunNothing) {
  struct Case {
    const char* what;
    std::string bytes;
    bool exists;
    int code;
  } cases[] = {
      {"missing file", "", false, kDbLibFileRead},
      {"empty file", "", true, kDbLibFileRead},
      {"token error after good statements", "a; b; select \"", true, kDbErrBadObjectName},
      {"keyword at the end", "a; commit", true, kDbErrBadKeyword},
  };
  for (const auto& c : cases) {
    std::string path = Script(c.bytes);
    if (!c.exists) path += ".missing";
    TqlFileImport runner(std::make_unique<RecordingExec>(executed_));
    DbDescMap registry;
    try {
      runner.Run(path, registry, "");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const DbDescError& e) {
      EXPECT_EQ(e.GetCode(), c.code) << c.what;
    }
    EXPECT_TRUE(executed_.empty()) << c.what;
  }
}

// Rows are written only when the kind is kRows, after the result line. A row writer's "not
// initialised" error is swallowed without output, while a field error prints its message after the
// rows, with no line end.
TEST_F(TqlFileImportTest, PrinterPrintsRowsOnlyForQueriesAndSurvivesTheirErrors) {
  using Kind = TqlSqlResultKind;
  struct Case {
    std::string result;
    Kind kind;
    int rowError;
    std::string printed;
  } cases[] = {
      {"2 record inserted.", Kind::kText, 0, "2 record inserted.\n"},
      {"3 row selected.", Kind::kRows, 0, "3 row selected.\n<rows>"},
      {"0 row selected.", Kind::kRows, kDbErrNotInitialised, "0 row selected.\n<rows>"},
      {"1 row selected.", Kind::kRows, kDbErrField, "1 row selected.\n<rows>Mező nem elérhető!"},
      // The kind decides, whatever the text says.
      {"Ismeretlen token: row selected", Kind::kText, 0, "Ismeretlen token: row selected\n"},
  };
  for (const auto& c : cases) {
    struct FixedExec : TqlSqlExecutor {
      std::string text;
      Kind kind = Kind::kText;
      void Execute(const TqlSqlDescriptions&, const TqlSqlTokens&) override {}
      void Refuse(const KavExceptBase&) override {}
      std::string GetResultText() const override { return text; }
      bool IsTransactionOpen() const override { return false; }
      Kind GetResultKind() const override { return kind; }
    };
    auto exec = std::make_unique<FixedExec>();
    exec->text = c.result;
    exec->kind = c.kind;
    TqlFileImport runner(std::move(exec));
    CapturedConsole out;
    TqlSqlResultPrinter printer(runner, *out, [&](TqlFileImport&, TqlSqlConsole& console) {
      console.Write("<rows>");
      if (c.rowError) throw DbDescError(c.rowError, KavErrPos(), StringVector());
    });
    printer.PrintStatementResult();
    EXPECT_EQ(out.Text(), c.printed) << c.result;
  }
}

}  // namespace
