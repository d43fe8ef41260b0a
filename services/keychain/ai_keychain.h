// The API keys in the system's key store: the Secret Service on Linux (gnome-keyring, KeePassXC, ...),
// the Keychain on macOS.
#pragma once

#include <string>

#include "services/key_store.h"

namespace cueloom {

// One item per account under one service name; the key is stored as its UTF-8 bytes, unchanged.
// Never falls back to a plain-text file, and never puts a key into a log or an error text. The calls
// are synchronous: they run a local event loop, so they need a QCoreApplication and belong on its
// thread.
class AIKeychain final : public KeyStore {
 public:
  static constexpr const char* service = "local.cueloom.workflow.ai";

  // The empty text for a missing key, any failure of the store, and data that is not UTF-8.
  std::string read(const std::string& account) override;
  // A non-empty value updates the account's item or adds it; an empty one removes it, and succeeds
  // also where no Secret Service runs (no key can be read there either). A failure throws
  // ConversionError "系统密钥环未能更新密钥", "…未能保存密钥" or "…未能移除密钥", followed by what
  // the session lacks (a Secret Service, a default keyring, an unlocked one) and what helps.
  void save(const std::string& value, const std::string& account) override;
};

}  // namespace cueloom
