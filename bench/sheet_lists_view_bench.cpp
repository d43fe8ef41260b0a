// The sheets' three long lists with 10,000 rows each, on the offscreen platform: opening the list up
// to its first painted frame; one page of scrolling, with the rows that come into sight given their
// cards and measured; and one keystroke in a row's field with its model update and the list's refresh
// (the find-and-replace preview has no field in its rows: its keystroke is the keyword's, measured in
// find_replace_sheet_bench).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kst_theme.h"
#include "app/widgets/growing_text_edit.h"
#include "bench/keyword_document.h"
#include "bench/keystrokes.h"
#include "bench/model_bench_ground.h"
#include "bench/run_widget_benchmarks.h"
#include "model/loom_model.h"
#include "sheets/ai_review_list.h"
#include "sheets/card_list_view.h"
#include "sheets/find_replace_workspace.h"
#include "sheets/keyword_match_preview.h"
#include "sheets/script_match_review.h"
#include "sheets/script_match_workspace.h"

namespace {

using namespace cueloom;
using Ground = bench::ModelGround;
constexpr int kRows = 10000;

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// One list shown in its sheet (the review list in a window of the AI sheet's size).
struct Shown {
  std::unique_ptr<QWidget> window;
  sheets::CardListView* view = nullptr;
};

void fillScript(LoomModel& model) {
  std::vector<Subtitle> cues;
  std::vector<ScriptMatchRow> rows;
  for (int i = 0; i < kRows; ++i) {
    cues.push_back({i + 1, i * 1000, i * 1000 + 900, "原文第 " + std::to_string(i + 1) + " 句，今天天气很好"});
    rows.push_back({i, cues.back(), "文稿第 " + std::to_string(i + 1) + " 句，今天天气真好", i % 3 == 0 ? 0.5 : 0.9,
                    true});
  }
  model.setItems(cues);
  model.setScriptRows(rows);
  model.setScriptUnmatched({"多出的一段"});
}

void fillReview(LoomModel& model) {
  std::vector<AIReviewRow> rows;
  for (int i = 0; i < kRows; ++i)
    rows.push_back({i, "这是第 " + std::to_string(i + 1) + " 句字幕，有一个错字在里面",
                    "这是第 " + std::to_string(i + 1) + " 句字幕，有一个错字在这里。", true});
  model.setAiReviewRows(rows);
}

Shown openScript(LoomModel& model) {
  auto sheet = std::make_unique<sheets::ScriptMatchWorkspace>(model);
  sheet->show();
  settle();
  sheet->repaint();
  Shown shown{nullptr, sheet->review()};
  shown.window = std::move(sheet);
  return shown;
}

Shown openReview(LoomModel& model) {
  auto window = std::make_unique<QWidget>();
  KSTTheme::configure(window.get());
  window->resize(560, 580);
  auto* list = new AIReviewList(model, window.get());
  list->setGeometry(26, 26, 508, 528);
  window->show();
  settle();
  window->repaint();
  return {std::move(window), list->view()};
}

// The find-and-replace sheet with the keyword typed that every cue holds.
Shown openPreview(LoomModel& model) {
  auto sheet = std::make_unique<sheets::FindReplaceWorkspace>(model);
  sheet->show();
  settle();
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("，"));
  QApplication::sendEvent(sheet->queryField(), &commit);
  settle();
  sheet->repaint();
  Shown shown{nullptr, sheet->preview()};
  shown.window = std::move(sheet);
  return shown;
}

struct List {
  std::function<void(LoomModel&)> fill;
  std::function<Shown(LoomModel&)> open;
};

const List kPreview{[](LoomModel& model) { model.setItems(bench::keywordDocument(kRows)); }, openPreview};
const List kScript{fillScript, openScript};
const List kReview{fillReview, openReview};

void BM_Open(benchmark::State& state, const List& list) {
  Ground ground;
  list.fill(ground.model());
  int rows = 0;
  for (auto _ : state) {
    Shown shown = list.open(ground.model());
    rows = shown.view->model()->rowCount();
    state.PauseTiming();
    shown.window->hide();
    shown.window.reset();
    settle();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
}
BENCHMARK_CAPTURE(BM_Open, find_replace_preview, kPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Open, script_review, kScript)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Open, proofreading_review, kReview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollPage(benchmark::State& state, const List& list) {
  Ground ground;
  list.fill(ground.model());
  Shown shown = list.open(ground.model());
  QScrollBar* bar = shown.view->verticalScrollBar();
  for (auto _ : state) {
    // One page further down (back to the top at the end): the rows coming into sight get their cards
    // and are measured, and the list is laid out again where a height differs from its estimate.
    bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
    shown.view->viewport()->repaint();
    settle();
  }
  state.counters["rows"] = shown.view->model()->rowCount();
}
BENCHMARK_CAPTURE(BM_ScrollPage, find_replace_preview, kPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScrollPage, script_review, kScript)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScrollPage, proofreading_review, kReview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Keystroke(benchmark::State& state, const List& list) {
  Ground ground;
  list.fill(ground.model());
  Shown shown = list.open(ground.model());
  // The field of the second row in sight, clicked into as a user starts to type.
  QWidget* card = shown.view->cardAt(1);
  auto* field = card != nullptr ? card->findChild<GrowingTextEdit*>() : nullptr;
  if (field == nullptr) {
    state.SkipWithError("no field in the row");
    return;
  }
  QTest::mouseClick(field->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 6));
  field->moveCursor(QTextCursor::End);
  settle();
  bench::typeAndErase(state, field, settle);
  ground.model().waitForDraftWrites();
}
BENCHMARK_CAPTURE(BM_Keystroke, script_review, kScript)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Keystroke, proofreading_review, kReview)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return cueloom::bench::runWidgetBenchmarks(argc, argv); }
