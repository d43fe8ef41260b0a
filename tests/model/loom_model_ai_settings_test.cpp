// The AI settings on the model: opening the workspace, the two online services' settings saved with
// their keys in the key store under their endpoints, and the chosen speech model.
#include <gtest/gtest.h>

#include <string>

#include "core/conversion_error.h"
#include "model/loom_model.h"
#include "support/gated_services.h"
#include "services/local_models.h"
#include "services/online_subtitle_ai.h"
#include "services/speech_subtitle_api.h"

namespace cueloom {
namespace {

using testing::JobGround;

const std::string kChat = "https://chat.example.com/v1";
// A key is filed under the full endpoint, not the base address the user types: the chat account is
// the base plus "/chat/completions". The tests spell the result out here so that a change in how
// the endpoint is built shows up as a missing key.
const std::string kChatAccount = "https://chat.example.com/v1/chat/completions";
const std::string kOtherChat = "https://other.example.com/api";
const std::string kSpeech = "https://speech.example.com/v1";
// The "speech:" prefix is part of the account name, so chat and transcription keys stay apart in
// the one store.
const std::string kSpeechAccount = "speech:https://speech.example.com/v1/audio/transcriptions";

// Gives the text of the ConversionError that the call throws, or the fallback value at the end
// when it throws nothing. An exception of another type passes through and fails the calling test.
std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const ConversionError& error) {
    return error.what();
  }
  return "";
}

// Saves two chat services and one speech service, restarts, and then moves between the addresses
// to see which key the field shows.
TEST(AISettings, SavedKeysFollowTheirEndpointsAcrossStarts) {
  JobGround ground;
  LoomModel& loom = ground.model();
  loom.setAiAPIBaseURL(kChat);
  loom.setAiAPIModel("chat-model");
  loom.setAiAPIKey("  sk-chat-one \n");
  loom.saveAPIConfiguration();
  EXPECT_EQ(loom.aiStatus(), "接口配置已保存，密钥保存在系统密钥环");
  // Only the stored copy is trimmed.
  EXPECT_EQ(loom.aiAPIKey(), "  sk-chat-one \n");
  // Only the address and key change here, so the second save carries the same model name. It must
  // add an entry beside the first service's key, not replace it.
  loom.setAiAPIBaseURL(kOtherChat);
  loom.setAiAPIKey("sk-chat-two");
  loom.saveAPIConfiguration();

  loom.setAiSpeechBaseURL(kSpeech);
  loom.setAiSpeechAPIModel("whisper-large");
  loom.setAiSpeechWordTimestamps(true);
  loom.setAiSpeechAPIKey("sk-speech");
  loom.saveSpeechConfiguration();
  EXPECT_EQ(loom.aiStatus(), "音频转写配置已保存；首次使用前请确认服务支持时间戳");

  // Comparing the whole map also catches stray entries. The first key was typed with blanks and a
  // newline around it and is stored as "sk-chat-one".
  EXPECT_EQ(ground.keys.keys(),
            (std::map<std::string, std::string>{{kChatAccount, "sk-chat-one"},
                                                {kOtherChat + "/chat/completions", "sk-chat-two"},
                                                {kSpeechAccount, "sk-speech"}}));
  EXPECT_EQ(ground.settings->string("aiSpeechAPIModel"), "whisper-large");
  EXPECT_EQ(ground.settings->boolean("aiSpeechWordTimestamps"), true);

  // A new start reads the addresses back; opening the workspace shows the keys of exactly those.
  LoomModel& again = ground.restart();
  EXPECT_EQ(again.aiAPIBaseURL(), kOtherChat);
  EXPECT_EQ(again.aiAPIModel(), "chat-model");
  // A start restores the settings but does not fill in the key; showAI below is what fetches it
  // from the store.
  EXPECT_EQ(again.aiAPIKey(), "");
  again.showAI(2);
  EXPECT_EQ(again.aiAPIKey(), "sk-chat-two");
  EXPECT_EQ(again.aiSpeechAPIKey(), "sk-speech");
  EXPECT_EQ(again.apiConfiguration().endpoint(), kOtherChat + "/chat/completions");
  EXPECT_TRUE(again.speechConfiguration().wordTimestamps);

  // Another address shows its own key, or none.
  again.setAiAPIBaseURL(kChat);
  // The lookup uses the address now in the field, so going back to the first service brings back
  // its key although the other one was saved last.
  again.showAI(1);
  EXPECT_EQ(again.aiAPIKey(), "sk-chat-one");
  again.setAiAPIBaseURL("https://never-saved.example.com/v1");
  again.showAI(1);
  // The key shown for the previous address must not stay in the field, or the next save would file
  // it under the wrong endpoint.
  EXPECT_EQ(again.aiAPIKey(), "");
}

TEST(AISettings, OpeningTheWorkspaceResetsItsState) {
  JobGround ground;
  LoomModel& loom = ground.model();
  loom.setAiStatus("旧的状态");
  // One default row is enough to prove the clearing: without it the list would be empty before
  // showAI as well.
  loom.setAiReviewRows({AIReviewRow{}});
  loom.setAiAPIKey("typed");
  loom.setAiSpeechAPIKey("typed too");
  // Neither address is valid: the key fields keep what they hold.
  loom.showAI(1);
  EXPECT_EQ(loom.aiMode(), 1);
  EXPECT_TRUE(loom.aiPresented());
  EXPECT_EQ(loom.aiStatus(), "");
  EXPECT_TRUE(loom.aiReviewRows().empty());
  EXPECT_EQ(loom.aiAPIKey(), "typed");
  EXPECT_EQ(loom.aiSpeechAPIKey(), "typed too");
}

