// Reading a long RTF table with merged cells against the same table without merges, at two sizes:
// the time of each, their ratio, and each side's growth from the smaller size to the larger. Read
// into a document of its own, and loaded into the editor. Two kinds of merge: the text of every row
// joined into one cell down the table (which the reader cuts into parts), and one cell merged down
// as word processors write it, its text in its first row (which stays whole).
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

// A cell merged down as word processors write it (its text in the first row, the rows below
// empty), against the same cells unmerged: arguments paragraphs in the cell, rows.
void ReadMergedDown(benchmark::State& state, bool merged) {
  const QByteArray rtf = kavrich::testing::MergedDownRtf(static_cast<int>(state.range(1)),
                                                         static_cast<int>(state.range(0)), merged);
  for (auto _ : state) {
    QTextDocument doc;
    kavrich::ReadRtf(rtf, &doc);
  }
}

void LoadMergedDown(benchmark::State& state, bool merged) {
  const QByteArray rtf = kavrich::testing::MergedDownRtf(static_cast<int>(state.range(1)),
                                                         static_cast<int>(state.range(0)), merged);
  kavrich::KavRichEdit edit;
  for (auto _ : state) {
    edit.LoadRtf(rtf);
    edit.document()->documentLayout()->documentSize();
  }
}

void BM_ReadTable_Merged(benchmark::State& state) { ReadTable(state, true); }
void BM_ReadTable_Plain(benchmark::State& state) { ReadTable(state, false); }
void BM_LoadTable_Merged(benchmark::State& state) { LoadTable(state, true); }
void BM_LoadTable_Plain(benchmark::State& state) { LoadTable(state, false); }

void BM_ReadMergedDown_Merged(benchmark::State& state) { ReadMergedDown(state, true); }
void BM_ReadMergedDown_Plain(benchmark::State& state) { ReadMergedDown(state, false); }
void BM_LoadMergedDown_Merged(benchmark::State& state) { LoadMergedDown(state, true); }
void BM_LoadMergedDown_Plain(benchmark::State& state) { LoadMergedDown(state, false); }

BENCHMARK(BM_ReadTable_Merged)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTable_Plain)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTable_Merged)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTable_Plain)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
// One paragraph down 500 and 1,000 rows; 100 paragraphs down 50 and 100 rows.
void MergedDownSizes(benchmark::internal::Benchmark* b) {
  b->Args({1, 500})->Args({1, 1000})->Args({100, 50})->Args({100, 100});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ReadMergedDown_Merged)->Apply(MergedDownSizes);
BENCHMARK(BM_ReadMergedDown_Plain)->Apply(MergedDownSizes);
BENCHMARK(BM_LoadMergedDown_Merged)->Apply(MergedDownSizes);
BENCHMARK(BM_LoadMergedDown_Plain)->Apply(MergedDownSizes);

}  // namespace

int main(int argc, char** argv) {
  kavrich::testing::EnsureApp();
  benchmark::Initialize(&argc, argv);
  kavbench::RatioReporter reporter("_Merged", "_Plain");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
