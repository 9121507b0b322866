// An outside reader of our RTF: unrtf's HTML output, read back by Qt's HTML reader, keeps the
// text and formatting we wrote.
#include <gtest/gtest.h>

#include <QFile>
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

QTextCharFormat FormatOf(const QTextDocument& doc, const QString& text) {
  QTextCursor found = doc.find(text);
  if (found.isNull()) return QTextCharFormat();
  QTextCursor at(&const_cast<QTextDocument&>(doc));
  at.setPosition(found.selectionStart() + 1);
  return at.charFormat();
}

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

  const std::filesystem::path dir = kavtest::FreshTestDir("rich");
  const QString file = QString::fromStdString((dir / "letter.rtf").string());
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(WriteRtf(source, PageLayout()));
  out.close();

  QProcess unrtf;
  unrtf.setWorkingDirectory(QString::fromStdString(dir.string()));  // it may write pictures
  unrtf.start("unrtf", {"--html", file});
  ASSERT_TRUE(unrtf.waitForFinished(30000));
  ASSERT_EQ(unrtf.exitCode(), 0) << unrtf.readAllStandardError().toStdString();
  const QString html = QString::fromUtf8(unrtf.readAllStandardOutput());

  QTextDocument peer;
  peer.setHtml(html);
  const QString text = peer.toPlainText();
  EXPECT_TRUE(text.contains(QString::fromUtf8("Kedves <<UGYFEL_NEV>> árvíztűrő piros Привет")))
      << html.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("utolsó")));
  EXPECT_GE(FormatOf(peer, "Kedves").fontWeight(), QFont::Bold);
  EXPECT_TRUE(FormatOf(peer, QString::fromUtf8("árvíztűrő")).fontUnderline());
  EXPECT_EQ(FormatOf(peer, "piros").foreground().color(), QColor(255, 0, 0));
  EXPECT_TRUE(FormatOf(peer, QString::fromUtf8("Привет")).fontStrikeOut());
  EXPECT_TRUE(FormatOf(peer, QString::fromUtf8("Привет")).fontItalic());
  EXPECT_FALSE(FormatOf(peer, "piros").fontWeight() >= QFont::Bold);
  EXPECT_EQ(peer.find("Kedves").block().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  EXPECT_TRUE(html.contains("<table")) << "the table reaches the peer";
  EXPECT_TRUE(text.contains("A1") && text.contains("B1"));
}

}  // namespace
}  // namespace kavrich
