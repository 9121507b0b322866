// The template editor's editing actions driven as a user drives them: a tool button pressed or a
// menu command chosen, its dialog answered; then the template saved, opened again, and what the
// action made checked in the document read back from the store and in unrtf's reading of the
// stored RTF.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolBar>
#include <algorithm>
#include <functional>

#include "DataField.h"
#include "EditorFixture.h"
#include "KavPageSetupDialog.h"
#include "KavRichEdit.h"
#include "RichFormats.h"
#include "RichPage.h"
#include "RichStyles.h"
#include "RichTestSupport.h"
#include "RtfReader.h"
#include "TfrmEditorDialogs.h"
#include "TfrmKavPreview.h"

namespace {

using terravtest::Cp;
using terravtest::U;

// A GIF of one white pixel: Qt reads GIF but does not write it.
const QByteArray kOnePixelGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

QByteArray Picture(int width, int height, QRgb color, const char* format) {
  if (QByteArray(format) == "GIF") return kOnePixelGif;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// What unrtf makes of RTF: its HTML as text and as a document, and the pictures it wrote.
struct UnrtfReading {
  QString html;
  QString text;
  int pictures = 0;
};

UnrtfReading Unrtf(const std::string& rtf, const QString& dir) {
  UnrtfReading reading;
  QDir().mkpath(dir);
  QFile file(dir + "/template.rtf");
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(rtf.data(), static_cast<qint64>(rtf.size()));
  file.close();
  QProcess unrtf;
  unrtf.setWorkingDirectory(dir);  // where it writes the pictures
  unrtf.start("unrtf", {"--html", file.fileName()});
  EXPECT_TRUE(unrtf.waitForFinished(30000));
  EXPECT_EQ(unrtf.exitCode(), 0) << unrtf.readAllStandardError().toStdString();
  reading.html = QString::fromUtf8(unrtf.readAllStandardOutput());
  QTextDocument peer;
  peer.setHtml(reading.html);
  reading.text = peer.toPlainText();
  reading.pictures =
      static_cast<int>(QDir(dir).entryList({"*.png", "*.wmf", "*.jpg", "*.bmp"}).size());
  return reading;
}

// What keys (as Type reads them) leave: the paragraphs (as Layout shows them), the text of the
// last page printed (without spaces) and the number of pages.
struct Typed {
  const char* keys;
  const char* layout;
  const char* lastPage;
  int pages;
};

class TfrmEditorActions : public terravtest::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    E().show();
    E().aNew->trigger();
  }

  kavrich::KavRichEdit& R() { return *E().rvEdit; }

  // Presses the action's tool button where a tool bar offers it, else chooses it in its menu.
  void Press(QAction* action) {
    ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
    for (QToolBar* bar : {E().ToolBar1, E().ToolBar2, E().ToolBar3}) {
      if (QWidget* button = bar->widgetForAction(action)) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    }
    action->trigger();
  }

  // A table of rows x columns through its command and dialog, the caret in its first cell; null
  // when none was made.
  QTextTable* InsertTableByDialog(int rows, int columns) {
    ThenDialog<TfrmTableInsert>([=](TfrmTableInsert& d) {
      d.seRows->setValue(rows);
      d.seColumns->setValue(columns);
    });
    Press(E().aTableInsert);
    return R().CurrentTable();
  }

  // Chooses an item of the menu bar through its menus ("&Táblázat", "Kijelölés", "Cella").
  void Choose(std::initializer_list<const char*> path) {
    QList<QAction*> items = E().menuBar()->actions();
    for (const char* name : path) {
      const auto it = std::find_if(items.begin(), items.end(),
                                   [&](QAction* a) { return a->text() == U(name); });
      ASSERT_NE(it, items.end()) << name;
      if ((*it)->menu()) {
        items = (*it)->menu()->actions();
        continue;
      }
      ASSERT_TRUE((*it)->isEnabled()) << name;
      (*it)->trigger();
      return;
    }
    FAIL() << "no command at the end of the path";
  }

  // Keys as a clerk presses them: text is typed; '\n' Enter; '<' Home; '[' Left; '^' Up; '&'
  // Ctrl+Home; '}' Ctrl+End; '>' Shift+Down; '{' Shift+Home; '*' Ctrl+A; '!' Delete; '%'
  // Backspace; '(' Ctrl+X; ')' Ctrl+V; '`' Ctrl+Z. Menu commands: '#' and '~' are "Beszúrás ›
  // Oldaltörés beszúrása" and "› Oldaltörés eltávolítása"; '@', '=', '$' and '+' are "Szerkesztés
  // › Kivágás", "› Beillesztés", "› Visszavonás" and "› Mégis".
  void Type(const char* keys) {
    for (const char* k = keys; *k; ++k) {
      switch (*k) {
        case '\n': QTest::keyClick(&R(), Qt::Key_Return); break;
        case '<': QTest::keyClick(&R(), Qt::Key_Home); break;
        case '[': QTest::keyClick(&R(), Qt::Key_Left); break;
        case '^': QTest::keyClick(&R(), Qt::Key_Up); break;
        case '&': QTest::keyClick(&R(), Qt::Key_Home, Qt::ControlModifier); break;
        case '}': QTest::keyClick(&R(), Qt::Key_End, Qt::ControlModifier); break;
        case '(': QTest::keyClick(&R(), Qt::Key_X, Qt::ControlModifier); break;
        case ')': QTest::keyClick(&R(), Qt::Key_V, Qt::ControlModifier); break;
        case '`': QTest::keyClick(&R(), Qt::Key_Z, Qt::ControlModifier); break;
        case '>': QTest::keyClick(&R(), Qt::Key_Down, Qt::ShiftModifier); break;
        case '{': QTest::keyClick(&R(), Qt::Key_Home, Qt::ShiftModifier); break;
        case '*': QTest::keyClick(&R(), Qt::Key_A, Qt::ControlModifier); break;
        case '!': QTest::keyClick(&R(), Qt::Key_Delete); break;
        case '%': QTest::keyClick(&R(), Qt::Key_Backspace); break;
        case '#': Choose({"&Beszúrás", "Oldaltörés beszúrása"}); break;
        case '~': Choose({"&Beszúrás", "Oldaltörés eltávolítása"}); break;
        case '@': Choose({"&Szerkesztés", "Kivágás"}); break;
        case '=': Choose({"&Szerkesztés", "Beillesztés"}); break;
        case '$': Choose({"&Szerkesztés", "Visszavonás"}); break;
        case '+': Choose({"&Szerkesztés", "Mégis"}); break;
        default: QTest::keyClicks(&R(), QString(QChar(*k))); break;
      }
    }
  }
  // Paragraphs of the document shown that start a new page.
  int Breaks() {
    int count = 0;
    for (QTextBlock b = R().document()->begin(); b.isValid(); b = b.next())
      count += (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) ? 1 : 0;
    return count;
  }

  // The paragraphs shown, joined by '/', each that asks for a new page after a '^'.
  std::string Layout() {
    QStringList paragraphs;
    for (QTextBlock b = R().document()->begin(); b.isValid(); b = b.next()) {
      const bool asks = b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
      paragraphs << (asks ? "^" : "") + b.text();
    }
    return paragraphs.join('/').toStdString();
  }

  // The pages the print preview shows and the PDF printed as `name`.pdf holds, both `pages`; the
  // PDF's path.
  QString ExpectPagesShownAndPrinted(const std::string& name, int pages) {
    EXPECT_EQ(PreviewPages(), std::to_string(pages));
    const QString pdf = PrintToPdf((name + ".pdf").c_str());
    EXPECT_EQ(kavreport::testing::PdfInfo(pdf, "Pages").toStdString(), std::to_string(pages));
    return pdf;
  }
  // The number the print preview shows in its status bar ("Oldalak száma: N").
  std::string PreviewPages() {
    QString shown;
    driver_.Then([&shown](QWidget* w) {
      auto* preview = qobject_cast<TfrmKavPreview*>(w);
      ASSERT_NE(preview, nullptr);
      shown = preview->StatusPanel1->text();
      preview->aExit->trigger();
    });
    E().aPreview->trigger();
    return shown.remove(U("Oldalak száma: ")).toStdString();
  }