// Addresses that are refused store nothing.
struct Refused {
  // Becomes the suffix of the generated test's name, so it has to be unique and made of ASCII
  // letters and digits.
  const char* name;
  // Chooses which service's setters, save call and configuration the test goes through.
  bool speech;
  std::string baseURL;
};

class RefusedSave : public ::testing::TestWithParam<Refused> {};

// The expected status is not written out: it is the text endpoint() itself throws for the same
// address, so the save has to report the refusal in the same words.
TEST_P(RefusedSave, StoresNeitherKeyNorSettings) {
  const Refused& refused = GetParam();
  JobGround ground;
  LoomModel& loom = ground.model();
  std::string expected;
  if (refused.speech) {
    loom.setAiSpeechBaseURL(refused.baseURL);
    loom.setAiSpeechAPIKey("sk");
    loom.saveSpeechConfiguration();
    expected = refusal([&] { loom.speechConfiguration().endpoint(); });
  } else {
    loom.setAiAPIBaseURL(refused.baseURL);
    loom.setAiAPIModel("m");
    loom.setAiAPIKey("sk");
    loom.saveAPIConfiguration();
    expected = refusal([&] { loom.apiConfiguration().endpoint(); });
  }
  // Guards the comparison below. If endpoint() accepted the address there would be no refusal
  // text, and the case would prove nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(loom.aiStatus(), expected);
  EXPECT_TRUE(ground.keys.keys().empty());
  // Looks for all five settings of both services, so a refused chat save may not leave its model
  // behind either, even though the model itself was acceptable.
  for (const char* key :
       {"aiAPIBaseURL", "aiAPIModel", "aiSpeechBaseURL", "aiSpeechAPIModel", "aiSpeechWordTimestamps"})
    EXPECT_FALSE(ground.settings->contains(key)) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSave,
    ::testing::Values(Refused{"EmptyChatAddress", false, ""},
                      Refused{"PlainHTTPChatAddress", false, "http://chat.example.com/v1"},
                      Refused{"ChatServiceAsTranscription", true, "https://api.deepseek.com/v1"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// A key store that cannot keep the key (no Secret Service, no default keyring) leaves the addresses,
// models and switches stored, and the status says what was kept and what failed.
TEST(AISettings, AKeyStoreFailureStillKeepsTheAddressesAndModels) {
  JobGround ground;
  // Makes the key store of this ground refuse every save with this text, which the model then
  // appends to its own account of what was kept.
  ground.keys.saveFailure = "系统密钥环未能保存密钥。";
  LoomModel& loom = ground.model();
  loom.setAiAPIBaseURL(kChat);
  loom.setAiAPIModel("chat-model");
  loom.setAiAPIKey("sk-chat");
  loom.saveAPIConfiguration();
  EXPECT_EQ(loom.aiStatus(), "接口地址和模型已保存；系统密钥环未能保存密钥。");
  loom.setAiSpeechBaseURL(kSpeech);
  loom.setAiSpeechAPIModel("whisper-large");
  loom.setAiSpeechWordTimestamps(true);
  loom.setAiSpeechAPIKey("sk-speech");
  loom.saveSpeechConfiguration();
  EXPECT_EQ(loom.aiStatus(), "音频转写地址、模型和时间戳设置已保存；系统密钥环未能保存密钥。");
  EXPECT_TRUE(ground.keys.keys().empty());

  // The restarted model has just the stored settings to read, so these values prove that they were
  // written despite the failed key.
  LoomModel& again = ground.restart();
  EXPECT_EQ(again.aiAPIBaseURL(), kChat);
  EXPECT_EQ(again.aiAPIModel(), "chat-model");
  EXPECT_EQ(again.aiSpeechBaseURL(), kSpeech);
  EXPECT_EQ(again.aiSpeechAPIModel(), "whisper-large");
  EXPECT_TRUE(again.aiSpeechWordTimestamps());
  // The address is valid and is looked up, but no key was ever stored for it.
  again.showAI(1);
  EXPECT_EQ(again.aiAPIKey(), "");
}

TEST(AISettings, AKeyOfOnlyBlanksRemovesTheStoredOne) {
  JobGround ground;
  LoomModel& loom = ground.model();
  loom.setAiSpeechBaseURL(kSpeech);
  loom.setAiSpeechAPIKey("sk-speech");
  loom.saveSpeechConfiguration();
  // Without this check the empty store further down would also pass if the first save had stored
  // nothing.
  ASSERT_EQ(ground.keys.keys().count(kSpeechAccount), 1u);
  // Trimming leaves nothing of the three blanks, and saving such a key deletes the account's entry
  // instead of storing a blank one.
  loom.setAiSpeechAPIKey("   ");
  loom.saveSpeechConfiguration();
  EXPECT_TRUE(ground.keys.keys().empty());
  // Saving leaves the field as typed; the reload by showAI replaces it with what the store holds.
  EXPECT_EQ(loom.aiSpeechAPIKey(), "   ");
  loom.showAI(0);
  EXPECT_EQ(loom.aiSpeechAPIKey(), "");
}

TEST(AISettings, TheSelectedSpeechModelIsTheCatalogueRow) {
  JobGround ground;
  LoomModel& loom = ground.model();
  loom.setAiSpeechModelID("small");
  EXPECT_EQ(loom.selectedSpeechModel().id, "small");
  // An id that the catalogue lacks falls back to the row "speech", so callers get a usable row
  // even for a stale setting.
  loom.setAiSpeechModelID("no-such-model");
  EXPECT_EQ(loom.selectedSpeechModel().id, "speech");
}

}  // namespace
}  // namespace cueloom
