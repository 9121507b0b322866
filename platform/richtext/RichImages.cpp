/*
 * Pictures are kept as document resources named by a SHA-256 of their encoded bytes. AddImage
 * decodes through a process-wide cache and registers two resources per picture: the decoded QImage
 * under the name, and (for PNG or JPEG only) the original bytes under "<name>#encoded". ImageBytes
 * reads those bytes back for the RTF writer, or re-encodes the image as PNG when none were kept.
 * CopyImageResource and CopyImageResources carry both resources to another document, because
 * copied text only carries the name. The cache is an unguarded static, so every call belongs on
 * one thread.
 */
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

// `kept` stays empty for BMP, GIF and other formats, and ImageBytes then writes PNG instead.
struct CachedImage {
  QImage image;
  QByteArray kept;  // the original bytes when they were PNG or JPEG
};

// One decoded copy per content in the process; QImage shares its pixels with every document.
// Kept small: a template holds a logo or two, so a full cache is simply emptied.
QHash<QString, CachedImage>& Cache() {
  // Clearing this never takes a picture from a document: each document holds its own QImage, which
  // shares the pixels.
  static QHash<QString, CachedImage> cache;
  return cache;
}
// When the cache reaches 64 entries, AddImage empties it before inserting, so the 65th distinct
// picture starts a cache holding only itself.
constexpr qsizetype kMaxCached = 64;

// Where a document keeps a picture's encoded bytes: a resource of its own name (a document's
// resources are keyed by name alone, whatever their type).
QUrl BytesUrl(const QString& name) { return QUrl(name + QStringLiteral("#encoded")); }

// Both checks test the format's fixed leading signature only, not the whole file.
bool IsPng(const QByteArray& bytes) { return bytes.startsWith("\x89PNG\r\n\x1a\n"); }
bool IsJpeg(const QByteArray& bytes) { return bytes.startsWith("\xff\xd8\xff"); }

QImage Decode(const QByteArray& encoded) {
  QBuffer buffer;
  buffer.setData(encoded);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // size() reads only the header, so the pixel limit is enforced before any pixels are allocated.
  // A format that cannot report its size is refused.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return QImage();
  // The product is taken in 64 bits so that large dimensions cannot overflow int. For example,
  // 8000 x 6000 gives 48,000,000, which exceeds 40,000,000 and is refused.
  if (static_cast<qint64>(size.width()) * size.height() > kMaxImagePixels) return QImage();
  QImage image;
  if (!reader.read(&image)) return QImage();
  return image;
}

}  // namespace

QString AddImage(QTextDocument* document, const QByteArray& encoded) {
  // Empty input and input over 64 MiB are refused before hashing.
  if (encoded.isEmpty() || encoded.size() > kMaxImageBytes) return QString();
  const QString name =
      QStringLiteral("kavimg:") +
      QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Sha256).toHex());
  const QUrl url(name);
  // Equal names mean equal bytes, so a picture already in the document is reused without decoding
  // and without touching the cache.
  if (document->resource(QTextDocument::ImageResource, url).isValid()) return name;
  auto& cache = Cache();
  auto it = cache.find(name);
  if (it == cache.end()) {
    CachedImage entry;
    entry.image = Decode(encoded);
    // An undecodable picture adds nothing to the document or the cache.
    if (entry.image.isNull()) return QString();
    if (IsPng(encoded) || IsJpeg(encoded)) entry.kept = encoded;
    if (cache.size() >= kMaxCached) cache.clear();
    it = cache.insert(name, entry);
  }
  document->addResource(QTextDocument::ImageResource, url, it->image);
  if (!it->kept.isEmpty()) {
    document->addResource(QTextDocument::UserResource, BytesUrl(name), it->kept);
  }
  return name;
}

QImage ImageOf(const QTextDocument& document, const QString& name) {
  const QVariant value = document.resource(QTextDocument::ImageResource, QUrl(name));
  if (value.canConvert<QImage>()) return value.value<QImage>();
  return QImage();
}

EncodedImage ImageBytes(const QTextDocument& document, const QString& name) {
  const QImage image = ImageOf(document, name);
  if (image.isNull()) return EncodedImage();
  const QVariant kept = document.resource(QTextDocument::UserResource, BytesUrl(name));
  // The kept bytes are trusted only if they are a QByteArray that still starts with a PNG or JPEG
  // signature; anything else falls through to re-encoding.
  if (kept.typeId() == QMetaType::QByteArray) {
    const QByteArray bytes = kept.toByteArray();
    if (IsPng(bytes)) return {bytes, false};
    if (IsJpeg(bytes)) return {bytes, true};
  }
  EncodedImage png;
  QBuffer buffer(&png.bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The re-encoded result always reports jpeg as false.
  return png;
}

void CopyImageResource(const QTextDocument& from, QTextDocument* to, const QString& name) {
  const QUrl url(name);
  // A picture already in `to` is kept as it is, since the same name implies the same content.
  if (to->resource(QTextDocument::ImageResource, url).isValid()) return;
  const QVariant image = from.resource(QTextDocument::ImageResource, url);
  if (!image.isValid()) return;
  to->addResource(QTextDocument::ImageResource, url, image);
  const QVariant kept = from.resource(QTextDocument::UserResource, BytesUrl(name));
  if (kept.isValid()) to->addResource(QTextDocument::UserResource, BytesUrl(name), kept);
}

void CopyImageResources(const QTextDocument& from, QTextDocument* to) {
  // The walk covers `to`'s text, because that text decides which names are needed; `from` only
  // supplies the resources.
  for (QTextBlock block = to->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat()) CopyImageResource(from, to, format.toImageFormat().name());
    }
  }
}

}  // namespace kavrich
