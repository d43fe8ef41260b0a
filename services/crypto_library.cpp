/*
 * Resolves OpenSSL's digest functions by name into a table of function pointers, which library()
 * keeps for the whole program.
 */
#include "services/crypto_library.h"

#include "services/shared_library.h"

namespace cueloom::Crypto {

Library load(const std::string& file) {
  // Debian's OpenSSL 3 package holds libcrypto.so.3 under the name of its TLS half.
  const OpenedLibrary crypto({file, "OpenSSL 的 " + file, "校验模型文件", "libssl3"});
  Library library;
  // The compiler cannot check these strings: each must name the function its field's type was
  // taken from.
  crypto.find("EVP_MD_CTX_new", library.contextNew);
  crypto.find("EVP_MD_CTX_free", library.contextFree);
  crypto.find("EVP_sha256", library.sha256);
  crypto.find("EVP_DigestInit_ex", library.digestInit);
  crypto.find("EVP_DigestUpdate", library.digestUpdate);
  crypto.find("EVP_DigestFinal_ex", library.digestFinal);
  return library;
}

const Library& library() {
  static LoadedOnFirstUse<Library> crypto([] { return load(soname); });
  return crypto.get();
}

}  // namespace cueloom::Crypto