  // A plain paragraph of its own holding `word`, selected.
  void NewWord(const char* word) {
    R().moveCursor(QTextCursor::End);
    if (!R().document()->isEmpty()) QTest::keyClick(&R(), Qt::Key_Return);
    // Not the formats of the paragraph before, which a new one takes over.
    R().textCursor().setBlockFormat(QTextBlockFormat());
    R().setCurrentCharFormat(QTextCharFormat());
    QTest::keyClicks(&R(), word);
    R().moveCursor(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  }

  QString WriteFile(const char* name, const QByteArray& bytes) {
    const QString path = dir_ + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // The next modal window is Qt's file dialog: picks `path`.
  void ThenFile(const QString& path) {
    driver_.Then([path](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      dialog->selectFile(path);
      static_cast<QDialog*>(dialog)->accept();
    });
  }
  // The next modal window is Qt's colour dialog: picks `color`, or "Nincs szín" when invalid.
  void ThenColor(const QColor& color) {
    driver_.Then([color](QWidget* w) {
      auto* dialog = qobject_cast<QColorDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      if (!color.isValid()) {
        auto* none = dialog->findChild<QPushButton*>("noColor");
        ASSERT_NE(none, nullptr);
        none->click();
        return;
      }
      dialog->setCurrentColor(color);
      dialog->accept();
    });
  }
  // The next modal window is one of the editor's own dialogs: `fill` answers it, then OK.
  template <class Dialog>
  void ThenDialog(std::function<void(Dialog&)> fill) {
    driver_.Then([fill](QWidget* w) {
      auto* dialog = qobject_cast<Dialog*>(w);
      ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
      fill(*dialog);
      dialog->bOk->click();
    });
  }

  // Saves the template as a new one, opens it again from the store, and returns its RTF.
  std::string SaveAndReopen(const char* name) {
    ThenName(name);
    E().aSave->trigger();
    EXPECT_EQ(E().State(), TfrmEditor::DocState::kStored);
    E().aNew->trigger();
    EXPECT_TRUE(R().document()->isEmpty());
    EXPECT_FALSE(R().PageColor().isValid()) << "Új starts on a plain page";
    EXPECT_TRUE(R().PageImage().isNull());
    ThenChoose(name);
    E().aOpen->trigger();
    DocTemplate doc;
    EXPECT_TRUE(DocTemplateStore(db_.Registry()["appright"]).Load(E().TemplateId(), doc));
    return doc.rtf;
  }

  // The cursor on `word` of the document shown; a null cursor when it is not there.
  QTextCursor Find(const char* word) { return R().document()->find(U(word)); }
  QTextCharFormat CharsOf(const char* word) {
    QTextCursor found = Find(word);
    EXPECT_FALSE(found.isNull()) << word;
    QTextCursor at(R().document());
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
  }
  QTextBlockFormat BlockOf(const char* word) { return Find(word).block().blockFormat(); }

  // Types the case into a new document and checks that the preview, the print, the template saved
  // and opened again (previewed and printed again) and unrtf's reading of the stored RTF agree.
  // Returns the stored RTF.
  std::string ExpectTypedAgree(const Typed& c, const std::string& name) {
    SCOPED_TRACE(c.keys);
    if (R().IsModified()) ThenAnswer(QMessageBox::No, "Mentsük a változásokat?");
    E().aNew->trigger();
    Type(c.keys);
    const auto expectPages = [&](const char* when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(Layout(), c.layout);
      const QString pdf = ExpectPagesShownAndPrinted(name + " " + when, c.pages);
      QString last = kavreport::testing::PdfText(pdf, c.pages, c.pages);
      last.remove(QRegularExpression("\\s"));
      EXPECT_EQ(last.toStdString(), c.lastPage);
    };
    expectPages("shown");
    const std::string rtf = SaveAndReopen(name.c_str());
    expectPages("reopened");
    QString text = QString::fromLatin1(c.layout).remove(QRegularExpression("[/^]"));
    QString peer = Unrtf(rtf, dir_ + "/unrtf " + QString::fromStdString(name)).text;
    EXPECT_EQ(peer.remove(QRegularExpression("\\s")), text) << "unrtf";
    return rtf;
  }
};

TEST_F(TfrmEditorActions, CharacterAndParagraphFormatsSurviveSaving) {
  using Check = std::function<void(const QTextCharFormat&, const QTextBlockFormat&)>;
  const struct {
    const char* word;
    std::function<void()> act;
    Check check;
  } cases[] = {
      {"felkover", [&] { Press(E().aBold); },
       [](auto& c, auto&) { EXPECT_GE(c.fontWeight(), QFont::Bold); }},
      {"dolt", [&] { Press(E().aItalic); }, [](auto& c, auto&) { EXPECT_TRUE(c.fontItalic()); }},
      {"alahuzott", [&] { Press(E().aUnderline); },
       [](auto& c, auto&) { EXPECT_TRUE(c.fontUnderline()); }},
      {"athuzott", [&] { Press(E().aStrike); },
       [](auto& c, auto&) { EXPECT_TRUE(c.fontStrikeOut()); }},
      {"kozepre", [&] { Press(E().aAlignCenter); },
       [](auto&, auto& b) {
         EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
       }},
      {"jobbra", [&] { Press(E().aAlignRight); },
       [](auto&, auto& b) { EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight); }},
      {"sorkizart", [&] { Press(E().aAlignJustify); },
       [](auto&, auto& b) {
         EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
       }},
      {"balra",
       [&] {
         Press(E().aAlignRight);
         Press(E().aAlignLeft);
       },
       [](auto&, auto& b) { EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft); }},
      {"betutipus",
       [&] {
         driver_.Then([this](QWidget* w) {
           auto* dialog = qobject_cast<QFontDialog*>(w);
           ASSERT_NE(dialog, nullptr);
           QFont font("Liberation Serif", 16);
           font.setBold(true);
           font.setItalic(true);
           dialog->setCurrentFont(font);
           ThenColor(QColor(0, 0, 128));
           dialog->findChild<QPushButton*>("fontColor")->click();
           dialog->accept();
         });
         Press(E().aFont);
       },
       [](auto& c, auto&) {
         EXPECT_EQ(c.fontFamilies().toStringList().value(0), "Liberation Serif");
         EXPECT_EQ(c.fontPointSize(), 16);
         EXPECT_GE(c.fontWeight(), QFont::Bold);
         EXPECT_TRUE(c.fontItalic());
         EXPECT_EQ(c.foreground().color(), QColor(0, 0, 128));
       }},
      {"betumeret",
       [&] {
         E().cmbFontSize->setCurrentText("20");
         QTest::keyClick(E().cmbFontSize->lineEdit(), Qt::Key_Return);
       },
       [](auto& c, auto&) { EXPECT_EQ(c.fontPointSize(), 20); }},
      {"piros",
       [&] {
         ThenColor(QColor(255, 0, 0));
         Press(E().aTextColor);
       },
       [](auto& c, auto&) { EXPECT_EQ(c.foreground().color(), QColor(255, 0, 0)); }},
      {"kitoltve",
       [&] {
         ThenColor(QColor(255, 255, 0));
         Press(E().aFillColor);
       },
       [](auto&, auto& b) { EXPECT_EQ(b.background().color(), QColor(255, 255, 0)); }},
      {"cimsor", [&] { E().aTextStyles[1]->trigger(); },
       [](auto& c, auto&) {
         EXPECT_EQ(c.stringProperty(kavrich::kTextStyleProperty), "Heading");
         EXPECT_GE(c.fontWeight(), QFont::Bold);
         EXPECT_EQ(c.foreground().color(), QColor(0, 0, 255));
       }},
      {"hibabekezdes", [&] { E().aParagraphStyles[2]->trigger(); },
       [](auto&, auto& b) {
         EXPECT_EQ(b.stringProperty(kavrich::kParagraphStyleProperty), "Error");
         EXPECT_EQ(b.background().color(), QColor(0, 255, 255));
       }},
  };
  for (const auto& c : cases) {
    NewWord(c.word);
    c.act();
    EXPECT_TRUE(driver_.AllHandled()) << c.word;
  }
  ASSERT_EQ(E().aTextStyles[1]->data().toString(), "Heading");
  ASSERT_EQ(E().aParagraphStyles[2]->data().toString(), "Error");
  EXPECT_TRUE(E().IsModified());

