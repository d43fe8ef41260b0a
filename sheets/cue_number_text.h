// How the cards of the sheets' lists name a cue: "第 N 条", its position counted from one, and the
// same with the cue's start after it.
#pragma once

#include <QString>
#include <cstdint>

#include "app/qt_text.h"
#include "core/srt.h"

namespace cueloom {

// `position` counts from 0.
inline QString cueNumberText(int64_t position) {
  return QStringLiteral("第 ") + QString::number(position + 1) + QStringLiteral(" 条");
}

inline QString cueNumberAndStart(int64_t position, int64_t start) {
  return cueNumberText(position) + QStringLiteral(" · ") + qs(SRT::stamp(start));
}

}  // namespace cueloom
