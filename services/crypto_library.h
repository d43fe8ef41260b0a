// OpenSSL's libcrypto, loaded when a model file is first checked instead of linked: only the SHA-256 of
// downloaded and imported models uses it, and a linked library is mapped and relocated at every start.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace cueloom::Crypto {

// The functions the digest calls.
struct Library {
  decltype(&::EVP_MD_CTX_new) contextNew = nullptr;
  decltype(&::EVP_MD_CTX_free) contextFree = nullptr;
  decltype(&::EVP_sha256) sha256 = nullptr;
  decltype(&::EVP_DigestInit_ex) digestInit = nullptr;
  decltype(&::EVP_DigestUpdate) digestUpdate = nullptr;
  decltype(&::EVP_DigestFinal_ex) digestFinal = nullptr;
};

// The soname of OpenSSL 3.
inline constexpr const char* soname = "libcrypto.so.3";

// The system's library, loaded at the first call and kept; a load that fails is tried again at the
// next call. Throws ConversionError naming the missing file or function and the package to install.
const Library& library();

// Loads the library from the given file (a name dlopen looks up, or a path).
Library load(const std::string& file);

}  // namespace cueloom::Crypto
