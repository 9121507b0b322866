// Reading a long RTF table with merged cells against the same table without merges, at two sizes:
// the time of each, their ratio, and each side's growth from the smaller size to the larger. Read
// into a document of its own, and loaded into the editor.
//
//   QT_QPA_PLATFORM=offscreen rtf_reader_bench [--benchmark_repetitions=5
//   --benchmark_enable_random_interleaving=true]
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include "KavBenchRatio.h"
#include "KavRichEdit.h"
#include "RichTestSupport.h"
#include "RtfReader.h"

namespace {

void ReadTable(benchmark::State& state, bool merged) {
  const QByteArray rtf = kavrich::testing::TableRtf(static_cast<int>(state.range(0)), merged);
  for (auto _ : state) {
    QTextDocument doc;
    kavrich::ReadRtf(rtf, &doc);
  }
  state.SetBytesProcessed(state.iterations() * rtf.size());
}

void LoadTable(benchmark::State& state, bool merged) {
  const QByteArray rtf = kavrich::testing::TableRtf(static_cast<int>(state.range(0)), merged);
  kavrich::KavRichEdit edit;
  for (auto _ : state) {
    edit.LoadRtf(rtf);
    edit.document()->documentLayout()->documentSize();  // laid out
  }
}

void BM_ReadTable_Merged(benchmark::State& state) { ReadTable(state, true); }
void BM_ReadTable_Plain(benchmark::State& state) { ReadTable(state, false); }
void BM_LoadTable_Merged(benchmark::State& state) { LoadTable(state, true); }
void BM_LoadTable_Plain(benchmark::State& state) { LoadTable(state, false); }

BENCHMARK(BM_ReadTable_Merged)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTable_Plain)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTable_Merged)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTable_Plain)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kavrich::testing::EnsureApp();
  benchmark::Initialize(&argc, argv);
  kavbench::RatioReporter reporter("_Merged", "_Plain");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
