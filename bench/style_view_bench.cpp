// The style sheet's views must keep up with the user: one keystroke in the font picker's search over
// this machine's families, and one repaint of the style preview, each within a frame (16 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <memory>

#include "app/kst_theme.h"
#include "bench/run_widget_benchmarks.h"
#include "app/subtitle_style_preview.h"
#include "core/system_fonts.h"
#include "model/loom_model.h"
#include "sheets/installed_font_picker.h"
#include "support/model_ground.h"

namespace {

using namespace cueloom;

// A key typed into the search field, then the list drawn again: the ranking of every family, the
// list's new rows and the visible rows' samples in their own fonts. The query alternates between
// "s" and "" so that every keystroke changes the list.
void BM_FontPickerKeystroke(benchmark::State& state) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  InstalledFontPicker picker(model, QStringLiteral("字幕"), QStringLiteral("字幕预览"));
  picker.show();
  (void)QTest::qWaitForWindowExposed(&picker);
  QLineEdit* search = picker.searchField();
  search->setFocus();
  bool typed = false;
  for (auto _ : state) {
    if (typed) {
      QTest::keyClick(search, Qt::Key_Backspace);
    } else {
      QTest::keyClick(search, Qt::Key_S);
    }
    typed = !typed;
    picker.familyList()->viewport()->repaint();
  }
  state.counters["families"] = static_cast<double>(SystemFonts::families().size());
}
BENCHMARK(BM_FontPickerKeystroke)->Unit(benchmark::kMillisecond);

// One repaint of the sheet's preview (430 x 76) of a long sample, plain or with outline and the
// largest shadow blur.
void BM_StylePreviewRepaint(benchmark::State& state) {
  Options options;
  options.font = "Noto Sans CJK SC";
  options.strokeEnabled = state.range(0) != 0;
  options.shadowEnabled = state.range(0) != 0;
  options.strokeWidth = 4;
  options.shadowBlur = 30;
  SubtitleStylePreview preview;
  preview.resize(430, 76);
  preview.setOptions(options);
  preview.setSample(QStringLiteral("落霞与孤鹜齐飞，秋水共长天一色"));
  QImage image(preview.size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    preview.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_StylePreviewRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return cueloom::bench::runWidgetBenchmarks(argc, argv); }
