/*
 * Converts between cp1250 bytes and QString by way of UTF-8 in both directions, using the kav
 * converters.
 */
#include "QtText.h"

#include "Cp1250.h"

QString Cp1250ToQString(std::string_view cp1250) {
  const std::string utf8 = kav::Cp1250ToUtf8(cp1250);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QStringToCp1250(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return kav::Utf8ToCp1250(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}
