// Where the API keys of the online services are kept. The model talks to this interface; the
// application gives it the system's key store (AIKeychain), tests an in-memory one.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace cueloom {

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The stored key of `account`, or the empty text when there is none or it cannot be read.
  virtual std::string read(const std::string& account) = 0;
  // Stores the key unchanged; an empty value removes the account's key. Throws ConversionError.
  virtual void save(const std::string& value, const std::string& account) = 0;
};

// Keeps the keys in memory, with the same rules.
class MemoryKeyStore final : public KeyStore {
 public:
  std::string read(const std::string& account) override;
  void save(const std::string& value, const std::string& account) override;

  // When set, every save fails with this message and changes nothing.
  std::optional<std::string> saveFailure;
  const std::map<std::string, std::string>& keys() const { return keys_; }

 private:
  std::map<std::string, std::string> keys_;
};

}  // namespace cueloom
