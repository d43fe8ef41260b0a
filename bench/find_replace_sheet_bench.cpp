// One keystroke in the keyword field of the find-and-replace sheet over 10,000 cues, as the user
// types it (an input-method commit, then a backspace): the preview recomputed over every cue and its
// first cards built, on the offscreen platform. One iteration is two keystrokes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <filesystem>
#include <memory>
#include <string>

#include "model/loom_model.h"
#include "model/settings_store.h"
#include "model/system_services.h"
#include "bench/keyword_document.h"
#include "bench/model_bench_ground.h"
#include "bench/run_benchmarks.h"
#include "services/key_store.h"
#include "sheets/find_replace_workspace.h"
#include "sheets/keyword_match_preview.h"

namespace {

using namespace cueloom;
using bench::keywordDocument;
using Ground = bench::ModelGround;

// A model in a temporary folder, holding the cues.
// `query` is typed first; each iteration then adds `key` and takes it away again.
void BM_FindKeystroke(benchmark::State& state, const char* query, const char* key) {
  Ground ground;
  ground.model().setItems(keywordDocument(10000));
  sheets::FindReplaceWorkspace sheet(ground.model());
  sheet.show();
  QCoreApplication::processEvents();
  QLineEdit* field = sheet.queryField();
  field->setFocus();
  const auto commit = [&](const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
  };
  commit(QString::fromUtf8(query));
  QCoreApplication::processEvents();
  const QString added = QString::fromUtf8(key);
  for (auto _ : state) {
    commit(added);
    QCoreApplication::processEvents();  // the layout of the new cards
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    QCoreApplication::processEvents();
  }
  state.counters["matches"] = static_cast<double>(sheet.matches().size());
  state.counters["cards_built"] = static_cast<double>(sheet.preview()->cardRows().size());
  // The budget's figure: the time of one keystroke, half an iteration.
  state.counters["per_keystroke"] = benchmark::Counter(static_cast<double>(2 * state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Half the cues hold "我们", a quarter "我们继"; none holds "不存" or "不存在".
BENCHMARK_CAPTURE(BM_FindKeystroke, half_to_quarter, "我们", "继")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FindKeystroke, none, "不存", "在")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  return bench::runBenchmarks(argc, argv);
}
