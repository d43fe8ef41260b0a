// One keystroke an iteration in a row's editor, as the list benchmarks type: alternately a letter and
// its removal, each followed by `settle` (the turn that brings the model's update and the refresh).
#pragma once

#include <benchmark/benchmark.h>

#include <QTest>
#include <QWidget>

namespace cueloom::bench {

template <class Settle>
void typeAndErase(benchmark::State& state, QWidget* editor, Settle settle) {
  bool type = true;
  for (auto _ : state) {
    QTest::keyClick(editor, type ? Qt::Key_A : Qt::Key_Backspace);
    settle();
    type = !type;
  }
}

}  // namespace cueloom::bench
