// Test helper: reads a PDF back with poppler's command-line tools, and makes a private
// directory per test under $KAV_TEST_TMP.
#pragma once
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace kavreport::testing {

// A fresh directory for the running test, named after it.
inline QString TestDir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  QString base = qEnvironmentVariable("KAV_TEST_TMP");
  if (base.isEmpty()) base = QDir::tempPath();
  QString name =
      QString::fromLatin1(info->test_suite_name()) + "." + QString::fromLatin1(info->name());
  name.replace('/', '_');
  QDir dir(base + "/" + name);
  dir.removeRecursively();
  dir.mkpath(".");
  return dir.absolutePath();
}

inline QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return QString();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of pages `first` to `last` (0: all), in reading order with the layout kept.
inline QString PdfText(const QString& pdf, int first = 0, int last = 0) {
  QStringList args{"-layout", "-enc", "UTF-8"};
  if (first > 0) args << "-f" << QString::number(first);
  if (last > 0) args << "-l" << QString::number(last);
  args << pdf << "-";
  return RunTool("pdftotext", args);
}

// One field of pdfinfo ("Pages", "Page size", ...), trimmed.
inline QString PdfInfo(const QString& pdf, const QString& key) {
  const QString out = RunTool("pdfinfo", {pdf});
  for (const QString& line : out.split('\n')) {
    if (line.startsWith(key + ":")) return line.mid(key.size() + 1).trimmed();
  }
  return QString();
}

}  // namespace kavreport::testing
