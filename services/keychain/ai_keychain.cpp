#include "services/keychain/ai_keychain.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>

#include "core/conversion_error.h"
#include "core/utf8.h"
#include "services/keychain/secret_service.h"

namespace cueloom {

namespace {

// Runs a configured job to its end on a local event loop and gives its outcome.
QKeychain::Error finish(QKeychain::Job& job, const std::string& account) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  job.setKey(QString::fromStdString(account));
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  return job.error();
}

struct Lookup {
  QKeychain::Error error;
  QByteArray data;
};

Lookup lookup(const std::string& account) {
  QKeychain::ReadPasswordJob job(QString::fromLatin1(AIKeychain::service));
  const QKeychain::Error error = finish(job, account);
  return {error, error == QKeychain::NoError ? job.binaryData() : QByteArray()};
}

// "系统密钥环未能<step>", what the session lacks and what helps; a key that was to be kept also
// hears that a local server may need none.
[[noreturn]] void fail(const char* step, SecretServiceLack lack, bool keeping = true) {
  std::string text = std::string("系统密钥环未能") + step;
  switch (lack) {
    case SecretServiceLack::secretService:
      text += "：没有可用的 Secret Service。请启动 gnome-keyring 等 Secret Service 后重新保存";
      break;
    case SecretServiceLack::defaultKeyring:
      text += "：Secret Service 中没有默认密钥环。请在 gnome-keyring 等 Secret Service 中创建默认密钥环后重新保存";
      break;
    case SecretServiceLack::unlockedKeyring:
      text += "：默认密钥环已锁定。请解锁后重新保存";
      break;
    case SecretServiceLack::unknown:
      text += "。请确认 gnome-keyring 等 Secret Service 正在运行且默认密钥环已解锁，然后重新保存";
      break;
  }
  throw ConversionError(text + (keeping ? "；本地服务不需要密钥时，可将密钥留空。" : "。"));
}

}  // namespace

std::string AIKeychain::read(const std::string& account) {
  Lookup found = lookup(account);
  if (found.error != QKeychain::NoError) return {};
  std::string key(found.data.constData(), static_cast<size_t>(found.data.size()));
  found.data.fill('\0');
  if (!utf8::isValid(key)) return {};
  return key;
}

void AIKeychain::save(const std::string& value, const std::string& account) {
  if (value.empty()) {
    QKeychain::DeletePasswordJob job(QString::fromLatin1(service));
    const QKeychain::Error error = finish(job, account);
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) return;
    // Without a Secret Service there is no key this program could read: nothing to remove.
    const SecretServiceLack lack = secretServiceLack();
    if (lack != SecretServiceLack::secretService) fail("移除密钥", lack, false);
    return;
  }
  // The store writes in one step; finding the item first tells an update from an addition, so a
  // failure gets the message of the step that failed.
  Lookup existing = lookup(account);
  existing.data.fill('\0');
  if (existing.error != QKeychain::NoError && existing.error != QKeychain::EntryNotFound)
    fail("更新密钥", secretServiceLack());
  QKeychain::WritePasswordJob job(QString::fromLatin1(service));
  job.setBinaryData(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
  if (finish(job, account) != QKeychain::NoError)
    fail(existing.error == QKeychain::NoError ? "更新密钥" : "保存密钥", secretServiceLack());
}

}  // namespace cueloom
