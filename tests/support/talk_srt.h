// The short SubRip document the import tests load: two Chinese cues, the first from 1 s to 2.5 s, the
// second from 3 s to 4 s.
#pragma once

namespace cueloom::testing {

inline constexpr char kTalk[] =
    "1\n00:00:01,000 --> 00:00:02,500\n大家好\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\n欢迎收看\n";

}  // namespace cueloom::testing