  const std::string rtf = SaveAndReopen("Formázott");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ASSERT_FALSE(Find(c.word).isNull());
    c.check(CharsOf(c.word), BlockOf(c.word));
  }
  // Unformatted words stay so.
  EXPECT_LT(CharsOf("dolt").fontWeight(), QFont::Bold);
  EXPECT_FALSE(CharsOf("felkover").fontItalic());

  const UnrtfReading peer = Unrtf(rtf, dir_ + "/unrtf");
  for (const auto& c : cases) EXPECT_TRUE(peer.text.contains(c.word)) << c.word;
  EXPECT_TRUE(peer.html.contains(QRegularExpression("<b>\\s*felkover"))) << peer.html.toStdString();
  EXPECT_TRUE(peer.html.contains(QRegularExpression("<i>\\s*dolt")));
  EXPECT_TRUE(peer.html.contains(QRegularExpression("<u>\\s*alahuzott")));
  EXPECT_TRUE(peer.html.contains(QRegularExpression("<s(trike)?>\\s*athuzott")));
  EXPECT_TRUE(peer.html.contains(
      QRegularExpression("#ff0000[^>]*>\\s*piros", QRegularExpression::CaseInsensitiveOption)));
  ExpectNoSurprises();
}

// Pictures of every format the dialog offers, a picture wider than the text scaled to it, a
// picture's size set in the object properties, and the page's colour and background picture.
TEST_F(TfrmEditorActions, PicturesAndThePageBackgroundSurviveSaving) {
  const struct {
    const char* file;
    const char* format;
    int width, height;  // pixels of the picture
  } pictures[] = {
      {"wide.png", "PNG", 2000, 100},
      {"photo.jpg", "JPEG", 60, 30},
      {"icon.bmp", "BMP", 40, 40},
      {"dot.gif", "GIF", 1, 1},
  };
  for (const auto& p : pictures) {
    NewWord(p.file);
    R().moveCursor(QTextCursor::EndOfBlock);
    ThenFile(WriteFile(p.file, Picture(p.width, p.height, qRgb(200, 30, 30), p.format)));
    Press(E().aInsertPicture);
    EXPECT_FALSE(R().PictureAtCaret().isNull()) << p.file;
  }
  // A file that is no picture is refused with a message; nothing is inserted.
  NewWord("nem kep");
  ThenFile(WriteFile("text.png", "not a picture"));
  driver_.Then([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("text.png")) << box->text().toStdString();
    box->accept();
  });
  Press(E().aInsertPicture);

  // The BMP drawn 20 mm wide: its height follows in proportion.
  R().setTextCursor(Find("icon.bmp"));
  R().moveCursor(QTextCursor::EndOfBlock);
  ASSERT_TRUE(E().aObjectProperties->isEnabled());
  ThenDialog<TfrmPictureProps>([](TfrmPictureProps& d) {
    EXPECT_TRUE(d.cbKeepRatio->isChecked());
    d.seWidth->setValue(20);
    EXPECT_DOUBLE_EQ(d.seHeight->value(), 20);
  });
  Press(E().aObjectProperties);

  ThenColor(QColor(255, 255, 220));
  Press(E().aBackgroundColor);
  const QString backgroundFile =
      WriteFile("paper.png", Picture(16, 16, qRgb(230, 230, 255), "PNG"));
  ThenDialog<TfrmPageBackground>([&](TfrmPageBackground& d) {
    EXPECT_FALSE(d.bRemove->isEnabled()) << "no picture yet";
    ThenFile(backgroundFile);
    d.bBrowse->click();
    EXPECT_TRUE(d.bRemove->isEnabled());
  });
  Press(E().aBackground);
  EXPECT_FALSE(R().PageImage().isNull());

  const std::string rtf = SaveAndReopen("Képes");
  const double text = kavrich::MmToPx(R().GetPageLayout().TextWidthMm());
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.file);
    R().setTextCursor(Find(p.file));
    R().moveCursor(QTextCursor::EndOfBlock);
    ASSERT_FALSE(R().PictureAtCaret().isNull());
    const QSizeF size = R().PictureSize();
    if (p.width > text) {
      EXPECT_NEAR(size.width(), text, 1);
      EXPECT_NEAR(size.height(), p.height * text / p.width, 1);
    } else if (QString(p.file) == "icon.bmp") {
      EXPECT_NEAR(size.width(), kavrich::MmToPx(20), 1);
      EXPECT_NEAR(size.height(), kavrich::MmToPx(20), 1);
    } else {
      EXPECT_NEAR(size.width(), p.width, 1);
      EXPECT_NEAR(size.height(), p.height, 1);
    }
  }
  R().setTextCursor(Find("nem kep"));
  R().moveCursor(QTextCursor::EndOfBlock);
  EXPECT_TRUE(R().PictureAtCaret().isNull());
  EXPECT_EQ(R().PageColor(), QColor(255, 255, 220));
  EXPECT_EQ(R().PageImage().pixelColor(0, 0), QColor(230, 230, 255));

  const UnrtfReading peer = Unrtf(rtf, dir_ + "/unrtf");
  EXPECT_EQ(peer.pictures, 4) << peer.html.toStdString();
  for (const auto& p : pictures) EXPECT_TRUE(peer.text.contains(p.file)) << p.file;

  // Removing the background picture, and the colour with "Nincs szín".
  ThenDialog<TfrmPageBackground>([](TfrmPageBackground& d) {
    ASSERT_TRUE(d.bRemove->isEnabled());
    d.bRemove->click();
  });
  Press(E().aBackground);
  ThenColor(QColor());
  Press(E().aBackgroundColor);
  EXPECT_TRUE(R().PageImage().isNull());
  EXPECT_FALSE(R().PageColor().isValid());
  EXPECT_TRUE(E().IsModified()) << "the page's background is part of the template";
  ExpectNoSurprises();
}

