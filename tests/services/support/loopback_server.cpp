/*
 * Provides a local HTTP or HTTPS server for tests, with certificates generated on the spot. A test
 * authority is created first and signs the server's certificate, and both are written as PEM files
 * that the HTTPS constructor loads. The server then runs on its own thread from start() until the
 * destructor stops and joins it.
 */
#include "services/support/loopback_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace cueloom::testing_ground {

namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  require(key != nullptr, "key generation");
  return key;
}

// The issuer and the certificate both go into the context, because values such as "hash" and
// "keyid:always" are computed from their keys. Adding copies the extension, so it is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// The result is unfinished: the caller must set the issuer, add extensions and sign, in that
// order, since the signature covers the rest.
Certificate newCertificate(EVP_PKEY* key, const char* commonName, long serial) {
  Certificate certificate(X509_new());
  require(certificate != nullptr, "certificate");
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  // Starting an hour in the past tolerates small clock differences; the certificate then lasts a
  // day.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key);
  // This pointer belongs to the certificate, so the entry is added in place and the name must not
  // be freed.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  return certificate;
}

void writeCertificate(const std::filesystem::path& path, X509* certificate) {
  FILE* file = std::fopen(path.c_str(), "w");
  require(file != nullptr, "open");
  // The result is kept until the file is closed, so a failed write does not leak the handle.
  const bool ok = PEM_write_X509(file, certificate) == 1;
  std::fclose(file);
  require(ok, "write certificate");
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  require(file != nullptr, "open");
  // Without a cipher the key is written unencrypted, so loading it needs no passphrase.
  const bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(file);
  require(ok, "write key");
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& folder)
    : authority_(folder / "authority.pem"),
      certificate_(folder / "server.pem"),
      key_(folder / "server-key.pem") {
  const Key authorityKey = newKey();
  const Certificate authority = newCertificate(authorityKey.get(), "Cueloom test authority", 1);
  // Subject and issuer are the same, which makes the authority self-signed.
  X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
  addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must come before the server's authority key identifier, which copies this value and cannot be
  // built without it.
  addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
  require(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "sign authority");

  const Key serverKey = newKey();
  const Certificate server = newCertificate(serverKey.get(), "127.0.0.1", 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get()));
  addExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server.get(), authority.get(), NID_key_usage, "critical,digitalSignature");
  addExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
  // Clients match the host against these names, and base() uses the address 127.0.0.1.
  addExtension(server.get(), authority.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  addExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
  require(X509_sign(server.get(), authorityKey.get(), EVP_sha256()) > 0, "sign server");

  writeCertificate(authority_, authority.get());
  writeCertificate(certificate_, server.get());
  writeKey(key_, serverKey.get());
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const TestCertificates& certificates)
    : server_(std::make_unique<httplib::SSLServer>(certificates.certificate().c_str(),
                                                   certificates.key().c_str())),
      secure_(true) {
  // A certificate or key that cannot be loaded shows up here, as the server's constructor does not
  // report it.
  if (!server_->is_valid()) throw std::runtime_error("the HTTPS test server could not load its certificate");
}

void LoopbackServer::start() {
  // Binding happens on the caller's thread, so the port chosen by the system is known, and a
  // failure can be thrown, before the listening thread starts.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server could not bind to 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only ends a server that already runs.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  // The thread uses server_, so it must have ended before the members are destroyed.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::base() const {
  // The port is set by start(), so the address is usable only after that call.
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace cueloom::testing_ground
