// The cue workspace on a document of 10,000 cues, offscreen: building and showing the workspace up
// to its first painted frame; one keystroke in the cue editor, through the model's row update and
// the views' refresh; and the drag card's start with the payload, against the core's own clip.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "app/cue_list_delegate.h"
#include "app/cue_list_panel.h"
#include "app/cue_list_view.h"
#include "app/cue_text_editor.h"
#include "app/cue_workspace.h"
#include "app/drag_strip.h"
#include "app/drag_subtitle_card.h"
#include "app/kst_theme.h"
#include "bench/keystrokes.h"
#include "bench/model_bench_ground.h"
#include "bench/run_widget_benchmarks.h"
#include "app/loom_panel_state.h"
#include "core/loom_session.h"
#include "core/subtitle_transfer.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "model/system_services.h"
#include "services/key_store.h"

namespace {

using namespace cueloom;
using bench::bilingualCues;
using Ground = bench::ModelGround;

// A draft of the cues, loaded from "访谈.srt".
LoomSession draftOf(std::vector<Subtitle> items) {
  LoomSession session;
  session.items = std::move(items);
  session.source = "访谈.srt";
  return session;
}

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// A shown window holding a workspace over the model.
struct Shown {
  QWidget window;
  LoomPanelState state;
  CueWorkspace* workspace;
  explicit Shown(LoomModel& model) : workspace(new CueWorkspace(model, state)) {
    KSTTheme::configure(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workspace);
    window.resize(640, 720);
    window.show();
    settle();
    workspace->repaint();
  }
};

void BM_ShowWorkspace(benchmark::State& state) {
  Ground ground(draftOf(bilingualCues(static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    Shown shown(ground.model());
    benchmark::DoNotOptimize(shown.workspace->cueList().list().model()->rowCount());
    state.PauseTiming();
    if (shown.workspace->cueList().list().model()->rowCount() != state.range(0)) state.SkipWithError("rows missing");
    shown.window.hide();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowWorkspace)->ArgNames({"cues"})->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Keystroke(benchmark::State& state) {
  Ground ground(draftOf(bilingualCues(static_cast<int>(state.range(0)))));
  Shown shown(ground.model());
  CueListView& list = shown.workspace->cueList().list();
  const int row = 3;
  const QRect area = list.visualRect(list.model()->index(row, 0));
  QTest::mouseClick(shown.window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    list.viewport()->mapTo(&shown.window, QPoint(CueListDelegate::textLeft + 10, area.center().y())));
  settle();
  CueTextEditor* editor = list.editor();
  if (editor == nullptr) {
    state.SkipWithError("no editor opened");
    return;
  }
  editor->moveCursor(QTextCursor::End);
  bench::typeAndErase(state, editor, settle);
  ground.model().waitForDraftWrites();
}
BENCHMARK(BM_Keystroke)->ArgNames({"cues"})->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollPage(benchmark::State& state) {
  Ground ground(draftOf(bilingualCues(static_cast<int>(state.range(0)))));
  Shown shown(ground.model());
  CueListView& list = shown.workspace->cueList().list();
  QScrollBar* bar = list.verticalScrollBar();
  for (auto _ : state) {
    // One page further down: the rows come into view, are measured and drawn, and the list is laid
    // out again where a measured height differs from its estimate.
    bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
    list.viewport()->repaint();
    settle();
  }
}
BENCHMARK(BM_ScrollPage)->ArgNames({"cues"})->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CoreClip(benchmark::State& state) {
  Ground ground(draftOf(bilingualCues(static_cast<int>(state.range(0)))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(SubtitleTransfer::clip(ground.model().items(), ground.model().options()));
  }
}
BENCHMARK(BM_CoreClip)->ArgNames({"cues"})->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardDragStart(benchmark::State& state) {
  Ground ground(draftOf(bilingualCues(static_cast<int>(state.range(0)))));
  Shown shown(ground.model());
  DragSubtitleCard* card = shown.workspace->dragStrip().cards().front();
  qsizetype bytes = 0;
  card->setDragRunner([&](QDrag& drag) {
    bytes = drag.mimeData()->data(drag.mimeData()->formats().front()).size();
    return Qt::IgnoreAction;
  });
  QLoggingCategory::setFilterRules(QStringLiteral("local.cueloom.workflow.DragTransfer=false"));
  QWindow* window = shown.window.windowHandle();
  const QPoint start = card->mapTo(&shown.window, QPoint(40, 30));
  for (auto _ : state) {
    // A press and a move start the drag: the payload, the pasteboard item and the drag image.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(window, start + QPoint(6, 3));
    state.PauseTiming();
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(6, 3));
    settle();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CardDragStart)->ArgNames({"cues"})->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return cueloom::bench::runWidgetBenchmarks(argc, argv); }
