// Real HTTP and HTTPS servers on 127.0.0.1 for the network tests, with a certificate authority and a
// server certificate made for the run.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace cueloom::testing_ground {

// A fresh authority and a server certificate it signed for 127.0.0.1 and localhost, written as PEM
// files into `folder`. Trusting `authority()` is the only way a client accepts the server.
class TestCertificates {
 public:
  explicit TestCertificates(const std::filesystem::path& folder);
  const std::filesystem::path& authority() const { return authority_; }
  const std::filesystem::path& certificate() const { return certificate_; }
  const std::filesystem::path& key() const { return key_; }

 private:
  std::filesystem::path authority_, certificate_, key_;
};

// A server listening on a free port of 127.0.0.1 on its own thread until it is destroyed. Routes are
// added to server() before start().
class LoopbackServer {
 public:
  // Plain HTTP.
  LoopbackServer();
  // HTTPS with the given certificates.
  explicit LoopbackServer(const TestCertificates& certificates);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }
  void start();
  int port() const { return port_; }
  // "https://127.0.0.1:<port>" (or "http://...") with no trailing slash.
  std::string base() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool secure_ = false;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace cueloom::testing_ground
