// An outside reader of our RTF: unrtf's HTML output, read back by Qt's HTML reader, keeps the
// text and formatting we wrote.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "DataField.h"
#include "KavTestDir.h"
#include "RichTestSupport.h"
#include "RtfWriter.h"

namespace kavrich {
namespace {

// Gives the character format of the first character of the first match of `text`, or a default
// format when there is no match, so a check on a missing word fails instead of crashing.
QTextCharFormat FormatOf(const QTextDocument& doc, const QString& text) {
  QTextCursor found = doc.find(text);
  if (found.isNull()) return QTextCharFormat();
  // QTextCursor takes a mutable document; this cursor only reads.
  QTextCursor at(&const_cast<QTextDocument&>(doc));
  // charFormat() reports the character just before the cursor, so one past the match start reads
  // the match's first character: for "Kedves" at 0 the cursor goes to 1 and reads "K".
  at.setPosition(found.selectionStart() + 1);
  return at.charFormat();
}

// unrtf's HTML for RTF bytes, with the pictures it writes kept in `dir`.
QString UnrtfHtml(const QByteArray& rtf, const std::filesystem::path& dir) {
  const QString file = QString::fromStdString((dir / "letter.rtf").string());
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return QString();
  out.write(rtf);
  out.close();
  QProcess unrtf;
  unrtf.setWorkingDirectory(QString::fromStdString(dir.string()));  // it writes pictures there
  unrtf.start("unrtf", {"--html", file});
  // A failed start or a run past 30 seconds makes waitForFinished false; that, or a nonzero exit,
  // records a failure with unrtf's stderr and returns an empty string, which the caller's checks
  // then fail on.
  if (!unrtf.waitForFinished(30000) || unrtf.exitCode() != 0) {
    ADD_FAILURE() << unrtf.readAllStandardError().toStdString();
    return QString();
  }
  return QString::fromUtf8(unrtf.readAllStandardOutput());
}

// Builds one centred paragraph of differently formatted runs around a data field, then a second
// paragraph and a one-row table, and checks each run's text and format after the round trip.
TEST(UnrtfPeer, ReadsOurTextAndFormatting) {
  testing::EnsureApp();
  QTextDocument source;
  source.setDefaultFont(QFont("Arial", 12));
  QTextCursor cursor(&source);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.setBlockFormat(centred);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText("Kedves ", bold);
  cursor.setCharFormat(QTextCharFormat());
  InsertDataField(cursor, "UGYFEL_NEV");
  QTextCharFormat underline;
  underline.setFontUnderline(true);
  cursor.insertText(QString::fromUtf8(" árvíztűrő "), underline);
  QTextCharFormat red;
  red.setForeground(QColor(255, 0, 0));
  cursor.insertText("piros", red);
  QTextCharFormat strike;
  strike.setFontStrikeOut(true);
  strike.setFontItalic(true);
  cursor.insertText(QString::fromUtf8(" Привет"), strike);
  cursor.insertBlock(QTextBlockFormat());
  cursor.insertText("utolsó", QTextCharFormat());
  QTextTable* table = cursor.insertTable(1, 2);
  table->cellAt(0, 0).firstCursorPosition().insertText("A1");
  table->cellAt(0, 1).firstCursorPosition().insertText("B1");

  const QString html = UnrtfHtml(WriteRtf(source, PageLayout()), kavtest::FreshTestDir("rich"));

  QTextDocument peer;
  peer.setHtml(html);
  const QString text = peer.toPlainText();
  // The field comes back as its name in double angle brackets; the accented and Cyrillic words
  // show that non-ASCII text survives.
  EXPECT_TRUE(text.contains(QString::fromUtf8("Kedves <<UGYFEL_NEV>> árvíztűrő piros Привет")))
      << html.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("utolsó")));
  // At least Bold, since the peer may report a heavier weight.
  EXPECT_GE(FormatOf(peer, "Kedves").fontWeight(), QFont::Bold);
  EXPECT_TRUE(FormatOf(peer, QString::fromUtf8("árvíztűrő")).fontUnderline());
  EXPECT_EQ(FormatOf(peer, "piros").foreground().color(), QColor(255, 0, 0));
  EXPECT_TRUE(FormatOf(peer, QString::fromUtf8("Привет")).fontStrikeOut());
  EXPECT_TRUE(FormatOf(peer, QString::fromUtf8("Привет")).fontItalic());
  // The bold of "Kedves " must not spill into later runs.
  EXPECT_FALSE(FormatOf(peer, "piros").fontWeight() >= QFont::Bold);
  // Masked so that only the horizontal part of the alignment is compared.
  EXPECT_EQ(peer.find("Kedves").block().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  EXPECT_TRUE(html.contains("<table")) << "the table reaches the peer";
  EXPECT_TRUE(text.contains("A1") && text.contains("B1"));
}

// The template with every kind of content: the table's cells with their text and fields, the
// colours and highlight, and every picture reach the peer.
TEST(UnrtfPeer, ReadsEveryKindOfContent) {
  testing::EnsureApp();
  QTextDocument source;
  testing::EveryKindOfContent(&source);
  const std::filesystem::path dir = kavtest::FreshTestDir("rich-every");
  const QString html = UnrtfHtml(WriteRtf(source, PageLayout()), dir);
  QTextDocument peer;
  peer.setHtml(html);
  const QString text = peer.toPlainText();
  for (const char* marker : testing::EveryKind::kFields) {
    EXPECT_TRUE(text.contains(marker)) << marker;
  }
  for (const char* words : {"Értesítés", "Ügyfél", "Jármű", "Második oldal", "Üdvözlettel"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
  }
  // Exactly one table, so the template's table is neither split nor repeated.
  EXPECT_EQ(html.count("<table"), 1);
  // The HTML is printed on failure to show which cells went missing.
  EXPECT_GE(html.count("<td"), 5) << html.toStdString();
  EXPECT_TRUE(html.contains("color=\"#ff0000\"")) << "the red field";
  EXPECT_TRUE(html.contains("color=\"#0000ff\"")) << "the blue heading";
  EXPECT_TRUE(html.contains("background:#ffff00")) << "the highlight";
  EXPECT_EQ(html.count("<img"), testing::EveryKind::kPictures);
  // The pictures it wrote are ours: the logo's colour at its centre.
  const QImage logo(QString::fromStdString((dir / "pict001.png").string()));
  ASSERT_FALSE(logo.isNull());
  // The centre pixel must equal the logo colour the template drew.
  EXPECT_EQ(logo.pixel(logo.width() / 2, logo.height() / 2), testing::EveryKind::kLogo);
}

}  // namespace
}  // namespace kavrich
