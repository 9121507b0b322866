#include "RichImages.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace kavrich {
namespace {

struct CachedImage {
  QImage image;
  QByteArray png;  // the original bytes when they were PNG
};

// One decoded copy per content in the process; QImage shares its pixels with every document.
// Kept small: a template holds a logo or two, so a full cache is simply emptied.
QHash<QString, CachedImage>& Cache() {
  static QHash<QString, CachedImage> cache;
  return cache;
}
constexpr qsizetype kMaxCached = 64;

bool IsPng(const QByteArray& bytes) { return bytes.startsWith("\x89PNG\r\n\x1a\n"); }

QImage Decode(const QByteArray& encoded) {
  QBuffer buffer;
  buffer.setData(encoded);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return QImage();
  if (static_cast<qint64>(size.width()) * size.height() > kMaxImagePixels) return QImage();
  QImage image;
  if (!reader.read(&image)) return QImage();
  return image;
}

}  // namespace

QString AddImage(QTextDocument* document, const QByteArray& encoded) {
  if (encoded.isEmpty() || encoded.size() > kMaxImageBytes) return QString();
  const QString name =
      QStringLiteral("kavimg:") +
      QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Sha256).toHex());
  const QUrl url(name);
  if (document->resource(QTextDocument::ImageResource, url).isValid()) return name;
  auto& cache = Cache();
  auto it = cache.find(name);
  if (it == cache.end()) {
    CachedImage entry;
    entry.image = Decode(encoded);
    if (entry.image.isNull()) return QString();
    if (IsPng(encoded)) entry.png = encoded;
    if (cache.size() >= kMaxCached) cache.clear();
    it = cache.insert(name, entry);
  }
  document->addResource(QTextDocument::ImageResource, url, it->image);
  return name;
}

QImage ImageOf(const QTextDocument& document, const QString& name) {
  const QVariant value = document.resource(QTextDocument::ImageResource, QUrl(name));
  if (value.canConvert<QImage>()) return value.value<QImage>();
  return QImage();
}

QByteArray ImagePng(const QTextDocument& document, const QString& name) {
  const QImage image = ImageOf(document, name);
  if (image.isNull()) return QByteArray();
  const auto it = Cache().constFind(name);
  if (it != Cache().constEnd() && !it->png.isEmpty()) return it->png;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

void CopyImageResources(const QTextDocument& from, QTextDocument* to) {
  for (QTextBlock block = to->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat()) continue;
      const QUrl url(format.toImageFormat().name());
      if (to->resource(QTextDocument::ImageResource, url).isValid()) continue;
      const QVariant image = from.resource(QTextDocument::ImageResource, url);
      if (image.isValid()) to->addResource(QTextDocument::ImageResource, url, image);
    }
  }
}

}  // namespace kavrich
