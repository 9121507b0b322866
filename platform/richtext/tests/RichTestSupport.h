// Test helpers of the rich-text layer: the application object, field counts, pictures and the
// committed RTF fixtures.
#pragma once
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "../../report/tests/QtApp.h"
#include "DataField.h"

namespace kavrich::testing {

using kavreport::testing::EnsureApp;

// Data-field characters in the document.
inline int FieldCount(const QTextDocument& doc) {
  int count = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (IsDataField(it.fragment().charFormat())) count += it.fragment().length();
    }
  }
  return count;
}

// The image encoded in `format` ("PNG", "JPEG", "BMP"; "GIF", which Qt cannot write, gives a
// 16 x 8 green picture made elsewhere).
inline QByteArray Encoded(const QImage& image, const char* format) {
  if (QByteArray(format) == "GIF") {
    return QByteArray::fromHex(
        "47494638396110000800f0000014a03c00000021f90400000000002c000000001000080000020a848fa9cb"
        "ed0fa39cac00003b");
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

inline QByteArray PngOf(int width, int height, QRgb color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  return Encoded(image, "PNG");
}

inline QByteArray Fixture(const char* name) {
  QFile file(qEnvironmentVariable("KAV_RICHTEXT_FIXTURES") + "/" + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

}  // namespace kavrich::testing
