// Script alignment on a realistic two-hour Chinese talk and on the heaviest inputs the limits allow.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion_error.h"
#include "core/script_alignment.h"
#include "core/utf8.h"

namespace {

using cueloom::Subtitle;

class Sequence {
 public:
  explicit Sequence(uint64_t seed) : state_(seed) {}
  uint32_t below(uint32_t n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }
  double unit() { return below(1u << 30) / static_cast<double>(1u << 30); }

 private:
  uint64_t state_;
};

std::string han(uint32_t index) {
  return cueloom::utf8::encode(U'\u4E00' + index);
}

struct Input {
  std::string script;
  std::vector<Subtitle> cues;
};

// About 30,000 characters of script (sentences of 8 to 25 characters, common characters far more
// frequent than rare ones, paragraphs), spoken as 2,000 cues over two hours, recognised with
// misheard, dropped and inserted characters and the odd filler at a cue's start.
Input realisticTalk() {
  Sequence random(2024);
  const auto character = [&] { return han(static_cast<uint32_t>(3000 * std::pow(random.unit(), 3))); };
  Input input;
  std::vector<std::string> spoken;
  int sentences = 0;
  while (spoken.size() < 26000) {
    const uint32_t length = 8 + random.below(18);
    for (uint32_t k = 0; k < length; ++k) {
      spoken.push_back(character());
      input.script += spoken.back();
    }
    input.script += random.below(3) == 0 ? "。" : "，";
    if (++sentences % 6 == 0) input.script += "\n";
  }
  const size_t cueCount = 2000;
  const int64_t cueLength = 7200000 / static_cast<int64_t>(cueCount);
  for (size_t i = 0; i < cueCount; ++i) {
    std::string text = random.below(20) == 0 ? "嗯那个" : "";
    const size_t begin = spoken.size() * i / cueCount;
    const size_t end = spoken.size() * (i + 1) / cueCount;
    for (size_t k = begin; k < end; ++k) {
      const uint32_t roll = random.below(1000);
      if (roll < 40) {
        text += character();  // misheard
      } else if (roll < 55) {
        // dropped
      } else if (roll < 70) {
        text += spoken[k] + character();  // something heard that was not said
      } else {
        text += spoken[k];
      }
    }
    const auto start = static_cast<int64_t>(i) * cueLength;
    input.cues.push_back(Subtitle{static_cast<int64_t>(i) + 1, start, start + cueLength - 100, text});
  }
  return input;
}

// The most table work the limits allow: 28 gaps of 2,120 cue units against 1,413 script units (just
// under 3,000,000 cells each), held apart by unique 8-character anchors, 59,584 cue units in 9,940
// cues and 39,816 script characters.
Input worstCase() {
  Sequence random(99);
  const auto pooled = [&] { return han(1000 + random.below(40)); };
  Input input;
  std::vector<std::string> texts;
  uint32_t anchorCharacter = 5000;
  for (int gap = 0; gap < 28; ++gap) {
    std::string cue = "甲";
    for (int k = 1; k < 2119; ++k) {
      cue += pooled();
      if (k % 6 == 5) {
        texts.push_back(cue);
        cue.clear();
      }
    }
    texts.push_back(cue + "丙");
    input.script += "乙";
    for (int k = 1; k < 1412; ++k) input.script += pooled();
    input.script += "丁";
    std::string anchor;
    for (int k = 0; k < 8; ++k) anchor += han(anchorCharacter++);
    texts.push_back(anchor);
    input.script += anchor + "。";
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto start = static_cast<int64_t>(i) * 700;
    input.cues.push_back(Subtitle{static_cast<int64_t>(i) + 1, start, start + 600, texts[i]});
  }
  return input;
}

// 10,000 cues of 4,000 characters each: every cue must be validated, then the unit limit refuses.
Input oversizedCues() {
  std::string text;
  for (int k = 0; k < 4000; ++k) text += han(static_cast<uint32_t>(k % 2000));
  Input input{"大家好。", {}};
  for (int64_t i = 0; i < 10000; ++i) input.cues.push_back(Subtitle{i + 1, i * 1000, i * 1000 + 900, text});
  return input;
}

// The same with characters of two code points each (a letter and a combining accent): the character
// count of every cue needs the full segmentation rules.
Input decomposedCues() {
  std::string text;
  for (int k = 0; k < 4000; ++k) text += "e\u0301";
  Input input{"大家好。", {}};
  for (int64_t i = 0; i < 10000; ++i) input.cues.push_back(Subtitle{i + 1, i * 1000, i * 1000 + 900, text});
  return input;
}

// Cues without a single letter or digit: every character is a mark of punctuation joined to a
// zero-width joiner, or a flag (a pair of regional indicators). Such cues give no units, so the unit
// limit never stops the cutting; all 10,000 cues must be validated and cut before the refusal.
Input cuesWithoutUnits(std::string_view character) {
  std::string text;
  for (int k = 0; k < 4000; ++k) text += character;
  Input input{"大家好。", {}};
  for (int64_t i = 0; i < 10000; ++i) input.cues.push_back(Subtitle{i + 1, i * 1000, i * 1000 + 900, text});
  return input;
}

// The same with a letter at the end of every cue: 10,000 units pass the limit, so every cue is cut in
// full.
Input cuesWithOneUnitAtTheEnd() {
  Input input = cuesWithoutUnits("!\u200D");
  for (Subtitle& cue : input.cues) cue.text.replace(cue.text.size() - 4, 4, "a");
  return input;
}

void run(benchmark::State& state, const Input& input) {
  size_t matched = 0;
  for (auto _ : state) {
    try {
      const cueloom::ScriptMatchResult result = cueloom::ScriptAlignment::match(input.script, input.cues);
      matched = result.matchedCount();
      benchmark::DoNotOptimize(result.rows.data());
    } catch (const cueloom::ConversionError&) {
      matched = 0;
    }
  }
  state.counters["cues"] = static_cast<double>(input.cues.size());
  state.counters["matched"] = static_cast<double>(matched);
}

void BM_RealisticTwoHourTalk(benchmark::State& state) {
  static const Input input = realisticTalk();
  run(state, input);
}
BENCHMARK(BM_RealisticTwoHourTalk)->Unit(benchmark::kMillisecond);

void BM_WorstCaseTableWork(benchmark::State& state) {
  static const Input input = worstCase();
  run(state, input);
}
BENCHMARK(BM_WorstCaseTableWork)->Unit(benchmark::kMillisecond);

void BM_OversizedCuesRefused(benchmark::State& state) {
  static const Input input = oversizedCues();
  run(state, input);
}
BENCHMARK(BM_OversizedCuesRefused)->Unit(benchmark::kMillisecond);

void BM_DecomposedCuesRefused(benchmark::State& state) {
  static const Input input = decomposedCues();
  run(state, input);
}
BENCHMARK(BM_DecomposedCuesRefused)->Unit(benchmark::kMillisecond);

void BM_JoinedPunctuationCuesRefused(benchmark::State& state) {
  static const Input input = cuesWithoutUnits("!\u200D");
  run(state, input);
}
BENCHMARK(BM_JoinedPunctuationCuesRefused)->Unit(benchmark::kMillisecond);

void BM_FlagCuesRefused(benchmark::State& state) {
  static const Input input = cuesWithoutUnits("\U0001F1E8\U0001F1F3");
  run(state, input);
}
BENCHMARK(BM_FlagCuesRefused)->Unit(benchmark::kMillisecond);

void BM_JoinedPunctuationCuesEndingInALetter(benchmark::State& state) {
  static const Input input = cuesWithOneUnitAtTheEnd();
  run(state, input);
}
BENCHMARK(BM_JoinedPunctuationCuesEndingInALetter)->Unit(benchmark::kMillisecond);

}  // namespace
