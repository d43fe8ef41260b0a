#include "services/crypto_library.h"

#include <gtest/gtest.h>

#include "services/support/test_ground.h"

namespace cueloom {
namespace {

TEST(CryptoLibrary, AMissingLibraryOrFunctionIsNamedWithThePackageThatHoldsIt) {
  // Debian's OpenSSL 3 package is libssl3, whatever the soname: the message names it.
  EXPECT_EQ(testing_ground::conversionMessage([] { Crypto::load("libcrypto.so.1004"); }),
            "未能载入 OpenSSL 的 libcrypto.so.1004，无法校验模型文件。请安装 libssl3 软件包后重试。");
  EXPECT_EQ(testing_ground::conversionMessage([] { Crypto::load("libz.so.1"); }),
            "OpenSSL 的 libz.so.1 中没有 EVP_MD_CTX_new，无法校验模型文件。请安装与本程序相符的 libssl3 软件包后重试。");
  EXPECT_EQ(testing_ground::conversionMessage([] { Crypto::load(Crypto::soname); }), "(no error)");
}

}  // namespace
}  // namespace cueloom
