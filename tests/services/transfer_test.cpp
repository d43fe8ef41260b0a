/*
 * Runs Transfer against two loopback servers, one speaking HTTPS with certificates made for the
 * run and one plain HTTP, and checks what comes back, what is refused and when a transfer stops.
 * The fixture registers the routes and starts both servers before a test body runs; the test then
 * builds a request with get(), settings with trusted(), and calls collect() or perform(). Two
 * atomic counters, filled on the server side, let tests tell how much was really sent or whether a
 * request arrived at all. The remaining tests cover loading libcurl by name and recognising
 * loopback addresses.
 */
#include "services/transfer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "services/cancellation_error.h"
#include "services/curl_library.h"
#include "services/local_ai_job.h"
#include "services/support/loopback_server.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

using namespace std::chrono_literals;
using testing_ground::LoopbackServer;
using testing::TemporaryFolder;
using testing_ground::TestCertificates;

// Sends `count` pieces of `size` bytes, `pause` apart, and stops early once the client has gone.
httplib::Server::Handler trickle(int count, size_t size, std::chrono::milliseconds pause,
                                 std::atomic<int64_t>* sent = nullptr) {
  // Both lambdas capture by copy, because the handler runs long after this function has returned.
  // Only the counter behind `sent` is shared with the caller.
  return [=](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream", [=](size_t, httplib::DataSink& sink) {
      const std::string piece(size, 'x');
      for (int i = 0; i < count; ++i) {
        // No pause comes before the first piece, so `count` pieces take `count` - 1 pauses: 10
        // pieces 100 ms apart last about 900 ms.
        if (i > 0) std::this_thread::sleep_for(pause);
        if (!sink.write(piece.data(), piece.size())) return false;
        // Counted only after a successful write: these are bytes the server handed over, which may
        // be more than the client has read.
        if (sent != nullptr) *sent += static_cast<int64_t>(size);
      }
      sink.done();
      return true;
    });
  };
}

// Asks the kernel for a free loopback port and closes the socket again, so that nothing listens
// there and a connection is refused.
int unusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port stays 0 and bind() picks a free one; getsockname() then reads the choice
  // back into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The servers and counters are fresh for each test. The members' order matters: the certificates
// are built from the scratch folder's path and `https` from the certificates, so they must be
// declared in that sequence.
class TransferTest : public ::testing::Test {
 protected:
  TransferTest() : certificates(scratch.path()), https(certificates) {}

  void SetUp() override {
    https.server().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("hello", "text/plain");
    });
    https.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("no such file", "text/plain");
    });
    https.server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.get_header_value("Authorization") + "|" +
                               request.get_header_value("Content-Type") + "|" + request.body,
                           "text/plain");
    });
    // The target address is read when a request arrives, not at registration, since the servers
    // start only at the end of SetUp().
    https.server().Get("/to-https", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(https.base() + "/hello");
    });
    https.server().Get("/to-http", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(http.base() + "/hello");
    });
    // Sends nothing for 1.5 s, five times the 300 ms idle limit it is tested with.
    https.server().Get("/slow-start", [](const httplib::Request&, httplib::Response& response) {
      std::this_thread::sleep_for(1500ms);
      response.set_content("late", "text/plain");
    });
    https.server().Get("/trickle", trickle(10, 16, 100ms));
    // 150 pieces of 1 KiB with 149 pauses of 20 ms: 150 KiB over about 3 s.
    https.server().Get("/endless", trickle(150, 1024, 20ms, &sent));
    https.server().Get("/large", trickle(1024, 65536, 0ms, &sent));
    https.server().Get("/sized", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(1000, 'a'), "application/octet-stream");
    });
    https.start();
    http.server().Get("/hello", [this](const httplib::Request&, httplib::Response& response) {
      ++plainRequests;
      response.set_content("plain", "text/plain");
    });
    http.start();
  }

  // Settings that accept the run's own authority, with limits far above what the routes need. A
  // test then tightens just the one it is about, so a failure can be put down to that setting.
  TransferSettings trusted(Redirects redirects = Redirects::deliver) const {
    TransferSettings settings;
    settings.idleTimeout = 10s;
    settings.totalTimeout = 30s;
    settings.redirects = redirects;
    settings.certificateAuthorities = certificates.authority();
    return settings;
  }

  static TransferRequest get(const std::string& url) {
    TransferRequest request;
    request.url = url;
    return request;
  }

  TemporaryFolder scratch;
  TestCertificates certificates;
  LoopbackServer https;
  LoopbackServer http;
  // Atomic because the server's threads write the counters while the test's thread reads them.
  std::atomic<int64_t> sent = 0;
  std::atomic<int> plainRequests = 0;
};

