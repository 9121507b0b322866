// Time, peak memory and PDF size of a mail merge: the demo template merged with 1,000 rows in the
// template editor (the letters laid out in its document), then the letters printed to PDF from a
// paginated copy; once as the demo stores the template and once with a logo picture put at its
// top. Each case runs in a child process of its own, so its peak memory is its own:
//
//   merge_bench [letters]      (default 1000)
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Cp1250.h"
#include "DbDescMap.h"
#include "KaConn.h"
#include "KavRichEdit.h"
#include "MasodikRowBuilder.h"
#include "TfrmEditor.h"

namespace {

using terravbench::StatusMiB;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A 600 x 150 colour logo as PNG, as a letterhead would carry.
QByteArray Logo() {
  QImage image(600, 150, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 600, 150);
  gradient.setColorAt(0, QColor(20, 120, 60));
  gradient.setColorAt(1, QColor(200, 230, 120));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::white);
  painter.setFont(QFont("DejaVu Sans", 40, QFont::Bold));
  painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("Zöldút Kft."));
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// Rows as the green-card panel makes them, the names and plates all different.
std::vector<std::vector<std::string>> Rows(int count) {
  const char* surnames[] = {"Kovács", "Szabó", "Tóth", "Őri", "Ábrahám", "Zala", "Nagy", "Kiss"};
  const char* given[] = {"Ödön", "Éva", "István", "Zsuzsanna", "Gábor", "Ágnes"};
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < count; ++i) {
    char plate[16];
    std::snprintf(plate, sizeof plate, "%c%c%c-%03d", 'A' + i % 26, 'A' + i / 26 % 26,
                  'A' + i / 676 % 26, i % 1000);
    const std::string name =
        kav::Utf8ToCp1250(surnames[i % 8]) + " " + kav::Utf8ToCp1250(given[i / 8 % 6]);
    rows.push_back({name, "4026", "Debrecen", kav::Utf8ToCp1250("Bem tér ") + std::to_string(i),
                    plate, "2090.03.10.", kav::Utf8ToCp1250("Zöldút Kft."), "4031", "Debrecen",
                    kav::Utf8ToCp1250("Határ út 1/B")});
  }
  return rows;
}

int RunOne(int letters, bool logo) {
  namespace fs = std::filesystem;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const fs::path dir = terravbench::MakeDemo("merge_bench", 40);
  if (dir.empty()) return 1;
  int argc = 1;
  char name[] = "merge_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TKaLogin login;
  DbDescMap registry;
  if (!terravbench::OpenDemo(login, registry)) return 1;
  const std::vector<std::vector<std::string>> rows = Rows(letters);
  double buildSeconds = 0, printSeconds = 0, before = 0;
  int pages = 0;
  const fs::path pdf = dir / "letters.pdf";
  {
    TfrmEditor editor;
    editor.SetDatabase(registry["appright"]);
    editor.SetFields(MasodikRowBuilder::FieldNames());
    editor.SetData(rows);
    if (!editor.OpenTemplate(1)) {
      std::fprintf(stderr, "no demo template\n");
      return 1;
    }
    if (logo) {
      editor.rvEdit->moveCursor(QTextCursor::Start);
      editor.rvEdit->InsertImage(Logo());
    }
    before = StatusMiB("VmRSS:");
    terravbench::ResetPeak();
    auto start = std::chrono::steady_clock::now();
    editor.Merge(std::vector<bool>(rows.size(), true));
    buildSeconds = Since(start);
    pages = editor.rvEdit->PagedCopy()->PageCount();
    editor.Printer().setOutputFormat(QPrinter::PdfFormat);
    editor.Printer().setOutputFileName(QString::fromStdString(pdf.string()));
    start = std::chrono::steady_clock::now();
    editor.aPrint->trigger();
    printSeconds = Since(start);
    if (editor.Letters().size() != rows.size()) {
      std::fprintf(stderr, "%zu letters made\n", editor.Letters().size());
      return 1;
    }
  }
  const double pdfMiB = fs::exists(pdf) ? fs::file_size(pdf) / (1024.0 * 1024.0) : 0;
  std::printf(
      "%5d letters%s: merged in %6.2f s, %5d pages, printed to PDF in %6.2f s, PDF %6.2f MiB, "
      "peak RSS %7.1f MiB (%6.1f MiB before)\n",
      letters, logo ? " with a logo" : "            ", buildSeconds, pages, printSeconds, pdfMiB,
      StatusMiB("VmHWM:"), before);
  fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--one")
    return RunOne(std::atoi(argv[2]), std::string(argv[3]) == "logo");
  const std::string letters = argc > 1 ? argv[1] : "1000";
  return terravbench::RunEachInChild({letters + " plain", letters + " logo"});
}