// A table made and reshaped through the "Táblázat" menu and its dialogs: size, properties, grid,
// cell borders, columns and rows added and removed, vertical alignment, a selected row merged, a
// merged cell split, a cell filled; a second table deleted.
TEST_F(TfrmEditorActions, TablesSurviveSaving) {
  NewWord("tablazat elott");
  R().moveCursor(QTextCursor::EndOfBlock);
  EXPECT_FALSE(E().aTableDelete->isEnabled());
  QTextTable* table = InsertTableByDialog(3, 3);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rows(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      table->cellAt(r, c).firstCursorPosition().insertText(QString("c%1%2").arg(r).arg(c));
  const auto caretIn = [&](int row, int column) {
    R().setTextCursor(table->cellAt(row, column).firstCursorPosition());
    ASSERT_EQ(R().CurrentTable(), table);
  };
  caretIn(0, 0);
  ThenDialog<TfrmTableProps>([](TfrmTableProps& d) {
    EXPECT_EQ(d.seWidth->value(), 100);
    d.seWidth->setValue(80);
    d.sePadding->setValue(2);
  });
  Press(E().aTableProperties);
  ASSERT_TRUE(E().aTableGrid->isChecked());
  Press(E().aTableGrid);  // the grid off: only the cell borders below are drawn
  EXPECT_FALSE(E().aTableGrid->isChecked());
  caretIn(1, 1);
  ThenDialog<TfrmCellBorders>([](TfrmCellBorders& d) {
    d.cbTop->setChecked(false);
    d.cbLeft->setChecked(false);
    d.cbRight->setChecked(false);
    d.seWidth->setValue(0.5);
  });
  E().aCellBorders->trigger();
  Press(E().aCellAlignMiddle);
  ThenColor(QColor(200, 255, 200));
  Press(E().aFillColor);
  // A column added right of the middle one and removed again; one added at the left stays.
  Press(E().aColumnInsertRight);
  EXPECT_EQ(R().CurrentTable()->columns(), 4);
  caretIn(0, 2);
  Press(E().aColumnDelete);
  caretIn(0, 0);
  Press(E().aColumnInsertLeft);
  // A row added above the first and one below the last; the one above removed again.
  Press(E().aRowInsertAbove);
  caretIn(0, 0);
  Press(E().aRowDelete);
  ASSERT_EQ(table->rows(), 3);
  caretIn(2, 0);
  Press(E().aRowInsertBelow);
  table = R().CurrentTable();
  ASSERT_EQ(table->rows(), 4);
  ASSERT_EQ(table->columns(), 4);
  // The first row merged whole; the last row's first two cells merged, then split again.
  caretIn(0, 1);
  EXPECT_FALSE(E().aMergeCells->isEnabled());
  E().aSelectRows->trigger();
  ASSERT_TRUE(E().aMergeCells->isEnabled());
  Press(E().aMergeCells);
  caretIn(3, 0);
  R().moveCursor(QTextCursor::NextCell, QTextCursor::KeepAnchor);
  R().moveCursor(QTextCursor::NextCell, QTextCursor::KeepAnchor);
  ASSERT_TRUE(E().aMergeCells->isEnabled());
  Press(E().aMergeCells);
  caretIn(3, 0);
  ASSERT_TRUE(E().aSplitCells->isEnabled());
  Press(E().aSplitCells);

  // A second table with its cells 1 mm apart; a third one, deleted.
  R().moveCursor(QTextCursor::End);
  QTest::keyClicks(&R(), "kozte");
  ThenDialog<TfrmTableInsert>([](TfrmTableInsert&) {});
  Press(E().aTableInsert);
  R().CurrentTable()->cellAt(0, 0).firstCursorPosition().insertText("apart");
  ThenDialog<TfrmTableProps>([](TfrmTableProps& d) { d.seSpacing->setValue(1); });
  Press(E().aTableProperties);
  R().moveCursor(QTextCursor::End);
  QTest::keyClicks(&R(), "harmadik");
  ThenDialog<TfrmTableInsert>([](TfrmTableInsert&) {});
  Press(E().aTableInsert);
  ASSERT_EQ(R().document()->rootFrame()->childFrames().size(), 3);
  E().aTableDelete->trigger();
  EXPECT_EQ(R().document()->rootFrame()->childFrames().size(), 2);
  R().moveCursor(QTextCursor::End);
  QTest::keyClicks(&R(), "tablazat utan");

  const std::string rtf = SaveAndReopen("Táblázatos");
  ASSERT_EQ(R().document()->rootFrame()->childFrames().size(), 2);
  auto* apart = qobject_cast<QTextTable*>(R().document()->rootFrame()->childFrames()[1]);
  ASSERT_NE(apart, nullptr);
  EXPECT_NEAR(apart->format().cellSpacing(), kavrich::MmToPx(1), 0.5);
  EXPECT_FALSE(R().document()->find("apart").isNull());
  table = qobject_cast<QTextTable*>(R().document()->rootFrame()->childFrames()[0]);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 4);
  EXPECT_EQ(table->columns(), 4);
  EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 4) << "the merged first row";
  EXPECT_EQ(table->cellAt(3, 0).columnSpan(), 1) << "split again";
  const QTextTableFormat format = table->format();
  EXPECT_EQ(format.border(), 0) << "no grid";
  EXPECT_NEAR(format.width().rawValue(), 80, 1);
  EXPECT_EQ(format.width().type(), QTextLength::PercentageLength);
  EXPECT_NEAR(format.cellPadding(), kavrich::MmToPx(2), 0.5);
  // The cell that held "c11": its bottom border, middle alignment and fill.
  QTextCursor found = R().document()->find("c11");
  ASSERT_FALSE(found.isNull());
  const QTextTableCell cell = table->cellAt(found);
  const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
  EXPECT_EQ(cell.column(), 2) << "a column was added at the left";
  EXPECT_NEAR(cellFormat.bottomBorder(), kavrich::MmToPx(0.5), 0.5);
  EXPECT_EQ(cellFormat.topBorder(), 0);
  EXPECT_EQ(cellFormat.verticalAlignment(), QTextCharFormat::AlignMiddle);
  EXPECT_EQ(cellFormat.background().color(), QColor(200, 255, 200));
  EXPECT_EQ(table->cellAt(R().document()->find("c12")).column(), 3);
  EXPECT_FALSE(R().document()->find("kozte").isNull());

  const UnrtfReading peer = Unrtf(rtf, dir_ + "/unrtf");
  EXPECT_EQ(peer.html.count("<table"), 2) << peer.html.toStdString();
  EXPECT_TRUE(peer.html.contains(QRegularExpression("c11.{0,80}#c8ffc8"))) << "the filled cell";
  for (const char* text : {"c00", "c11", "c22", "apart", "tablazat elott", "tablazat utan"})
    EXPECT_TRUE(peer.text.contains(text)) << text;
  ExpectNoSurprises();
}

// A table far wider than the paper, as LibreOffice writes one (cell edges up to 115 cm), pasted:
// every column inside the page on screen, every column's text printed, saved as shown. Stored as
// LibreOffice wrote it and merged, every letter holds every column's text.
TEST_F(TfrmEditorActions, AWideTableFromAWordProcessorFitsThePage) {
  const std::vector<int> written = {13151, 27970, 49045, 65533};
  const QByteArray wide = kavrich::testing::WideTableRtf(
      written, {{"Alfa egy", "Beta ketto", "Gamma harom", "<<UGYFEL_NEV>>"},
                {"a2", "b2", "c2", "Delta negy"}});
  NewWord("Kedves ugyfelunk");
  R().moveCursor(QTextCursor::EndOfBlock);
  auto* data = new QMimeData;
  data->setData("text/rtf", wide);
  QApplication::clipboard()->setMimeData(data);
  Press(E().aPaste);

  const auto expectOnPage = [&](const char* when) {
    SCOPED_TRACE(when);
    QApplication::processEvents();
    QTextTable* table = nullptr;
    for (QTextFrame* frame : R().document()->rootFrame()->childFrames())
      if (!table) table = qobject_cast<QTextTable*>(frame);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columns(), 4);
    const double text = kavrich::MmToPx(R().GetPageLayout().TextWidthMm());
    for (int row = 0; row < table->rows(); ++row) {
      for (int column = 0; column < 4; ++column) {
        const QRectF rect = R().document()->documentLayout()->blockBoundingRect(
            table->cellAt(row, column).firstCursorPosition().block());
        EXPECT_GE(rect.left(), 0) << row << "," << column;
        EXPECT_LE(rect.right(), text + 1) << row << "," << column;
      }
    }
    EXPECT_EQ(R().horizontalScrollBar()->maximum(), 0) << "nothing beside the page";
  };
  expectOnPage("pasted");
  const QString printed = kavreport::testing::PdfText(PrintToPdf("pasted.pdf"));
  for (const char* text : {"Alfa egy", "Beta ketto", "Gamma harom", "<<UGYFEL_NEV>>", "Delta negy"})
    EXPECT_TRUE(printed.contains(text)) << text << "\n" << printed.toStdString();

  // Stored as shown: the edges inside the text width, in the proportions written.
  const std::string rtf = SaveAndReopen("Széles táblázat");
  expectOnPage("reopened");
  static const QRegularExpression kEdge("\\\\cellx(\\d+)");
  std::vector<int> edges;
  for (auto it = kEdge.globalMatch(QString::fromStdString(rtf)); it.hasNext() && edges.size() < 4;)
    edges.push_back(it.next().captured(1).toInt());
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_LE(edges[3], kavrich::MmToTwips(R().GetPageLayout().TextWidthMm()) + 1);
  for (int column = 0; column < 4; ++column)
    EXPECT_NEAR(edges[column] * 1.0 / edges[3], written[column] * 1.0 / written[3], 0.001);

  DocTemplate stored;
  stored.name = "Irodai";
  stored.rtf = std::string(wide.constData(), static_cast<size_t>(wide.size()));
  DocTemplateStore(db_.Registry()["appright"]).SaveNew(stored);
  ThenChoose("Irodai");
  E().aOpen->trigger();
  expectOnPage("opened as written");
  MergeAll();
  ASSERT_EQ(E().Letters().size(), 3u);
  const QString letters = PrintToPdf("letters.pdf");
  ASSERT_EQ(kavreport::testing::PdfInfo(letters, "Pages"), "3");
  const char* names[] = {"Kiss Ödön", "Nagy {B}\\A", "Tóth Éva"};
  for (int page = 1; page <= 3; ++page) {
    const QString text = kavreport::testing::PdfText(letters, page, page);
    for (const char* cell : {"Alfa egy", "Beta ketto", "Gamma harom", "Delta negy"})
      EXPECT_TRUE(text.contains(cell)) << page << ": " << cell << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(U(names[page - 1]))) << page << "\n" << text.toStdString();
  }
  ExpectNoSurprises();
}

// The "s<r>o<c>" texts of a LandscapeTableRtf table of `rows` rows and `columns` columns.
QStringList LandscapeCells(int columns, int rows) {
  QStringList cells;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) cells << QString("s%1o%2").arg(r).arg(c);
  return cells;
}

// The cells of `cells` the printed text lacks, one blank between them ("" when none).
std::string Missing(const QString& printed, const QStringList& cells) {
  QSet<QString> seen;
  static const QRegularExpression kCell("\\bs\\d+o\\d+\\b");
  for (auto it = kCell.globalMatch(printed); it.hasNext();) seen.insert(it.next().captured());
  QStringList missing;
  for (const QString& cell : cells)
    if (!seen.contains(cell)) missing << cell;
  return missing.join(u' ').toStdString();
}