TEST_F(TransferTest, CollectsTheStatusAndBodyOfEveryAnswer) {
  const std::vector<std::tuple<std::string, long, std::string>> cases{
      {"/hello", 200, "hello"},
      {"/missing", 404, "no such file"},  // an error status is an answer, not a transport failure
  };
  for (const auto& [path, status, body] : cases) {
    Transfer transfer(get(https.base() + path), trusted());
    const TransferResponse response = transfer.collect(1 << 20);
    EXPECT_EQ(response.status, status) << path;
    EXPECT_EQ(response.body, body) << path;
  }
}

// The program does not map libcurl and the libraries it brings at its start: the first request loads
// them.
TEST_F(TransferTest, CurlIsLoadedAtTheFirstRequest) {
  // Looks at the whole process, so this holds only if no earlier test in the same process has left
  // libcurl mapped.
  EXPECT_FALSE(testing_ground::mappedHere("libcurl.so")) << "linked instead of loaded on first use";
  Transfer transfer(get(https.base() + "/hello"), trusted());
  EXPECT_EQ(transfer.collect(1 << 20).body, "hello");
  EXPECT_TRUE(testing_ground::mappedHere(Curl::soname));
}

// The package name in the message follows from the file name: libcurl.so.1004 gives libcurl1004
// and libz.so.1 gives libz1. The second case needs a real library that loads but lacks the first
// function looked up.
TEST(CurlLibrary, AMissingLibraryOrFunctionIsNamedWithThePackageToInstall) {
  EXPECT_EQ(testing_ground::conversionMessage([] { Curl::load("libcurl.so.1004"); }),
            "未能载入 libcurl.so.1004，无法连接网络服务。请安装 libcurl1004 软件包后重试。");
  // A library of another kind under the expected name.
  EXPECT_EQ(testing_ground::conversionMessage([] { Curl::load("libz.so.1"); }),
            "libz.so.1 中没有 curl_global_init，无法连接网络服务。请安装与本程序相符的 libz1 软件包后重试。");
  EXPECT_EQ(testing_ground::conversionMessage([] { Curl::load(Curl::soname); }), "(no error)");
}

TEST_F(TransferTest, PostsHeadersAndBodyWithoutPrintingThem) {
  TransferRequest request = get(https.base() + "/echo");
  request.method = "POST";
  request.headers = {"Authorization: Bearer sk-secret", "Content-Type: application/json"};
  request.body = R"({"stream":false})";
  ::testing::internal::CaptureStderr();
  Transfer transfer(request, trusted());
  const TransferResponse response = transfer.collect(1 << 20);
  // The capture spans both the construction and the transfer, so output from either would be
  // found.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(response.body, R"(Bearer sk-secret|application/json|{"stream":false})");
  EXPECT_EQ(printed.find("sk-secret"), std::string::npos);
}

