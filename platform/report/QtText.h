// The Qt edge of the text rule: the libraries and the database hold code page 1250 bytes, Qt holds
// Unicode. Every text that crosses into a widget, a painter or a dialog passes through here once.
#pragma once
#include <QString>
#include <string>
#include <string_view>

// The cp1250 bytes as a Qt string; every byte maps to one character.
QString Cp1250ToQString(std::string_view cp1250);

// A Qt string as cp1250 bytes; characters the code page cannot hold become '?'.
std::string QStringToCp1250(const QString& text);
