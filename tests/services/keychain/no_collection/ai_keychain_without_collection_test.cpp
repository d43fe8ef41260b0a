// Runs with gnome-keyring in a fresh home that has no login keyring, so its Secret Service has no
// default collection (a session started without the desktop's login, a plain window manager). Its
// prompt to create one cannot show without a display: a save fails, says what is missing and what
// helps, and stores the key nowhere.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/conversion_error.h"
#include "services/keychain/ai_keychain.h"

namespace cueloom {
namespace {

const std::string kAccount = "https://api.example.com/v1/chat/completions";

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ConversionError& e) {
    return e.message();
  }
  return "no error";
}

int storedItems() {
  qDBusRegisterMetaType<QMap<QString, QString>>();
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                     "org.freedesktop.Secret.Service", "SearchItems");
  call << QVariant::fromValue(QMap<QString, QString>());
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  int count = 0;
  for (const QVariant& list : reply.arguments())
    count += static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(list).size());
  return count;
}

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