class TfrmEditorWideTables : public TfrmEditorActions {
 protected:
  // The RTF a word processor puts on the clipboard, pasted with Ctrl+V at the end of the text.
  void PasteRtf(const QByteArray& rtf) {
    R().moveCursor(QTextCursor::End);
    auto* data = new QMimeData;
    data->setData("text/rtf", rtf);
    data->setText("s1o1");
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(&R(), Qt::Key_V, Qt::ControlModifier);
  }
  // The page setup dialog answered with an A4 page in `landscape` or portrait.
  void PageSetup(bool landscape) {
    driver_.Then([=](QWidget* w) {
      auto* d = qobject_cast<KavPageSetupDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->cbPaper->setCurrentIndex(d->cbPaper->findData(9));  // A4
      (landscape ? d->rbLandscape : d->rbPortrait)->setChecked(true);
      d->bOk->click();
    });
    Press(E().rvActionPageSetup1);
  }
  // The cells shown beyond the page's text ("" when the table fits), and the left edges of the
  // first row's cells as shown.
  std::string ShownOutside() {
    QApplication::processEvents();
    return kavrich::testing::CellsOutside(*R().document(), 0,
                                          kavrich::MmToPx(R().GetPageLayout().TextWidthMm()));
  }
  std::vector<double> FirstRowLefts() {
    std::vector<double> lefts;
    const auto* table =
        qobject_cast<QTextTable*>(R().document()->rootFrame()->childFrames().value(0));
    if (!table) return lefts;
    for (int column = 0; column < table->columns(); ++column)
      lefts.push_back(
          R().document()
              ->documentLayout()
              ->blockBoundingRect(table->cellAt(0, column).firstCursorPosition().block())
              .left());
    return lefts;
  }
};

// A table 100 % wide on a landscape A4 page, as a word processor puts it on the clipboard, pasted
// into a new portrait template: shown inside the page, every cell printed before saving, and
// after saving and opening again shown where it was and every cell printed.
TEST_F(TfrmEditorWideTables, ATablePastedFromALandscapePageIsFittedAndPrintedWhole) {
  const struct { int columns, rows; } cases[] = {{4, 13}, {8, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    E().aNew->trigger();
    ASSERT_FALSE(R().GetPageLayout().landscape);
    NewWord("Tisztelt ugyfelunk");
    PasteRtf(kavrich::testing::LandscapeTableRtf(c.columns, c.rows));
    EXPECT_EQ(ShownOutside(), "");
    EXPECT_EQ(R().horizontalScrollBar()->maximum(), 0) << "nothing beside the page";
    const std::vector<double> shown = FirstRowLefts();
    ASSERT_EQ(shown.size(), static_cast<size_t>(c.columns));
    const QStringList cells = LandscapeCells(c.columns, c.rows);
    EXPECT_EQ(Missing(kavreport::testing::PdfText(PrintToPdf("pasted.pdf")), cells), "");

    SaveAndReopen(("Fekvő táblázat " + std::to_string(c.columns)).c_str());
    EXPECT_FALSE(E().IsModified());
    EXPECT_EQ(ShownOutside(), "");
    const std::vector<double> reopened = FirstRowLefts();
    ASSERT_EQ(reopened.size(), shown.size());
    for (size_t column = 0; column < shown.size(); ++column)
      EXPECT_NEAR(reopened[column], shown[column], 1) << "column " << column;
    EXPECT_EQ(Missing(kavreport::testing::PdfText(PrintToPdf("reopened.pdf")), cells), "");
  }
  ExpectNoSurprises();
}

// On a landscape template the pasted table keeps the widths it was written with; the page set to
// portrait in the page setup fits it, and so do letters merged from the template kept at an
// earlier merge, which names the landscape page: shown inside the page, every cell printed on
// every letter.
TEST_F(TfrmEditorWideTables, ANarrowerPageFitsTheTableAndTheLettersMergedOnIt) {
  PageSetup(true);
  ASSERT_TRUE(R().GetPageLayout().landscape);
  NewWord("Tisztelt ugyfelunk");
  PasteRtf(kavrich::testing::LandscapeTableRtf(8, 4));
  const QStringList cells = LandscapeCells(8, 4);
  EXPECT_EQ(ShownOutside(), "");
  const auto* table =
      qobject_cast<QTextTable*>(R().document()->rootFrame()->childFrames().value(0));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->format().columnWidthConstraints().value(0).type(), QTextLength::FixedLength)
      << "it fits the landscape page as written";

  ThenAnswer(QMessageBox::No, "Mentsük a változásokat?");
  MergeAll();
  ASSERT_EQ(E().Letters().size(), 3u);
  PageSetup(false);
  ASSERT_FALSE(R().GetPageLayout().landscape);
  EXPECT_EQ(ShownOutside(), "") << "the letters shown";
  MergeAll();
  ASSERT_EQ(E().Letters().size(), 3u);
  EXPECT_EQ(ShownOutside(), "") << "merged again";
  EXPECT_EQ(R().horizontalScrollBar()->maximum(), 0);
  const QString letters = PrintToPdf("letters.pdf");
  ASSERT_EQ(kavreport::testing::PdfInfo(letters, "Pages"), "3");
  for (int page = 1; page <= 3; ++page)
    EXPECT_EQ(Missing(kavreport::testing::PdfText(letters, page, page), cells), "")
        << "letter " << page;
  ExpectNoSurprises();
}

