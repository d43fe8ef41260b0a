// The SHA-256 digest of bytes in memory, for tests that build catalogue rows of their own. Header only,
// so the model layer's tests can use it too.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace cueloom::testing_ground {

// The digest as lower-case hexadecimal, as sha256sum prints it.
inline std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) out += {hex[digest[i] >> 4], hex[digest[i] & 15]};
  return out;
}

}  // namespace cueloom::testing_ground
