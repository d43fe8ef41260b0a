/*
 * Pins the fixed tables and small rules around subtitle recognition: the speech languages with
 * their labels and codes, the accepted media extensions, and how a key store treats empty and
 * failed saves. Each test stands alone and builds what it needs.
 */
#include "services/subtitle_ai.h"

#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "services/key_store.h"

namespace cueloom {
namespace {

using SubtitleAI::SpeechLanguage;

TEST(SpeechLanguageTest, LabelsCodesAndOrder) {
  const struct {
    SpeechLanguage language;
    const char* label;
    const char* code;
  } expected[] = {{SpeechLanguage::automatic, "自动识别", "auto"},
                  {SpeechLanguage::chinese, "中文", "zh"},
                  {SpeechLanguage::english, "English", "en"}};
  // Stops the test on a size mismatch, since the loop indexes both tables with one counter.
  ASSERT_EQ(SubtitleAI::allSpeechLanguages.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(SubtitleAI::allSpeechLanguages[i], expected[i].language);
    EXPECT_EQ(SubtitleAI::label(expected[i].language), expected[i].label);
    EXPECT_EQ(SubtitleAI::code(expected[i].language), expected[i].code);
    EXPECT_EQ(SubtitleAI::speechLanguage(expected[i].label), expected[i].language);
  }
}

TEST(SpeechLanguageTest, OnlyTheExactLabelsAreAccepted) {
  // The lookup neither trims, folds case, completes a prefix nor takes a code in place of a label.
  for (const char* text : {"", "english", "ENGLISH", "zh", "auto", "中文 ", "Chinese", "自动"})
    EXPECT_FALSE(SubtitleAI::speechLanguage(text)) << text;
}

TEST(MediaExtensionsTest, HoldsTheSeventeenLowerCaseExtensions) {
  const auto& extensions = SubtitleAI::mediaExtensions();
  // With seventeen distinct names found below, this size leaves no room for an eighteenth.
  EXPECT_EQ(extensions.size(), 17u);
  for (const char* e : {"mov", "mp4", "m4v", "mkv", "avi", "wav", "mp3", "m4a", "aac", "aiff", "aif", "flac",
                        "ogg", "opus", "caf", "wma", "webm"})
    EXPECT_TRUE(extensions.contains(std::string_view(e))) << e;
  for (const char* e : {"MOV", "Mp4", "srt", "fcpxml", ".wav", ""})
    EXPECT_FALSE(extensions.contains(std::string_view(e))) << e;
}

TEST(MemoryKeyStoreTest, FollowsTheKeyStoreRules) {
  MemoryKeyStore store;
  EXPECT_EQ(store.read("a"), "");
  store.save(" key ", "a");
  store.save("other", "b");
  EXPECT_EQ(store.read("a"), " key ");
  // Saving an empty key removes the entry, and does nothing for an unknown account, so one key
  // remains: "b".
  store.save("", "a");
  store.save("", "never saved");
  EXPECT_EQ(store.read("a"), "");
  EXPECT_EQ(store.keys().size(), 1u);

  // A failed save must leave the earlier key readable.
  store.saveFailure = "系统密钥环未能保存密钥。";
  EXPECT_THROW(store.save("new", "b"), ConversionError);
  EXPECT_EQ(store.read("b"), "other");
}

}  // namespace
}  // namespace cueloom
