// Runs inside a private Secret Service session (gnome-keyring on a private bus, throw-away home).
#include "services/keychain/ai_keychain.h"

#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "core/uuid.h"
#include "services/keychain/support/secret_items.h"

namespace cueloom {
namespace {

using testing::storedItems;

// Works on the real session service through one store per test. Since the service outlives each
// test, isolation rests on unique account names and on the cleanup in TearDown.
class AIKeychainTest : public ::testing::Test {
 protected:
  // Each test uses accounts of its own, so tests never see each other's items.
  std::string account(const std::string& name) { return prefix_ + name; }
  // Saving an empty key deletes the item. A ConversionError is swallowed per name, so one failed
  // removal neither stops the others nor fails the test. A new name passed to account() must be
  // added to this list.
  void TearDown() override {
    for (const char* name : {"a", "b", "text", "speech"}) {
      try {
        store_.save("", account(name));
      } catch (const ConversionError&) {
      }
    }
  }

  AIKeychain store_;
  // GoogleTest builds a new fixture for each test, so each gets its own UUID.
  const std::string prefix_ = "https://api.example.com/" + Uuid::random().string() + "/";
};

TEST_F(AIKeychainTest, UsesTheServiceOfTheProgram) {
  EXPECT_STREQ(AIKeychain::service, "local.cueloom.workflow.ai");
}

TEST_F(AIKeychainTest, ReadingAnAccountNeverSavedGivesTheEmptyText) {
  EXPECT_EQ(store_.read(account("a")), "");
}

TEST_F(AIKeychainTest, KeysComeBackExactlyAsSaved) {
  const struct {
    const char* name;
    std::string key;
  } cases[] = {
      {"plain", "sk-1234567890abcdef"}, {"spaces kept", "  sk-with-spaces\t "},
      {"chinese", "密钥-测试-中文"},    {"emoji and combining marks", "key-😀-e\u0301"},
      {"long", std::string(4096, 'k')},
  };
  // All cases share one account, so from the second on each save also replaces a key of another
  // length.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_.save(c.key, account("a"));
    EXPECT_EQ(store_.read(account("a")), c.key);
  }
}

TEST_F(AIKeychainTest, SavingAgainUpdatesTheOneItem) {
  // The count covers the whole service, so only the difference from this starting value means
  // anything.
  const int before = storedItems();
  store_.save("first", account("a"));
  EXPECT_EQ(storedItems(), before + 1);
  store_.save("first", account("a"));
  store_.save("second", account("a"));
  EXPECT_EQ(storedItems(), before + 1);
  EXPECT_EQ(store_.read(account("a")), "second");
}

TEST_F(AIKeychainTest, AnEmptyValueRemovesTheKey) {
  const int before = storedItems();
  store_.save("secret", account("a"));
  store_.save("", account("a"));
  EXPECT_EQ(store_.read(account("a")), "");
  // Reading gives the empty text for a missing item too; only the count shows that the item is
  // gone.
  EXPECT_EQ(storedItems(), before);
  // Removing what is not there succeeds silently.
  EXPECT_NO_THROW(store_.save("", account("a")));
  EXPECT_NO_THROW(store_.save("", account("b")));
}

TEST_F(AIKeychainTest, AccountsKeepSeparateKeys) {
  const std::string text = account("text");
  // The prefix comes before account(), so TearDown does not reach this item and the test's last
  // line removes it.
  const std::string speech = "speech:" + account("speech");
  store_.save("text-key", text);
  store_.save("speech-key", speech);
  EXPECT_EQ(store_.read(text), "text-key");
  EXPECT_EQ(store_.read(speech), "speech-key");
  store_.save("", text);
  EXPECT_EQ(store_.read(text), "");
  EXPECT_EQ(store_.read(speech), "speech-key");
  store_.save("", speech);
}

TEST_F(AIKeychainTest, KeysOutliveTheStoreObject) {
  // Each temporary is destroyed at the end of its statement, so the second store cannot use the
  // first one's members.
  AIKeychain().save("persisted", account("a"));
  EXPECT_EQ(AIKeychain().read(account("a")), "persisted");
}

}  // namespace
}  // namespace cueloom
