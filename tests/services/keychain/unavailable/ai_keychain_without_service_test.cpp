// Runs on a private bus where nothing provides the Secret Service: every save of a key must fail with
// the store's message, never pretend to have stored the key, and never fall back to a plain file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/conversion_error.h"
#include "services/keychain/ai_keychain.h"
#include "services/keychain/support/secret_items.h"

namespace cueloom {
namespace {

using testing::failureOf;

TEST(AIKeychainWithoutServiceTest, SavesFailNamingTheMissingServiceReadsGiveTheEmptyText) {
  AIKeychain store;
  EXPECT_EQ(failureOf([&] { store.save("sk-secret", "https://api.example.com/v1/chat/completions"); }),
            "系统密钥环未能更新密钥：没有可用的 Secret Service。请启动 gnome-keyring 等 Secret Service 后重新保存；"
            "本地服务不需要密钥时，可将密钥留空。");
  EXPECT_EQ(store.read("https://api.example.com/v1/chat/completions"), "");
  // An empty key for a local server: there is no key this program could read, so nothing to remove.
  EXPECT_EQ(failureOf([&] { store.save("", "https://api.example.com/v1/chat/completions"); }), "no error");
}

TEST(AIKeychainWithoutServiceTest, WritesNoFileInTheHomeOrSettingsFolders) {
  AIKeychain store;
  EXPECT_THROW(store.save("sk-secret", "account"), ConversionError);
  for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    const char* folder = std::getenv(variable);
    ASSERT_NE(folder, nullptr) << variable;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      ADD_FAILURE() << "unexpected file " << entry.path();
  }
}

}  // namespace
}  // namespace cueloom
