/*
 * Keeps keys in a map that never holds an empty value, so an empty read means no key.
 */
#include "services/key_store.h"

#include "core/conversion_error.h"

namespace cueloom {

std::string MemoryKeyStore::read(const std::string& account) {
  // Indexing with operator[] would insert an empty entry here.
  const auto found = keys_.find(account);
  return found == keys_.end() ? std::string() : found->second;
}

void MemoryKeyStore::save(const std::string& value, const std::string& account) {
  if (saveFailure) throw ConversionError(*saveFailure);
  if (value.empty())
    keys_.erase(account);
  else
    keys_[account] = value;
}

}  // namespace cueloom
