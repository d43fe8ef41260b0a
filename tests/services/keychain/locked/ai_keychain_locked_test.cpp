// Runs with gnome-keyring over a login keyring that is locked (a session whose login did not unlock it).
// Its prompt to unlock cannot show without a display: a save fails, says the keyring is locked and
// what helps, and leaves the keyring as it was.
#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "services/keychain/ai_keychain.h"
#include "services/keychain/support/secret_items.h"

namespace cueloom {
namespace {

using testing::failureOf;

const std::string kAccount = "https://api.example.com/v1/chat/completions";

TEST(AIKeychainLockedTest, ASaveSaysTheKeyringIsLocked) {
  AIKeychain store;
  EXPECT_EQ(failureOf([&] { store.save("sk-secret", kAccount); }),
            "系统密钥环未能保存密钥：默认密钥环已锁定。请解锁后重新保存；本地服务不需要密钥时，可将密钥留空。");
  EXPECT_EQ(store.read(kAccount), "");
}

}  // namespace
}  // namespace cueloom