TEST_F(TransferTest, StreamsTheBodyFromAFile) {
  std::string contents;
  // Makes 869,070 bytes. The pattern repeats every 281 bytes, which fits no power-of-two buffer,
  // so a block sent twice, skipped or out of order changes the comparison.
  for (int i = 0; i < 300'000; ++i) contents += std::to_string(i % 97) + ",";
  const auto file = scratch / "upload.bin";
  std::ofstream(file, std::ios::binary) << contents;
  TransferRequest request = get(https.base() + "/echo");
  request.method = "POST";
  request.headers = {"Content-Type: application/octet-stream"};
  request.bodyFile = file;
  Transfer transfer(request, trusted());
  // The echo starts with "|" because this request has no Authorization header.
  EXPECT_EQ(transfer.collect(4 << 20).body, "|application/octet-stream|" + contents);

  request.bodyFile = scratch / "gone.bin";
  // Built outside EXPECT_THROW: a missing file has to surface from collect(), not from the
  // constructor.
  Transfer missing(request, trusted());
  EXPECT_THROW(missing.collect(1 << 20), std::filesystem::filesystem_error);
}

TEST_F(TransferTest, ChecksCertificatesAlways) {
  // The system's authorities do not know the run's own authority.
  TransferSettings settings = trusted();
  settings.certificateAuthorities.clear();
  Transfer transfer(get(https.base() + "/hello"), settings);
  try {
    transfer.collect(1 << 20);
    FAIL() << "an unknown certificate was accepted";
  } catch (const std::system_error& error) {
    // Compares category and value, so an error numbered 60 from another category would not pass.
    EXPECT_EQ(error.code(), makeTransferError(60 /* CURLE_PEER_FAILED_VERIFICATION */));
    EXPECT_STREQ(error.what(), "服务器的证书未通过验证，连接已中止。");
  }
}

TEST_F(TransferTest, FollowsRedirectionsOnlyWhereAskedAndOnlyToHttps) {
  struct Case {
    const char* path;
    Redirects redirects;
    std::optional<std::pair<long, std::string>> answer;  // none: refused
  };
  const std::vector<Case> cases{
      {"/to-https", Redirects::deliver, std::pair<long, std::string>{302, ""}},
      {"/to-https", Redirects::httpsOnly, std::pair<long, std::string>{200, "hello"}},
      {"/to-http", Redirects::deliver, std::pair<long, std::string>{302, ""}},
      {"/to-http", Redirects::httpsOnly, std::nullopt},
  };
  for (const Case& c : cases) {
    Transfer transfer(get(https.base() + c.path), trusted(c.redirects));
    if (c.answer) {
      const TransferResponse response = transfer.collect(1 << 20);
      EXPECT_EQ(response.status, c.answer->first) << c.path;
      EXPECT_EQ(response.body, c.answer->second) << c.path;
    } else {
      EXPECT_THROW(transfer.collect(1 << 20), std::system_error) << c.path;
    }
  }
  // The exception alone would not show that the plain server was left alone; the counter does.
  // With Redirects::deliver the 302 itself is the answer, so that case does not reach it either.
  EXPECT_EQ(plainRequests, 0);

  TransferSettings secureOnly = trusted();
  // Applies to the first address too, not just to redirection targets.
  secureOnly.httpsOnly = true;
  Transfer plain(get(http.base() + "/hello"), secureOnly);
  EXPECT_THROW(plain.collect(1 << 20), std::system_error);
  EXPECT_EQ(plainRequests, 0);
}

TEST_F(TransferTest, CapsTheAnswerWhileReceiving) {
  Transfer exact(get(https.base() + "/sized"), trusted());
  // The cap is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999.
  EXPECT_EQ(exact.collect(1000).body.size(), 1000u);
  Transfer over(get(https.base() + "/sized"), trusted());
  EXPECT_THROW(over.collect(999), TransferTooLarge);

  // 64 MiB on offer; the transfer stops soon after the first MiB instead of reading it all.
  Transfer large(get(https.base() + "/large"), trusted());
  EXPECT_THROW(large.collect(1 << 20), TransferTooLarge);
  https.server().stop();  // waits for the handler, so `sent` is final
  // Half of the 64 MiB on offer. The bound is well above the 1 MiB cap because `sent` also counts
  // data still in socket buffers when the client stops.
  EXPECT_LT(sent.load(), int64_t{32} << 20);
}

TEST_F(TransferTest, TimesOutWhenIdleOrTooLong) {
  {
    TransferSettings settings = trusted();
    // The answer would come after 1.5 s and the total limit is 30 s, so only the idle limit can
    // end this transfer.
    settings.idleTimeout = 300ms;
    Transfer transfer(get(https.base() + "/slow-start"), settings);
    try {
      transfer.collect(1 << 20);
      FAIL() << "no idle time-out";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::timed_out);
    }
  }
  {
    // Pieces every 100 ms keep the transfer alive under a 300 ms idle limit...
    TransferSettings settings = trusted();
    settings.idleTimeout = 300ms;
    Transfer transfer(get(https.base() + "/trickle"), settings);
    EXPECT_EQ(transfer.collect(1 << 20).body, std::string(160, 'x'));
  }
  {
    // ...but not past the total limit.
    TransferSettings settings = trusted();
    settings.idleTimeout = 300ms;
    // The pieces need about 900 ms and arrive 100 ms apart, so the idle limit stays quiet and the
    // total limit strikes midway.
    settings.totalTimeout = 400ms;
    Transfer transfer(get(https.base() + "/trickle"), settings);
    try {
      transfer.collect(1 << 20);
      FAIL() << "no total time-out";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::errc::timed_out);
    }
  }
}

