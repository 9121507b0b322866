// Time per letter of a mail merge as the number of letters grows, so that linear growth can be
// checked: the demo template merged in the template editor (the letters laid out in its
// document), then the letters printed to PDF from a paginated copy; once as the demo stores the
// template and once with a logo picture put at its top. Each case runs in a child process of its
// own, so its peak memory is its own; every case runs several rounds, in turn with the others, and
// the medians are reported with the growth of the time per letter from the smallest size to the
// largest:
//
//   merge_bench [--rounds R] [N ...]      (default 3 rounds of 250 500 1000 2000 letters)
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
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

// One case in this process, on the demo database the parent made: prints one RESULT line.
int RunOne(int letters, bool logo) {
  namespace fs = std::filesystem;
  int argc = 1;
  char name[] = "merge_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TKaLogin login;
  DbDescMap registry;
  if (!terravbench::OpenDemo(login, registry)) return 1;
  const std::vector<std::vector<std::string>> rows = Rows(letters);
  const fs::path pdf = fs::path(std::getenv("KAV_DATA_DIR")).parent_path() /
                       ("letters." + std::to_string(getpid()) + ".pdf");
  double mergeSeconds = 0, printSeconds = 0;
  int pages = 0;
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
    terravbench::ResetPeak();
    auto start = std::chrono::steady_clock::now();
    editor.Merge(std::vector<bool>(rows.size(), true));
    mergeSeconds = Since(start);
    if (editor.Letters().size() != rows.size()) {
      std::fprintf(stderr, "%zu letters made\n", editor.Letters().size());
      return 1;
    }
    editor.Printer().setOutputFormat(QPrinter::PdfFormat);
    editor.Printer().setOutputFileName(QString::fromStdString(pdf.string()));
    start = std::chrono::steady_clock::now();
    editor.aQuickPrint->trigger();
    printSeconds = Since(start);
    pages = editor.rvEdit->PagedCopy()->PageCount();
  }
  const double pdfMiB = fs::exists(pdf) ? fs::file_size(pdf) / (1024.0 * 1024.0) : 0;
  fs::remove(pdf);
  std::printf("RESULT %d %d %.4f %.4f %d %.3f %.1f\n", letters, logo ? 1 : 0, mergeSeconds,
              printSeconds, pages, pdfMiB, StatusMiB("VmHWM:"));
  return 0;
}

struct Result {
  std::vector<double> merge, print;
  int pages = 0;
  double pdfMiB = 0, peakMiB = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Runs `program --one N logo` and adds its RESULT line to `results`; false when it failed.
bool RunChild(int letters, bool logo, std::map<std::pair<bool, int>, Result>& results) {
  const std::string command = "\"" + GetModulePath(nullptr) + "\" --one " +
                              std::to_string(letters) + (logo ? " logo" : " plain");
  FILE* child = popen(command.c_str(), "r");
  if (!child) return false;
  char line[512];
  bool found = false;
  while (std::fgets(line, sizeof line, child)) {
    int n = 0, withLogo = 0, pages = 0;
    double merge = 0, print = 0, pdf = 0, peak = 0;
    if (std::sscanf(line, "RESULT %d %d %lf %lf %d %lf %lf", &n, &withLogo, &merge, &print, &pages,
                    &pdf, &peak) == 7) {
      Result& r = results[{logo, letters}];
      r.merge.push_back(merge);
      r.print.push_back(print);
      r.pages = pages;
      r.pdfMiB = pdf;
      r.peakMiB = std::max(r.peakMiB, peak);
      found = true;
    }
  }
  return pclose(child) == 0 && found;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 4 && std::string(argv[1]) == "--one")
    return RunOne(std::atoi(argv[2]), std::string(argv[3]) == "logo");
  int rounds = 3;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      sizes.push_back(std::atoi(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {250, 500, 1000, 2000};
  std::sort(sizes.begin(), sizes.end());
  const std::filesystem::path dir = terravbench::MakeDemo("merge_bench", 40);
  if (dir.empty()) return 1;
  std::map<std::pair<bool, int>, Result> results;
  int failed = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int letters : sizes) {
      for (bool logo : {false, true}) failed += RunChild(letters, logo, results) ? 0 : 1;
    }
  }
  std::filesystem::remove_all(dir);

  std::printf("Medians of %d rounds (merge: the letters into the editor; print: to PDF)\n", rounds);
  std::printf("%-6s %7s %9s %13s %9s %13s %6s %8s %9s\n", "", "letters", "merge s", "merge ms/ltr",
              "print s", "print ms/ltr", "pages", "PDF MiB", "peak MiB");
  for (bool logo : {false, true}) {
    const Result* smallest = nullptr;
    const Result* largest = nullptr;
    for (int letters : sizes) {
      const auto it = results.find({logo, letters});
      if (it == results.end()) continue;
      const Result& r = it->second;
      if (!smallest) smallest = &r;
      largest = &r;
      std::printf("%-6s %7d %9.3f %13.3f %9.3f %13.3f %6d %8.2f %9.1f\n", logo ? "logo" : "plain",
                  letters, Median(r.merge), Median(r.merge) * 1000 / letters, Median(r.print),
                  Median(r.print) * 1000 / letters, r.pages, r.pdfMiB, r.peakMiB);
    }
    if (smallest && largest && smallest != largest) {
      const int small = sizes.front(), large = sizes.back();
      std::printf(
          "%-6s growth of the time per letter from %d to %d letters: merge x%.2f, "
          "print x%.2f\n",
          logo ? "logo" : "plain", small, large,
          (Median(largest->merge) / large) / (Median(smallest->merge) / small),
          (Median(largest->print) / large) / (Median(smallest->print) / small));
    }
  }
  return failed == 0 ? 0 : 1;
}
