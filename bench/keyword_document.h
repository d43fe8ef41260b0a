// The find-and-replace benchmarks' document: four kinds of line in turn, cues 2 s apart. Half the cues
// hold "我们", a quarter "方法" and a quarter "我们继"; every one holds "，"; none holds "不存".
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "core/subtitle.h"

namespace cueloom::bench {

inline std::vector<Subtitle> keywordDocument(size_t count) {
  static const char* const lines[] = {
      "今天我们来聊一聊这个问题，其实就是说",
      "那个，我觉得这样做不太好吧？\nI don't think that works.",
      "好的，我们继续往下看。",
      "第 3 章，数据、方法与结论",
  };
  std::vector<Subtitle> cues;
  cues.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto start = static_cast<int64_t>(i) * 2000;
    cues.push_back({static_cast<int64_t>(i + 1), start, start + 1800, lines[i % std::size(lines)]});
  }
  return cues;
}

}  // namespace cueloom::bench
