// Pictures of rich-text documents as shared resources named by their content: the name is a hash
// of the encoded bytes, so every letter of a merge (and every document of the process) that holds
// the same logo refers to one decoded copy. GUI thread.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

class QTextDocument;

namespace kavrich {

// Largest picture accepted, in pixels and in encoded bytes: bigger ones are outside input we
// refuse.
inline constexpr qint64 kMaxImagePixels = 40'000'000;
inline constexpr qsizetype kMaxImageBytes = 64 * 1024 * 1024;

// Decodes `encoded` (PNG, JPEG, BMP, GIF or any format Qt reads) within the limits above, adds
// it to `document` as an image resource unless it is there already (with the encoded bytes when
// they are PNG or JPEG, as the user resource "<name>#encoded"), and returns its name
// ("kavimg:<hash>"). Returns an empty name and adds nothing when the bytes are no picture or
// too large.
QString AddImage(QTextDocument* document, const QByteArray& encoded);

// The encoded bytes of a picture as the RTF carries them: PNG or JPEG.
struct EncodedImage {
  QByteArray bytes;  // empty when the document has no such picture
  bool jpeg = false;
};

// The picture `name` of `document` encoded: the bytes it was added with when they were PNG or
// JPEG, otherwise (BMP, GIF, ...) newly encoded as PNG.
EncodedImage ImageBytes(const QTextDocument& document, const QString& name);

// The picture itself (a null image when unknown).
QImage ImageOf(const QTextDocument& document, const QString& name);

// Gives `to` the picture `name` of `from` unless it has it (resources do not travel with copied
// text). Nothing when `from` has no such picture.
void CopyImageResource(const QTextDocument& from, QTextDocument* to, const QString& name);

// Gives `to` every picture of `from` that `to`'s text refers to and lacks. Walks all of `to`.
void CopyImageResources(const QTextDocument& from, QTextDocument* to);

}  // namespace kavrich
