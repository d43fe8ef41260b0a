#include "services/keychain/ai_keychain.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>

#include "core/conversion_error.h"
#include "core/utf8.h"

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
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
      throw ConversionError("钥匙串未能移除密钥。");
    return;
  }
  // The store writes in one step; finding the item first tells an update from an addition, so a
  // failure gets the message of the step that failed.
  Lookup existing = lookup(account);
  existing.data.fill('\0');
  if (existing.error != QKeychain::NoError && existing.error != QKeychain::EntryNotFound)
    throw ConversionError("钥匙串未能更新密钥。");
  QKeychain::WritePasswordJob job(QString::fromLatin1(service));
  job.setBinaryData(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
  if (finish(job, account) != QKeychain::NoError)
    throw ConversionError(existing.error == QKeychain::NoError ? "钥匙串未能更新密钥。"
                                                               : "钥匙串未能保存密钥。");
}

}  // namespace cueloom
