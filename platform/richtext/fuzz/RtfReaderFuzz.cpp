// Fuzz target: arbitrary bytes through the RTF reader, then the document through the writer and
// the reader again. Any crash or sanitizer report is a fault; the results are not judged.
#include <QApplication>
#include <QByteArray>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

#include "RtfReader.h"
#include "RtfWriter.h"

namespace {

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "rtf_reader_fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureApp();
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QTextDocument first;
  const kavrich::RtfReadResult result = kavrich::ReadRtf(input, &first);
  const QByteArray written = kavrich::WriteRtf(first, result.page);
  QTextDocument second;
  kavrich::ReadRtf(written, &second);
  return 0;
}
