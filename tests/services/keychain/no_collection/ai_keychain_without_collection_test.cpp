// Runs with gnome-keyring in a fresh home that has no login keyring, so its Secret Service has no
// default collection (a session started without the desktop's login, a plain window manager). Its
// prompt to create one cannot show without a display: a save fails, says what is missing and what
// helps, and stores the key nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/conversion_error.h"
#include "services/keychain/ai_keychain.h"
#include "services/keychain/support/secret_items.h"

namespace cueloom {
namespace {

const std::string kAccount = "https://api.example.com/v1/chat/completions";

using testing::failureOf;
using testing::storedItems;

TEST(AIKeychainWithoutCollectionTest, ASaveSaysTheDefaultKeyringIsMissingAndStoresNothing) {
  AIKeychain store;
  EXPECT_EQ(failureOf([&] { store.save("sk-secret-in-no-file", kAccount); }),
            "系统密钥环未能保存密钥：Secret Service 中没有默认密钥环。请在 gnome-keyring 等 Secret Service "
            "中创建默认密钥环后重新保存；本地服务不需要密钥时，可将密钥留空。");
  EXPECT_EQ(store.read(kAccount), "");
  EXPECT_EQ(storedItems(), 0);
  // Nor in a file of the home (the keyring's own folders included).
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("CUELOOM_KEYRING_ROOT"))) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("sk-secret-in-no-file"), std::string::npos) << entry.path();
  }
}

TEST(AIKeychainWithoutCollectionTest, AnEmptyKeyRemovesNothingAndSucceeds) {
  AIKeychain store;
  EXPECT_EQ(failureOf([&] { store.save("", kAccount); }), "no error");
  EXPECT_EQ(store.read(kAccount), "");
}

}  // namespace
}  // namespace cueloom
