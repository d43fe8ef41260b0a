// The pieces of translation between Chinese and English and of proofreading by a language model: the
// directions, the rows the cues go out as, the instructions, the answer reader, the reference check,
// and the local server's prompt, request body and batches. The rows, the instructions, the answer
// reader and the reference check are shared with online proofreading, which sends the same rows to a
// chat-completions service; the local call itself is in local_translation.h.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_strict.h"
#include "core/subtitle.h"

namespace cueloom {

namespace SubtitleAI {

enum class Direction { chineseToEnglish, englishToChinese };

inline constexpr std::array<Direction, 2> allDirections = {Direction::chineseToEnglish,
                                                           Direction::englishToChinese};

// The label in the direction picker, which is also the stored value: "中文 → English", "English → 中文".
std::string_view label(Direction direction);
// The language names the instruction and the translation track use: "中文" / "English" as the source,
// "English" / "简体中文" as the target.
std::string_view source(Direction direction);
std::string_view target(Direction direction);
// The direction of exactly one of the two labels; nothing for any other text.
std::optional<Direction> direction(std::string_view label);

// Reference cues (the other language's text at the same positions) must match the cues one for one:
// same count and, position by position, the same id, start and end. Throws ConversionError
// "原文与译文时间不对应，请先匹配字幕轨道。" otherwise; nothing happens without references.
void validateReferences(std::optional<std::span<const Subtitle>> references, std::span<const Subtitle> cues);

// One JSON object per cue: "id" (the cue's position in `cues`, from 0), "text", and "reference" (the
// text of the reference cue at the same position) when references are given and have one there.
std::vector<json::Json> requestRows(std::span<const Subtitle> cues,
                                    std::optional<std::span<const Subtitle>> references);

// The rows as the models read them: one compact JSON array with sorted keys. The JSON writer's
// errors pass unchanged.
std::string rowsText(const std::vector<json::Json>& rows);

// The system instruction for a translation in `direction`, or for a proofreading (where `direction`
// plays no part) with or without reference texts.
std::string instruction(Direction direction, bool proofread, bool hasReference);

// Reads one answer, {"translations":[{"id":…,"text":…},…]}, against the cues it answers: exactly one
// entry per cue with the ids 0…count−1 in any order; each text trimmed, not empty, at most 4,000
// characters and free of control characters. Returns the cues with their ids and times and the new
// texts. Throws the JSON parser's or decoder's error unchanged, and ConversionError otherwise.
std::vector<Subtitle> parseTranslations(std::string_view data, std::span<const Subtitle> source);

// The chat-formatted prompt of one batch: the system turn with the instruction, the user turn with the
// rows text, and an opened assistant turn that starts after an empty think block. In the rows '<' is
// written \u003c, so that no cue text forms a special token (a turn marker) of the model.
std::string prompt(std::string_view instruction, std::string_view rowsText);

// The body of one completion request for a batch of `count` cues, with the JSON schema that forces
// the shape of the answer.
std::string completionBody(std::string_view prompt, size_t count);

// The most characters of one cue the local engine takes.
inline constexpr size_t maximumCueCharacters = 1500;

// Batches: at most 6 cues and at most 1,200 characters of text, but never fewer than one cue.
// Returns the size of the batch that starts at `start`, given each cue's character count.
size_t batchSize(std::span<const size_t> characters, size_t start);

}  // namespace SubtitleAI

}  // namespace cueloom