TEST_F(TransferTest, ReportsARefusedConnection) {
  Transfer transfer(get("http://127.0.0.1:" + std::to_string(unusedPort()) + "/"), trusted());
  try {
    transfer.collect(1 << 20);
    FAIL() << "connected to nothing";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::connection_refused);
  }
}

TEST_F(TransferTest, ACancelThroughTheJobStopsTheTransferAtOnce) {
  LocalAIJob job;
  auto transfer = std::make_shared<Transfer>(get(https.base() + "/endless"), trusted());
  // Set once the first bytes reach the callback, so the cancel hits a transfer already under way
  // rather than one not yet started.
  std::atomic<bool> receiving = false;
  std::thread canceller([&] {
    while (!receiving) std::this_thread::sleep_for(1ms);
    job.cancel();
  });
  {
    ScopedRequest registered(job, transfer);
    // The server would go on for 3 s; only the cancel ends the transfer early.
    EXPECT_THROW(transfer->perform({}, [&](std::string_view) { receiving = true; }), CancellationError);
  }
  canceller.join();
  https.server().stop();
  // Less than the full 150 KiB means the handler's write failed partway, because the client had
  // gone.
  EXPECT_LT(sent.load(), 150 * 1024);
}

TEST_F(TransferTest, ACancelledTransferSendsNothing) {
  auto transfer = std::make_shared<Transfer>(get(http.base() + "/hello"), trusted());
  LocalAIJob job;
  job.cancel();
  job.setRequest(transfer);  // registered after the cancel: cancelled at once
  EXPECT_THROW(transfer->collect(1 << 20), CancellationError);
  EXPECT_EQ(plainRequests, 0);
}

TEST_F(TransferTest, LoopbackRequestsIgnoreTheEnvironmentProxy) {
  // HTTP_PROXY in capitals is absent because libcurl does not read it.
  const char* names[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
  std::vector<std::optional<std::string>> saved;
  // Nothing listens on this port, so a request sent through the proxy would fail; getting the
  // bodies shows it was bypassed.
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(unusedPort());
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    ::setenv(name, deadProxy.c_str(), 1);
  }
  Transfer secure(get(https.base() + "/hello"), trusted());
  Transfer plain(get(http.base() + "/hello"), trusted());
  EXPECT_EQ(secure.collect(1 << 20).body, "hello");
  EXPECT_EQ(plain.collect(1 << 20).body, "plain");
  // The environment belongs to the whole process, so later tests would inherit the dead proxy.
  // Variables that were unset are removed again, not set to empty. The checks above are EXPECT,
  // not ASSERT, so a mismatch still reaches this loop.
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i])
      ::setenv(names[i], saved[i]->c_str(), 1);
    else
      ::unsetenv(names[i]);
  }
}

// The whole host decides, not its beginning: 127.0.0.1.example.com is an ordinary name. All of
// 127.x.x.x counts, but for IPv6 ::1 does and ::2 does not; letter case is ignored, and text that
// is no address gives false.
TEST(LoopbackAddress, IsTheLoopbackRangeAndLocalhost) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"http://127.0.0.1:8080/v1/", true},
      {"http://127.5.6.7/", true},
      {"http://[::1]:8080/", true},
      {"http://localhost/", true},
      {"http://LocalHost:1/", true},
      {"https://huggingface.co/", false},
      {"http://128.0.0.1/", false},
      {"http://[::2]/", false},
      {"http://127.0.0.1.example.com/", false},
      {"not a url", false},
  };
  for (const auto& [url, loopback] : cases) EXPECT_EQ(isLoopbackAddress(url), loopback) << url;
}

}  // namespace
}  // namespace cueloom
