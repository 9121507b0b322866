// The letters of a merge in one document: their plain texts, and a template with every kind of
// content merged for three rows and printed to PDF through the template editor, read back with
// poppler's tools.
#include "KavMailMergeLetters.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <map>
#include <tuple>

#include "Cp1250.h"
#include "DocTemplateStore.h"
#include "MasodikRowBuilder.h"
#include "NullTextLayout.h"
#include "PdfText.h"
#include "QtApp.h"
#include "QtText.h"
#include "RichTestSupport.h"
#include "RtfWriter.h"
#include "TerravDb.h"
#include "TfrmEditor.h"

namespace {

using kavreport::testing::U;
std::string Cp(const char* utf8) { return kav::Utf8ToCp1250(utf8); }

std::string TemplateOf(const QTextDocument& doc) {
  const QByteArray rtf = kavrich::WriteRtf(doc, kavrich::PageLayout());
  return std::string(rtf.constData(), static_cast<size_t>(rtf.size()));
}

TEST(KavMailMergeLetters, WrapLinesBreaksAtTheLastBlankWithinTheWidth) {
  const struct {
    const char* name;
    QString text, wrapped;
  } cases[] = {
      {"short lines stay", "ab cd\nef", "ab cd\nef"},
      {"exactly the width stays", "abcd efghi", "abcd efghi"},
      {"at the last blank", "abc def ghij", "abc def\nghij"},
      {"a blank right at the width", "abcdefghij klm", "abcdefghij\nklm"},
      {"no blank: at the width", "abcdefghijklmnopqrstu", "abcdefghij\nklmnopqrst\nu"},
      {"each line on its own", "abcde fghij klm\nno", "abcde\nfghij klm\nno"},
      {"empty lines stay", "\n\n", "\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KavMailMergeLetters::WrapLines(c.text, 10), c.wrapped) << c.name;
  }
}

// A letter's text is what it shows: the values, a field that is no merge field as its marker
// (not "?"), the table's text; no picture character; no line over 160 characters.
TEST(KavMailMergeLetters, LetterTextsKeepValuesAndMarkersInLinesOf160) {
  kavrich::testing::EnsureApp();
  QTextDocument source;
  QTextCursor cursor(&source);
  cursor.insertText("Kedves ");
  kavrich::InsertDataField(cursor, "UGYFEL_NEV");
  cursor.insertText("! ");
  kavrich::InsertDataField(cursor, "ISMERETLEN");
  QTextImageFormat logo;
  logo.setName(kavrich::AddImage(&source, kavrich::testing::PngOf(8, 4, qRgb(1, 2, 3))));
  cursor.insertImage(logo);
  cursor.insertBlock();
  QString words;
  for (int i = 0; i < 40; ++i) words += QString::fromUtf8("szó%1 ").arg(i);
  cursor.insertText(words.trimmed());
  QTextTable* table = cursor.insertTable(1, 2);
  table->cellAt(0, 0).firstCursorPosition().insertText(U("Rendszám"));
  QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
  kavrich::InsertDataField(cell, "RENDSZAM");

  const KavMailMergeLetters merge({"UGYFEL_NEV", "RENDSZAM"}, TemplateOf(source));
  QTextDocument letters;
  const std::vector<std::string> texts =
      merge.AppendAll({{Cp("Kiss Ödön"), "ABC-123"}, {"Nagy {B}", "DEF-456"}, {"kihagyott", "X"}},
                      {true, true, false}, &letters);
  ASSERT_EQ(texts.size(), 2u);
  const char* names[] = {"Kiss Ödön", "Nagy {B}"};
  const char* plates[] = {"ABC-123", "DEF-456"};
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    const QString text = Cp1250ToQString(texts[i]);
    EXPECT_TRUE(text.startsWith(U("Kedves %1! <<ISMERETLEN>>\n").arg(U(names[i])))) << texts[i];
    EXPECT_TRUE(text.contains(U("Rendszám\n%1").arg(plates[i]))) << texts[i];
    EXPECT_FALSE(text.contains('?')) << texts[i];
    QString joined;
    for (const QString& line : text.split('\n')) {
      EXPECT_LE(line.size(), KavMailMergeLetters::kLineWidth) << line.toStdString();
      if (line.startsWith(U("szó"))) joined += (joined.isEmpty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, words.trimmed()) << "the long paragraph, wrapped, loses no word";
  }
  EXPECT_EQ(kavrich::testing::FieldCount(letters), 2) << "<<ISMERETLEN>> once per letter";
}

// Appending a letter costs what the letter costs, whatever the document already holds: a merge
// that walked the whole document per letter (for its pictures) does not finish appending these
// letters to a document of 200,000 pictures within the test's time limit.
TEST(KavMailMergeLetters, AppendingALetterDoesNotWalkTheDocument) {
  kavrich::testing::EnsureApp();
  QTextDocument source;
  QTextCursor cursor(&source);
  QTextImageFormat logo;
  logo.setName(kavrich::AddImage(&source, kavrich::testing::PngOf(300, 80, qRgb(20, 120, 60))));
  cursor.insertImage(logo);
  cursor.insertBlock();
  cursor.insertText("Kedves ");
  kavrich::InsertDataField(cursor, "UGYFEL_NEV");
  const KavMailMergeLetters merge({"UGYFEL_NEV"}, TemplateOf(source));

  // Two pictures in turn, so that each is a fragment of its own; a layout that lays out nothing,
  // so that the time goes to the appends.
  QTextDocument letters;
  letters.setDocumentLayout(new kavrich::NullTextLayout(&letters));
  QTextCursor fill(&letters);
  QTextImageFormat dots[2];
  for (int k = 0; k < 2; ++k) {
    dots[k].setName(kavrich::AddImage(&letters, kavrich::testing::PngOf(2, 2, qRgb(k, 0, 0))));
  }
  for (int i = 0; i < 40'000; ++i) {
    for (int k = 0; k < 5; ++k) fill.insertImage(dots[k % 2]);
    fill.insertBlock();
  }
  const int before = letters.blockCount();
  constexpr int kLetters = 3'000;
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < kLetters; ++i) rows.push_back({Cp("Ügyfél ") + std::to_string(i)});
  EXPECT_EQ(merge.AppendAll(rows, std::vector<bool>(kLetters, true), &letters).size(), rows.size());
  EXPECT_EQ(letters.blockCount(), before + 2 * kLetters);
  EXPECT_TRUE(letters.lastBlock().text().endsWith(U("Ügyfél %1").arg(kLetters - 1)));
  EXPECT_FALSE(kavrich::ImageOf(letters, logo.name()).isNull());
}

// What pdfimages lists: (page, width, height) of each picture drawn.
std::vector<std::tuple<int, int, int>> PdfImages(const QString& pdf) {
  std::vector<std::tuple<int, int, int>> images;
  const QStringList lines =
      kavreport::testing::RunTool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
  for (qsizetype i = 2; i < lines.size(); ++i) {  // after the heading and its rule
    const QStringList columns = lines[i].simplified().split(' ');
    if (columns.size() < 5) continue;
    images.emplace_back(columns[0].toInt(), columns[3].toInt(), columns[4].toInt());
  }
  return images;
}

// The template with every kind of content, stored, opened in the editor, merged for three rows and
// printed: each letter fills two pages (its page break), with its values in the text and in the
// table, its pictures on the right pages, and no marker left.
TEST(KavMailMergeLettersPrint, EveryKindOfContentPrintsThreeLetters) {
  kavreport::testing::EnsureApp();
  terravtest::TerravDb db;
  db.Open();
  QTextDocument source;
  kavrich::testing::EveryKindOfContent(&source);
  DocTemplate stored;
  stored.name = "Minden";
  stored.rtf = TemplateOf(source);
  const int32_t id = DocTemplateStore(db.Registry()["appright"]).SaveNew(stored);

  TfrmEditor editor;
  editor.SetDatabase(db.Registry()["appright"]);
  editor.SetFields(MasodikRowBuilder::FieldNames());
  const char* names[] = {"Kiss Ödön", "Nagy Éva", "Tóth Ágnes"};
  const char* plates[] = {"ABC-123", "DEF-456", "GHI-789"};
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back({Cp(names[i]), "4026", "Debrecen", Cp("Bem tér 5."), plates[i], "2090.03.10.",
                    Cp("Zöldút Kft."), "4031", i == 1 ? "Szeged" : "Debrecen", "Ut 1"});
  }
  editor.SetData(rows);
  ASSERT_TRUE(editor.OpenTemplate(id));
  editor.Merge({true, true, true});
  ASSERT_EQ(editor.Letters().size(), 3u);