// Page breaks put in and taken out, a data field in formatted text, the editing commands of the
// "Szerkesztés" menu and the pop-up menu, and both ways of printing.
TEST_F(TfrmEditorActions, PageBreaksFieldsEditingAndPrinting) {
  NewWord("elso oldal");
  NewWord("masodik oldal");
  R().moveCursor(QTextCursor::StartOfBlock);
  EXPECT_FALSE(E().aRemovePageBreak->isEnabled());
  E().aInsertPageBreak->trigger();
  EXPECT_TRUE(E().aRemovePageBreak->isEnabled());
  NewWord("nem uj oldal");
  R().moveCursor(QTextCursor::StartOfBlock);
  E().aInsertPageBreak->trigger();
  E().aRemovePageBreak->trigger();
  EXPECT_FALSE(E().aRemovePageBreak->isEnabled());

  // A field typed into bold italic text stays one field.
  NewWord("Kedves ");
  R().moveCursor(QTextCursor::EndOfBlock);
  Press(E().aBold);
  Press(E().aItalic);
  emit E().cbFields->activated(E().cbFields->findText("UGYFEL_NEV"));
  QTest::keyClicks(&R(), "!");

  // The editing commands: cut, paste, undo, redo, select all, copy.
  NewWord("abc def");
  R().moveCursor(QTextCursor::StartOfBlock);
  R().moveCursor(QTextCursor::NextWord, QTextCursor::KeepAnchor);
  ASSERT_TRUE(E().aCut->isEnabled());
  E().aCut->trigger();
  EXPECT_EQ(R().textCursor().block().text(), "def");
  R().moveCursor(QTextCursor::EndOfBlock);
  ASSERT_TRUE(E().aPaste->isEnabled());
  E().aPaste->trigger();
  EXPECT_EQ(R().textCursor().block().text(), "defabc ");
  E().aUndo->trigger();
  EXPECT_EQ(R().textCursor().block().text(), "def");
  ASSERT_TRUE(E().aRedo->isEnabled());
  E().aRedo->trigger();
  EXPECT_EQ(R().textCursor().block().text(), "defabc ");
  // The pop-up menu offers the same commands: "Az összes kijelölése", then "Másolás".
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                          R().viewport()->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(R().viewport(), &click);
  ASSERT_TRUE(E().PopupMenu1->isVisible());
  EXPECT_TRUE(E().PopupMenu1->actions().contains(E().aSelectAll));
  E().aSelectAll->trigger();
  E().PopupMenu1->hide();
  EXPECT_EQ(R().textCursor().selectedText().size(), R().document()->characterCount() - 1);
  ASSERT_TRUE(E().aCopy->isEnabled());
  E().aCopy->trigger();
  EXPECT_TRUE(QApplication::clipboard()->text().contains("Kedves <<UGYFEL_NEV>>!"));

  const std::string rtf = SaveAndReopen("Oldaltöréses");
  EXPECT_TRUE(BlockOf("masodik oldal").pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
  EXPECT_FALSE(BlockOf("nem uj oldal").pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
  EXPECT_NE(rtf.find("<<UGYFEL_NEV>>"), std::string::npos) << "one unbroken marker";
  EXPECT_TRUE(R().PlainText().contains("Kedves <<UGYFEL_NEV>>!"));
  QTextCursor field = R().document()->find("Kedves ");
  field.setPosition(field.selectionEnd() + 1);
  EXPECT_TRUE(kavrich::IsDataField(field.charFormat()));
  field.setPosition(field.position() + 1);
  EXPECT_GE(field.charFormat().fontWeight(), QFont::Bold) << "after the field the text's format";
  EXPECT_TRUE(field.charFormat().fontItalic());

  // Quick print: at once; print: after the printer dialog.
  const QString quick = PrintToPdf("quick.pdf");
  EXPECT_EQ(kavreport::testing::PdfInfo(quick, "Pages"), "2");
  const QString viaDialog = dir_ + "/dialog.pdf";
  E().Printer().setOutputFileName(viaDialog);
  driver_.Then([](QWidget* w) {
    auto* dialog = qobject_cast<QPrintDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
  });
  E().aPrint->trigger();
  EXPECT_EQ(kavreport::testing::PdfInfo(viaDialog, "Pages"), "2");
  EXPECT_TRUE(kavreport::testing::PdfText(viaDialog, 2, 2).contains("masodik oldal"));

  const UnrtfReading peer = Unrtf(rtf, dir_ + "/unrtf");
  EXPECT_TRUE(peer.text.contains("Kedves <<UGYFEL_NEV>>!")) << peer.html.toStdString();
  EXPECT_TRUE(peer.text.contains("masodik oldal"));
  ExpectNoSurprises();
}

// Page breaks typed as a clerk types them: a paragraph made by Enter never takes over the break
// of the one it was split from; Enter at the start of a paragraph with a break leaves the break
// before that paragraph's text (the empty paragraph goes onto the page before); removing a break
// removes that one only. Keys as Type reads them.
TEST_F(TfrmEditorActions, EnterNeverMovesOrMultipliesAPageBreak) {
  const auto pages = [&] { return R().PagedCopy()->PageCount(); };
  const struct {
    const char* keys;
    int pages, breaks;
  } cases[] = {
      {"a#b\nc\nd\ne", 2, 1}, {"Masodik oldal#\nB", 2, 1}, {"a#\n\nb", 2, 1},  {"a#b<\n", 2, 1},
      {"a#bc[\n", 2, 1},      {"a#b#c\nd\ne", 3, 2},       {"a#b\nc^~", 1, 0},
  };
  for (const auto& c : cases) {
    if (R().IsModified()) ThenAnswer(QMessageBox::No, "Mentsük a változásokat?");
    E().aNew->trigger();
    Type(c.keys);
    EXPECT_EQ(pages(), c.pages) << c.keys;
    EXPECT_EQ(Breaks(), c.breaks) << c.keys;
  }

  // The letters print what the editor shows: the stored template read back keeps its breaks.
  ThenAnswer(QMessageBox::No, "Mentsük a változásokat?");
  E().aNew->trigger();
  Type("elso#b\nc\nd#\nB");
  ASSERT_EQ(pages(), 3);
  ASSERT_EQ(Breaks(), 2);
  const std::string rtf = SaveAndReopen("Oldaltörések");
  EXPECT_EQ(pages(), 3);
  EXPECT_EQ(Breaks(), 2);
  QTextDocument read;
  kavrich::ReadRtf(QByteArray::fromStdString(rtf), &read);
  EXPECT_EQ(kavrich::RichPages(read, R().GetPageLayout()).PageCount(), 3);
  ExpectNoSurprises();
}

// What the editor shows, what it prints and what the stored template gives when opened again
// agree page for page. A break before the document's first paragraph starts no page (as in word
// processors: no blank first page), so inserting one there does nothing. A break goes only with
// what the user deletes of it: Ctrl+A then Delete, Backspace, typing or "Kivágás" takes every
// break; deleting the first paragraph whole (or an empty one with Delete) leaves the next its
// own, first now and starting no page; Backspace at a paragraph's start deletes the break before
// it. Undo takes each back in one step. Each case is previewed, printed, saved and opened again.
TEST_F(TfrmEditorActions, PagesShownPrintedAndReopenedAgree) {
  const struct {
    const char* keys;
    int pages, breaks;
  } cases[] = {
      {"#elso", 1, 0},
      {"a#b\nc#d*!x", 1, 0},
      {"a#b\nc#d*%x", 1, 0},
      {"a#b\nc#d*x", 1, 0},
      {"a#b\nc#d*@x", 1, 0},
      {"a#b\nc#d&>!", 2, 2},
      {"\n#b&!", 1, 1},
      {"\n#b<%", 1, 0},
      // Neighbours: a break before the second paragraph; undo and redo of those deletions.
      {"a#b", 2, 1},
      {"a#", 2, 1},
      {"a#b\nc#d*!$", 3, 2},
      {"a#b\nc#d*!$+x", 1, 0},
      {"\n#b&!$", 2, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    if (R().IsModified()) ThenAnswer(QMessageBox::No, "Mentsük a változásokat?");
    E().aNew->trigger();
    Type(c.keys);
    EXPECT_EQ(Breaks(), c.breaks);
    const std::string name = "Lapok " + std::to_string(++n);
    ExpectPagesShownAndPrinted(name, c.pages);
    SaveAndReopen(name.c_str());
    EXPECT_EQ(R().PagedCopy()->PageCount(), c.pages) << "reopened";
    EXPECT_EQ(Breaks(), c.breaks) << "reopened";
  }
  ExpectNoSurprises();
}

// A paragraph moved by cut and paste takes its page break along and leaves none behind, as in
// word processors: a paragraph pasted whole at the start of another goes before it with its own
// break, and the other keeps its own (onto the page before, as Enter at its start does); pasted
// inside a paragraph it starts no page. Pasted back where it was, it gives the original; undo
// puts everything back. A paragraph left first keeps its break, which starts no page there.
TEST_F(TfrmEditorActions, AParagraphMovedByCutAndPasteTakesItsPageBreak) {
  const Typed cases[] = {
      {"a#b\nc^<>(}\n)", "a/c/^b/", "b", 2},     // b moved to the end
      {"a#b\nc^<>()", "a/^b/c", "bc", 2},        // b cut and pasted back
      {"a#b\nc&>(}\n)", "^b/c/a/", "bca", 1},    // a moved after c
      {"a#b\nc\nd^<>(^)", "a/c/^b/d", "bd", 2},  // c moved to the start of b
      {"a#b\ncd^<>(}[)", "a/cb/d", "acbd", 1},   // b pasted inside a paragraph
      {"a#b\nc^<>(}\n)```", "a/^b/c", "bc", 2},  // paste, Enter and cut undone
      {"a#b\nc&>(}\n)```", "a/^b/c", "bc", 2},
  };
  int n = 0;
  for (const Typed& c : cases) ExpectTypedAgree(c, "Athelyezes " + std::to_string(++n));
  ExpectNoSurprises();
}

// A break belongs to its paragraph: cutting or deleting the paragraph before it leaves it, first
// now, where it starts no page; text put before that paragraph (pasted back, or typed at its
// start and split off with Enter) is separated from it by the break again. Splitting the
// paragraph's own text leaves the break where it was. Keys as Type reads them.
TEST_F(TfrmEditorActions, ABreakLeftFirstSeparatesWhatIsPutBeforeItAgain) {
  const Typed cases[] = {
      {"a#b&>{()", "a/^b", "b", 2},  // the first paragraph cut and pasted straight back
      {"a#b&>{@=", "a/^b", "b", 2},  // the same by Szerkesztés › Kivágás, › Beillesztés
      {"a#b&>{(", "^b", "b", 1},     // cut: b first, no blank page before it
      {"a#b&>!new\n", "new/^b", "b", 2},   // deleted, and new text typed before b
      {"a#b&>!new\n``", "^b", "b", 1},     // Enter and the typing undone
      {"a#b&>!new\n```", "a/^b", "b", 2},  // and the deletion
      {"\n#b&!new\n", "new/^b", "b", 2},   // an empty first paragraph deleted
      {"a#cb&>!}[\n", "^c/b", "cb", 1},    // b split off the paragraph's own text
  };
  int n = 0;
  for (const Typed& c : cases) ExpectTypedAgree(c, "Elso bekezdes " + std::to_string(++n));
  ExpectNoSurprises();
}

// A page break right after a table goes into the saved RTF as the next paragraph's own "page
// break before" (\pagebb), which word processors honour there, and no \page, which they drop
// between a table and a paragraph. The editor reads that and the older form alike.
TEST_F(TfrmEditorActions, APageBreakAfterATableIsKeptWhereWordProcessorsReadIt) {
  NewWord("elso");
  R().moveCursor(QTextCursor::EndOfBlock);
  ASSERT_NE(InsertTableByDialog(2, 2), nullptr);
  Type("cella}#masodik#harmadik");
  ASSERT_EQ(Layout(), "elso/cella////^masodik/^harmadik");
  EXPECT_EQ(PreviewPages(), "3");
  const QString pdf = PrintToPdf("tablazat utan.pdf");
  EXPECT_EQ(kavreport::testing::PdfInfo(pdf, "Pages").toStdString(), "3");

  const QByteArray rtf = QByteArray::fromStdString(SaveAndReopen("Tablazat utan"));
  WriteFile("tablazat utan.rtf", rtf);  // for a look in a word processor
  EXPECT_EQ(R().PagedCopy()->PageCount(), 3) << "reopened";
  EXPECT_EQ(Layout(), "elso/cella////^masodik/^harmadik") << "reopened";
  const QRegularExpression pageWord("\\\\page(?![a-z])");
  EXPECT_FALSE(QString::fromLatin1(rtf).contains(pageWord)) << rtf.toStdString();
  EXPECT_TRUE(QRegularExpression("\\\\row\\s*\\\\pard\\\\pagebb\\\\")
                  .match(QString::fromLatin1(rtf))
                  .hasMatch())
      << rtf.toStdString();

  // As the editor wrote breaks before: \page ahead of the paragraph, none of its own.
  QByteArray old = rtf;
  old.replace("\\pard\\pagebb", "\\page\\pard");
  ASSERT_NE(old, rtf);
  R().LoadRtf(old);
  EXPECT_EQ(Layout(), "elso/cella////^masodik/^harmadik") << "older form";
  EXPECT_EQ(R().PagedCopy()->PageCount(), 3) << "older form";
  ExpectNoSurprises();
}

// No page starts inside a table cell, as in word processors, which show a cell's text whole: the
// command is disabled in a cell (and refused from code), paragraphs pasted into a cell with a
// break (from the editor's own clipboard, or as HTML) come without it, and a template whose RTF
// asks for breaks in cells opens without them. Shown, printed, saved and opened again: one page
// with every cell's text; unrtf reads it whole.
TEST_F(TfrmEditorActions, NoPageStartsInsideATableCell) {
  Type("before\n");
  QTextTable* table = InsertTableByDialog(2, 2);
  ASSERT_NE(table, nullptr);
  Type("x1");
  EXPECT_FALSE(E().aInsertPageBreak->isEnabled());
  R().InsertPageBreak();
  Type("\ny1");
  // After the table: m, a break and n, cut whole and pasted into a cell.
  Type("}m#n");
  QTextCursor mn = R().textCursor();
  mn.setPosition(R().document()->lastBlock().previous().position(), QTextCursor::KeepAnchor);
  R().setTextCursor(mn);
  Type("(");
  R().setTextCursor(table->cellAt(1, 0).firstCursorPosition());
  Type(")");
  auto* html = new QMimeData;
  html->setHtml("<p>h1</p><p style=\"page-break-before: always\">h2</p>");
  QApplication::clipboard()->setMimeData(html);
  R().setTextCursor(table->cellAt(1, 1).firstCursorPosition());
  Type(")");
  // No paragraph asks for a break; one page shown and printed, holding every cell's text (in the
  // order the PDF reader takes a table's lines, which need not be the cells').
  const auto expectOnePage = [&](const std::string& name, const QStringList& words) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Breaks(), 0) << Layout();
    const QString printed = kavreport::testing::PdfText(ExpectPagesShownAndPrinted(name, 1));
    for (const QString& word : words) EXPECT_TRUE(printed.contains(word)) << word.toStdString();
  };
  const QStringList cells = {"before", "x1", "y1", "m", "n", "h1", "h2"};
  expectOnePage("cellak", cells);
  const std::string rtf = SaveAndReopen("Cellak");
  expectOnePage("cellak reopened", cells);
  QString peer = Unrtf(rtf, dir_ + "/unrtf cellak").text;
  EXPECT_EQ(peer.remove(QRegularExpression("\\s")), "beforex1y1mnh1h2");

  // Breaks asked in cells by a word processor's RTF: on a cell's second paragraph, after a \page
  // in a cell, and on the first paragraph of a row.
  DocTemplate stored;
  stored.name = "Cella oldaltoressel";
  stored.rtf =
      "{\\rtf1\\ansi before\\par"
      "\\trowd\\cellx4000\\cellx8000 \\pard\\intbl x1\\par\\pard\\intbl\\pagebb y1\\cell"
      "\\pard\\intbl z\\page w\\cell\\row"
      "\\trowd\\cellx4000\\cellx8000 \\pard\\intbl\\pagebb c\\cell\\pard\\intbl d\\cell\\row"
      "\\pard after}";
  DocTemplateStore(db_.Registry()["appright"]).SaveNew(stored);
  ThenChoose("Cella oldaltoressel");
  E().aOpen->trigger();
  expectOnePage("word processor", {"before", "x1", "y1", "z", "w", "c", "d", "after"});
  R().moveCursor(QTextCursor::End);
  Type("wards");
  SaveAndReopen("Cella oldaltores mentve");
  expectOnePage("word processor reopened",
                {"before", "x1", "y1", "z", "w", "c", "d", "afterwards"});
  ExpectNoSurprises();
}

// An empty last paragraph that starts a page (a break inserted at the very end) is written with
// its own \par: word processors drop an empty last paragraph, its break with it, unless a \par
// ends it. The editor reads it back as it was; every other paragraph is written as before.
TEST_F(TfrmEditorActions, ABreakAtTheVeryEndIsWrittenSoWordProcessorsKeepIt) {
  const struct {
    Typed typed;
    bool endedByPar;  // the RTF's last paragraph
  } cases[] = {
      {{"a#", "a/^", "", 2}, true},
      {{"a#b", "a/^b", "b", 2}, false},
      {{"a#\n", "a//^", "", 2}, true},
      {{"a#x\n^!", "a/^/", "", 2}, false},  // an empty paragraph after it
  };
  static const QRegularExpression kEndedByPar("\\\\par\\s*\\}\\s*$");
  int n = 0;
  for (const auto& c : cases) {
    const QString rtf =
        QString::fromStdString(ExpectTypedAgree(c.typed, "Vegen " + std::to_string(++n)));
    const QString last = rtf.section("\\pard", -1);
    EXPECT_EQ(last.contains(kEndedByPar), c.endedByPar)
        << c.typed.keys << ": " << last.toStdString();
  }
  ExpectNoSurprises();
}

// "Táblázat › Kijelölés › Cella" selects the caret's cell as a cell: its text is selected, and
// the cell is shown selected, an empty one too, until the caret moves on.
TEST_F(TfrmEditorActions, SelectingACellShowsItSelectedEvenWhenEmpty) {
  QTextTable* table = InsertTableByDialog(2, 2);
  ASSERT_NE(table, nullptr);
  table->cellAt(0, 0).firstCursorPosition().insertText("tele");
  // The colour shown in the middle of a cell's first line.
  const auto shown = [&](int row, int column) {
    const QTextBlock block = table->cellAt(row, column).firstCursorPosition().block();
    const QRectF line = R().document()->documentLayout()->blockBoundingRect(block);
    const QPointF scrolled(R().horizontalScrollBar()->value(), R().verticalScrollBar()->value());
    return R().viewport()->grab().toImage().pixelColor((line.center() - scrolled).toPoint());
  };
  const QColor paper = shown(1, 1);

  R().setTextCursor(table->cellAt(1, 1).firstCursorPosition());
  Choose({"&Táblázat", "Kijelölés", "Cella"});
  EXPECT_NE(shown(1, 1), paper) << "the empty cell is shown selected";
  EXPECT_EQ(shown(1, 0), paper);
  QTest::keyClick(&R(), Qt::Key_Left);  // into the cell before
  EXPECT_EQ(shown(1, 1), paper) << "no longer selected";

  R().setTextCursor(table->cellAt(0, 0).firstCursorPosition());
  Choose({"&Táblázat", "Kijelölés", "Cella"});
  EXPECT_EQ(R().textCursor().selectedText(), "tele");
  ExpectNoSurprises();
}

// Each command is enabled only where it applies.
TEST_F(TfrmEditorActions, CommandsAreEnabledOnlyWhereTheyApply) {
  EXPECT_FALSE(E().aUndo->isEnabled());
  EXPECT_FALSE(E().aCut->isEnabled());
  EXPECT_FALSE(E().aObjectProperties->isEnabled());
  QTest::keyClicks(&R(), "szoveg");
  EXPECT_TRUE(E().aUndo->isEnabled());
  R().selectAll();
  EXPECT_TRUE(E().aCut->isEnabled());
  EXPECT_TRUE(E().aCopy->isEnabled());
  R().moveCursor(QTextCursor::End);
  const std::vector<QAction*> inTable = {
      E().aTableDelete,      E().aTableProperties,   E().aTableGrid,    E().aCellBorders,
      E().aColumnInsertLeft, E().aColumnInsertRight, E().aColumnDelete, E().aRowInsertAbove,
      E().aRowInsertBelow,   E().aRowDelete,         E().aCellAlignTop, E().aCellAlignMiddle,
      E().aCellAlignBottom,  E().aSelectTable,       E().aSelectCell,   E().aSelectColumns,
      E().aSelectRows};
  for (QAction* a : inTable) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  R().InsertTable(2, 2);
  for (QAction* a : inTable) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  EXPECT_TRUE(E().aObjectProperties->isEnabled()) << "the table's properties";
  EXPECT_FALSE(E().aMergeCells->isEnabled());
  EXPECT_FALSE(E().aSplitCells->isEnabled());
  EXPECT_TRUE(E().aCellAlignTop->isChecked());
  R().moveCursor(QTextCursor::NextCell, QTextCursor::KeepAnchor);
  EXPECT_TRUE(E().aMergeCells->isEnabled());
  R().moveCursor(QTextCursor::End);
  EXPECT_FALSE(E().aTableDelete->isEnabled());
  // The toggles show the format at the caret.
  QTest::keyClicks(&R(), "x");
  R().selectAll();
  Press(E().aBold);
  R().moveCursor(QTextCursor::End);
  EXPECT_TRUE(E().aBold->isChecked());
  EXPECT_FALSE(E().aItalic->isChecked());
  EXPECT_TRUE(E().aAlignLeft->isChecked());
  EXPECT_TRUE(E().aTextStyles[0]->isChecked()) << "Normál szöveg";
  ExpectNoSurprises();
}

// Every editing command is in the menus, and the tool bars hold those the template editor puts
// there, each with an icon and a tool tip.
TEST_F(TfrmEditorActions, CommandsAreInTheirMenusAndToolBars) {
  const auto menuPath = [&](QAction* action) {
    std::function<QString(QMenu*, const QString&)> find = [&](QMenu* menu, const QString& path) {
      for (QAction* item : menu->actions()) {
        if (item == action) return path;
        if (item->menu()) {
          const QString sub = find(item->menu(), path + "/" + item->text());
          if (!sub.isEmpty()) return sub;
        }
      }
      return QString();
    };
    for (QAction* top : E().menuBar()->actions()) {
      const QString path = find(top->menu(), top->text());
      if (!path.isEmpty()) return path;
    }
    return QString();
  };
  const auto bar = [&](QAction* action) {
    int n = 0;
    for (QToolBar* b : {E().ToolBar1, E().ToolBar2, E().ToolBar3}) {
      ++n;
      if (b->actions().contains(action)) return n;
    }
    return 0;
  };
  const struct {
    QAction* action;
    const char* menu;
    int toolBar;  // 0: none
  } cases[] = {
      {E().aNew, "&Fájl", 1},
      {E().aSave, "&Fájl", 1},
      {E().aDel, "&Fájl", 1},
      {E().rvActionPageSetup1, "&Fájl", 2},
      {E().aPreview, "&Fájl", 2},
      {E().aPrint, "&Fájl", 0},
      {E().aQuickPrint, "&Fájl", 2},
      {E().aUndo, "&Szerkesztés", 0},
      {E().aRedo, "&Szerkesztés", 0},
      {E().aCut, "&Szerkesztés", 0},
      {E().aCopy, "&Szerkesztés", 0},
      {E().aPaste, "&Szerkesztés", 0},
      {E().aSelectAll, "&Szerkesztés", 0},
      {E().aInsertPicture, "&Beszúrás", 2},
      {E().aInsertPageBreak, "&Beszúrás", 0},
      {E().aRemovePageBreak, "&Beszúrás", 0},
      {E().aAlignCenter, "F&ormázás/Igazítás", 1},
      {E().aStrike, "F&ormázás/Betűstílus", 1},
      {E().aFont, "F&ormázás", 1},
      {E().aTextColor, "F&ormázás", 1},
      {E().aObjectProperties, "F&ormázás", 0},
      {E().aFillColor, "F&ormázás", 0},
      {E().aBackground, "F&ormázás", 3},
      {E().aBackgroundColor, "F&ormázás", 3},
      {E().aTextStyles[0], "F&ormázás/Stílus", 0},
      {E().aTableInsert, "&Táblázat", 2},
      {E().aTableDelete, "&Táblázat", 0},
      {E().aTableProperties, "&Táblázat", 2},
      {E().aTableGrid, "&Táblázat/Határvonalak", 2},
      {E().aCellBorders, "&Táblázat/Határvonalak", 0},
      {E().aColumnInsertLeft, "&Táblázat/Oszlopok", 2},
      {E().aColumnDelete, "&Táblázat/Oszlopok", 2},
      {E().aRowInsertBelow, "&Táblázat/Sorok", 2},
      {E().aCellAlignBottom, "&Táblázat/Igazítás", 0},
      {E().aSelectColumns, "&Táblázat/Kijelölés", 0},
      {E().aMergeCells, "&Táblázat", 2},
      {E().aSplitCells, "&Táblázat", 2},
  };
  for (const auto& c : cases) {
    const std::string name = c.action->text().toStdString();
    EXPECT_EQ(menuPath(c.action), U(c.menu)) << name;
    EXPECT_EQ(bar(c.action), c.toolBar) << name;
    EXPECT_FALSE(c.action->toolTip().isEmpty()) << name;
    if (c.toolBar) {
      EXPECT_FALSE(c.action->icon().isNull()) << name;
    }
  }
  EXPECT_EQ(E().ToolBar3->widgetForAction(E().ToolBar3->actions().value(3)), E().cmbFont);
  EXPECT_TRUE(E().ToolBar1->actions().contains(E().aComplete));
}

// The editor opens maximised with the page centred on the desk; a page wider than the window
// scrolls on the desk and the window keeps its width.
TEST_F(TfrmEditorActions, ThePageLiesCentredOnTheDeskAndAWidePageScrolls) {
  const auto pageSetup = [&](int paperCode, bool landscape) {
    driver_.Then([=](QWidget* w) {
      auto* d = qobject_cast<KavPageSetupDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->cbPaper->setCurrentIndex(d->cbPaper->findData(paperCode));
      (landscape ? d->rbLandscape : d->rbPortrait)->setChecked(true);
      d->bOk->click();
    });
    Press(E().rvActionPageSetup1);
  };
  EXPECT_TRUE(E().isMaximized());
  const int width = E().width();
  pageSetup(11, false);  // A5 fits the screen of the tests
  // Centred: as much grey left of the page as right of it.
  const auto centred = [&] {
    const QRect page = R().geometry();
    const int desk = E().Desk->viewport()->width();
    return page.left() > 0 && std::abs(page.left() - (desk - page.right() - 1)) <= 1;
  };
  EXPECT_TRUE(QTest::qWaitFor(centred)) << R().geometry().left();
  EXPECT_NEAR(R().height(), E().Desk->viewport()->height() - 20, 4) << "grey above and below";
  EXPECT_EQ(E().Desk->horizontalScrollBar()->maximum(), 0);

  pageSetup(8, true);  // A3 landscape
  EXPECT_TRUE(QTest::qWaitFor([&] { return E().Desk->horizontalScrollBar()->maximum() > 0; }));
  EXPECT_LE(E().width(), width) << "the window does not widen";
  EXPECT_GT(R().width(), E().Desk->viewport()->width());
  ExpectNoSurprises();
}

}  // namespace
