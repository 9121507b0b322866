/*
 * Builds and shows the program's two error boxes. One box serves exceptions of the KavExceptBase
 * family, and its text joins the message, a dashed line, the code and the position. The other is a
 * plain box for any other message.
 */
#include "KavErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include <string>

#include "Cp1250.h"
#include "QtText.h"
#include "TerravTitle.h"

QString StandardErrorText(const KavExceptBase& e) {
  // Built once and kept; it is handed to PosAsString as the format the position is written in.
  static const std::string format = kav::Utf8ToCp1250("Modul:\t%s\nEljárás:\t%s\nSor:\t%d");
  const std::string position = e.PosAsString(format.c_str());
  std::string text = e.what();
  text += "\n-------------------------------------------------\n";
  text += kav::Utf8ToCp1250("Kiegészítő információk:\nHibakód:\t");
  text += std::to_string(e.GetCode());
  text += "\n";
  text += position;
  return Cp1250ToQString(text);
}

void ShowStandardError(const KavExceptBase& e) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8("Hiba történt!"), StandardErrorText(e),
                  QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

void ShowPlainError(const char* message) {
  // A null message is shown as an empty text rather than passed on to the conversion.
  QMessageBox box(QMessageBox::Critical, TerravTitle(), Cp1250ToQString(message ? message : ""),
                  QMessageBox::Ok);
  box.exec();
}
