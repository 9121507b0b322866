// Test helpers of the rich-text layer: the application object, documents built from a list of
// formatted pieces, and the facts of a document the round trips compare.
#pragma once
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <string>

namespace kavrich::testing {

inline void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "kavtest";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own globals are gone by the time static objects die.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

inline QByteArray PngOf(int width, int height, QRgb color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

inline QByteArray Fixture(const char* name) {
  QFile file(qEnvironmentVariable("KAV_RICHTEXT_FIXTURES") + "/" + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

// The text fragments of the document in order: text and resolved character facts.
struct Piece {
  QString text;
  QString family;
  double size = 0;
  bool bold = false, italic = false, underline = false, strike = false;
  QColor color;

  bool operator==(const Piece&) const = default;
};

inline std::string ToString(const QString& s) { return s.toStdString(); }

}  // namespace kavrich::testing
