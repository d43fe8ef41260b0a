// The AI settings saved through the system's key store in a session whose Secret Service has no
// default collection (gnome-keyring started without the desktop's login): the addresses and models
// are kept across a restart, and the status says what failed and what helps.
#include <gtest/gtest.h>

#include "model/loom_model.h"
#include "services/keychain/ai_keychain.h"
#include "support/gated_services.h"

namespace cueloom {
namespace {

TEST(AISettingsWithoutCollection, TheAddressesAndModelsAreKeptAndTheStatusSaysWhatFailed) {
  AIKeychain keychain;
  testing::JobGround ground(keychain);
  LoomModel& loom = ground.model();
  loom.setAiAPIBaseURL("https://chat.example.com/v1");
  loom.setAiAPIModel("chat-model");
  loom.setAiAPIKey("sk-chat");
  loom.saveAPIConfiguration();
  EXPECT_EQ(loom.aiStatus(),
            "接口地址和模型已保存；系统密钥环未能保存密钥：Secret Service 中没有默认密钥环。请在 gnome-keyring 等 "
            "Secret Service 中创建默认密钥环后重新保存；本地服务不需要密钥时，可将密钥留空。");
  loom.setAiSpeechBaseURL("https://speech.example.com/v1");
  loom.setAiSpeechAPIModel("whisper-large");
  loom.setAiSpeechAPIKey("sk-speech");
  loom.saveSpeechConfiguration();
  EXPECT_TRUE(loom.aiStatus().starts_with("音频转写地址、模型和时间戳设置已保存；系统密钥环未能保存密钥："))
      << loom.aiStatus();

  LoomModel& again = ground.restart();
  EXPECT_EQ(again.aiAPIBaseURL(), "https://chat.example.com/v1");
  EXPECT_EQ(again.aiAPIModel(), "chat-model");
  EXPECT_EQ(again.aiSpeechBaseURL(), "https://speech.example.com/v1");
  EXPECT_EQ(again.aiSpeechAPIModel(), "whisper-large");

  // A local server without a key: the empty key is saved without a complaint.
  again.setAiAPIBaseURL("http://127.0.0.1:8080/v1");
  again.setAiAPIKey("");
  again.saveAPIConfiguration();
  EXPECT_EQ(again.aiStatus(), "接口配置已保存，密钥保存在系统密钥环");
}

}  // namespace
}  // namespace cueloom