  const QString pdf = kavreport::testing::TestDir() + "/letters.pdf";
  editor.Printer().setOutputFormat(QPrinter::PdfFormat);
  editor.Printer().setOutputFileName(pdf);
  editor.aQuickPrint->trigger();  // at once, without the printer dialog
  ASSERT_EQ(kavreport::testing::PdfInfo(pdf, "Pages"), "6");

  std::map<int, std::vector<std::pair<int, int>>> pictures;  // by page: width x height
  for (const auto& [page, width, height] : PdfImages(pdf))
    pictures[page].emplace_back(width, height);
  const auto has = [&](int page, int width, int height) {
    for (const auto& size : pictures[page]) {
      if (size == std::make_pair(width, height)) return true;
    }
    return false;
  };
  for (int letter = 0; letter < 3; ++letter) {
    SCOPED_TRACE(names[letter]);
    const int first = 2 * letter + 1;
    const QString one = kavreport::testing::PdfText(pdf, first, first);
    const QString two = kavreport::testing::PdfText(pdf, first + 1, first + 1);
    EXPECT_TRUE(one.contains(U("Értesítés"))) << one.toStdString();
    EXPECT_TRUE(one.contains(U("Kedves %1!").arg(U(names[letter])))) << one.toStdString();
    EXPECT_TRUE(one.contains(U("Rendszám: %1").arg(plates[letter]))) << one.toStdString();
    EXPECT_TRUE(one.contains("2090.03.10."));
    EXPECT_TRUE(one.contains(letter == 1 ? "Szeged" : "Debrecen")) << "typed, half bold";
    EXPECT_TRUE(one.contains(U("Ügyfél")) && one.contains(U("Jármű"))) << "the table's heading";
    EXPECT_EQ(one.count(U(names[letter])), 2) << "in the text and in the table";
    EXPECT_EQ(one.count(plates[letter]), 2) << "next to the logo and in the table";
    EXPECT_TRUE(one.contains(U("Üdvözlettel"))) << "the removed page break starts no page";
    EXPECT_FALSE(one.contains("<<") || two.contains("<<"));
    EXPECT_TRUE(two.contains(U("Második oldal: Zöldút Kft."))) << two.toStdString();
    for (int other = 0; other < 3; ++other) {
      if (other != letter) {
        EXPECT_FALSE(one.contains(plates[other]));
      }
    }
    EXPECT_TRUE(has(first, 40, 20)) << "the logo";
    EXPECT_TRUE(has(first, 24, 24)) << "the picture in the table";
    EXPECT_FALSE(has(first + 1, 40, 20));
    EXPECT_TRUE(has(first + 1, 10, 10)) << "the picture of the second page";
  }
}

}  // namespace
