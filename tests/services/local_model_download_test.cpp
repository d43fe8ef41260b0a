/*
 * Runs whole downloads against two loopback servers, one HTTPS and one plain HTTP, and checks what
 * is on disk after success, failure and cancellation. The path asked for picks the HTTPS server's
 * behaviour: right bytes, damaged or surplus bytes, a dropped connection, an error or a
 * redirection. The catalogue row describes the right bytes in each case. The fixture's download
 * helper puts an old model in place first and turns the result or exception into one text, so a
 * test can compare the outcome and see whether the old file survived.
 */
#include "services/local_model_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <regex>
#include <thread>

#include "core/conversion_error.h"
#include "core/locked_file.h"
#include "core/number_text.h"
#include "core/uuid.h"
#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "services/support/loopback_server.h"
#include "services/support/model_files.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"
#include "services/transfer.h"

namespace cueloom {
namespace {

using namespace std::chrono_literals;
using testing_ground::entries;
using testing_ground::LoopbackServer;
using testing_ground::modelFor;
using testing_ground::ModelsFolder;
using testing_ground::patternBytes;
using testing_ground::readFile;
using testing::TemporaryFolder;
using testing_ground::TestCertificates;
using testing_ground::writeFile;

// Shaped like a hub path: repository, "resolve", revision, then the file name. It must agree with
// what the rows from modelFor ask for, or requests miss the handlers. It also goes unescaped into
// httplib's route patterns, so it may hold no regex characters.
const std::string prefix = "/test/models/resolve/0123456789abcdef0123456789abcdef01234567/";

// What a download ended with, as one comparable text.
std::string outcomeOf(const std::function<void()>& action) {
  try {
    action();
    return "installed";
  } catch (const ConversionError& error) {
    return error.message();
  } catch (const CancellationError&) {
    return "cancelled";
  } catch (const std::system_error& error) {
    // Category and value together, so curl's code 18 in the category "transfer" reads "transfer
    // 18". Exceptions of other types are not caught here and fail the test.
    return std::string(error.code().category().name()) + " " + std::to_string(error.code().value());
  }
}

// Fields are initialized in the order of their declaration: models and certificates need scratch,
// and https needs certificates, so they cannot be reordered freely.
class LocalModelDownloadTest : public ::testing::Test {
 protected:
  // 3 MiB + 17 is 3,145,745 bytes: forty-eight pieces of 64 KiB and a rest of 17, so the last
  // piece is a short one.
  LocalModelDownloadTest()
      : contents(patternBytes(3 * 1024 * 1024 + 17)),
        models(scratch / "models"),
        certificates(scratch.path()),
        https(certificates) {}

  // The handlers are registered before either server starts. Those that redirect call base() only
  // when a request arrives, when both servers are up.
  void SetUp() override {
    auto& server = https.server();
    server.Get(prefix + "(good|more|cut|slow)\\.bin", [this](const httplib::Request& request,
                                                             httplib::Response& response) {
      ++requests;
      const std::string name = request.matches[1];
      if (name == "good") return response.set_content(contents, "application/octet-stream");
      if (name == "more") {
        // The file and then 32 MiB more, as long as the client keeps reading.
        return response.set_chunked_content_provider(
            "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
              // The offset counts bytes already written. At 3,145,745 the file is complete and the
              // filler begins.
              if (offset >= contents.size() + (32u << 20)) {
                sink.done();
                return true;
              }
              const std::string piece =
                  offset < contents.size() ? contents.substr(offset, 65536) : std::string(65536, 'x');
              if (!sink.write(piece.data(), piece.size())) return false;
              // Counted only after a successful write. Bytes still buffered between server and
              // client count too, so the test can set only a loose bound.
              sentOfMore += piece.size();
              return true;
            });
      }
      if (name == "cut") {
        // Announces the whole file and hangs up half-way.
        return response.set_content_provider(contents.size(), "application/octet-stream",
                                             [this](size_t offset, size_t, httplib::DataSink& sink) {
                                               // Half is 1,572,872 bytes. After them the provider
                                               // returns false, and httplib closes the connection
                                               // short of the announced length.
                                               if (offset >= contents.size() / 2) return false;
                                               return sink.write(contents.data() + offset,
                                                                 contents.size() / 2 - offset);
                                             });
      }
      // slow: 64 KiB every 20 ms until the client goes away.
      response.set_chunked_content_provider(
          "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
            if (offset >= contents.size()) {
              sink.done();
              return true;
            }
            // The 49 pieces take about a second in all, which gives a cancel time to arrive before
            // the file is complete.
            std::this_thread::sleep_for(20ms);
            return sink.write(contents.data() + offset, std::min<size_t>(65536, contents.size() - offset));
          });
    });
    server.Get(prefix + "corrupt\\.bin", [this](const httplib::Request&, httplib::Response& response) {
      std::string corrupt = contents;
      // One flipped bit leaves the size right, so only the digest can show the damage.
      corrupt[contents.size() / 2] ^= 0x20;
      response.set_content(corrupt, "application/octet-stream");
    });
    server.Get(prefix + "missing\\.bin", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("Entry not found", "text/plain");
    });
    server.Get(prefix + "moved\\.bin", [this](const httplib::Request&, httplib::Response& response) {
      // As the hub answers: a redirection to the file's storage, with a short text of its own.
      response.set_redirect(https.base() + prefix + "good.bin");
      response.set_content("Found. Redirecting to " + https.base() + prefix + "good.bin", "text/plain");
    });
    server.Get(prefix + "insecure\\.bin", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(http.base() + prefix + "good.bin");
    });
    https.start();
    http.server().Get(prefix + "good\\.bin", [this](const httplib::Request&, httplib::Response& response) {
      ++plainRequests;
      response.set_content(contents, "application/octet-stream");
    });
    http.start();
  }

  // Size and digest come from the right contents, whatever the route of that name sends.
  LocalModel model(const std::string& name) const {
    return modelFor(contents, name + ".bin", scratch.path());
  }

  DownloadConfiguration configuration() const {
    DownloadConfiguration c;
    c.hubBase = https.base() + "/";
    c.certificateAuthorities = certificates.authority();
    return c;
  }

  // Downloads `name` over an old model file of the same name; returns the outcome.
  std::string download(const LocalModel& row, LocalAIJob& job,
                       std::optional<DownloadConfiguration> settings = {}) {
    std::filesystem::create_directories(LocalModels::directory());
    writeFile(row.file(), "old model");
    LocalModelDownload download(row, job, settings ? settings : configuration(),
                                [this](const std::string& text) {
                                  // The cancel test reads progress from a second thread while the
                                  // download appends to it.
                                  std::lock_guard guard(lock);
                                  progress.push_back(text);
                                });
    return outcomeOf([&] { download.download(); });
  }

  // Nothing but the model file is left in the models folder.
  void expectNoStaging() const {
    for (const auto& entry : entries(LocalModels::directory()))
      EXPECT_FALSE(entry.filename().string().starts_with(".download-")) << entry;
  }

  std::string contents;
  TemporaryFolder scratch;
  ModelsFolder models;
  TestCertificates certificates;
  LoopbackServer https;
  LoopbackServer http;
  std::atomic<int> requests = 0;
  std::atomic<int> plainRequests = 0;
  std::atomic<size_t> sentOfMore = 0;
  std::mutex lock;
  std::vector<std::string> progress;
};

TEST_F(LocalModelDownloadTest, InstallsAVerifiedModelWithRisingWholePercentages) {
  // The redirection of "moved" has a text body of its own; comparing the installed file with
  // contents shows that this text did not get into it.
  for (const char* name : {"good", "moved"}) {
    progress.clear();
    const LocalModel row = model(name);
    LocalAIJob job;
    EXPECT_EQ(download(row, job), "installed") << name;
    EXPECT_EQ(readFile(row.file()), contents) << name;
    EXPECT_EQ(row.statusLabel(), "已校验 · 可离线使用") << name;
    expectNoStaging();

    ASSERT_GE(progress.size(), 3u) << name;
    EXPECT_EQ(progress.back(), "正在校验模型…");
    const std::regex line("下载 Test " + std::string(name) + "\\.bin · (\\d+)% · (.+) / 3.1 MB");
    int last = -1;
    // Stops before the last entry, which is the verification text. Since last starts at -1, a
    // first report of 0% is accepted.
    for (size_t i = 0; i + 1 < progress.size(); ++i) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(progress[i], match, line)) << progress[i];
      const int percent = std::stoi(match[1]);
      EXPECT_GT(percent, last) << progress[i];  // never the same percentage twice
      EXPECT_LE(percent, 99) << progress[i];
      last = percent;
    }
    EXPECT_EQ(last, 99);
  }
}

TEST_F(LocalModelDownloadTest, EveryFailureKeepsTheOldModelAndLeavesNoStagingFile) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"missing", "模型下载失败，请检查网络后重试。"},  // 404 with a body
      {"corrupt", "模型校验未通过，请重新下载。"},
      {"more", "模型下载不完整，请重新下载。"},  // stopped as soon as it passed the size
      {"cut", "transfer 18"},                    // the connection ended early: curl's partial file
      {"insecure", "transfer 1"},                // a redirection to plain HTTP is refused
  };
  for (const auto& [name, outcome] : cases) {
    progress.clear();
    const LocalModel row = model(name);
    LocalAIJob job;
    EXPECT_EQ(download(row, job), outcome) << name;
    EXPECT_EQ(readFile(row.file()), "old model") << name;
    expectNoStaging();
    for (const std::string& text : progress) EXPECT_EQ(text.find("100%"), std::string::npos) << text;
  }
  EXPECT_EQ(plainRequests, 0);
  https.server().stop();  // waits for the handlers, so the count is final
  // The handler could send 32 MiB of filler. Less than 16 MiB shows that the client hung up early,
  // with room for what was buffered on the way.
  EXPECT_LT(sentOfMore.load(), contents.size() + (16u << 20));
}

TEST_F(LocalModelDownloadTest, ACutConnectionReadsAsAnInterruptedConnection) {
  LocalAIJob job;
  std::filesystem::create_directories(LocalModels::directory());
  // Does not use the helper, because outcomeOf would reduce the error to text and lose its code.
  LocalModelDownload download(model("cut"), job, configuration(), {});
  try {
    download.download();
    FAIL() << "a half file was installed";
  } catch (const std::system_error& error) {
    // A comparison with std::errc goes through the error category's mapping, so callers can
    // recognise a lost connection without knowing curl's numbers.
    EXPECT_EQ(error.code(), std::errc::connection_aborted);
  }
}

TEST_F(LocalModelDownloadTest, ACancelWhileBytesArriveStopsTheDownload) {
  const LocalModel row = model("slow");
  LocalAIJob job;
  std::thread canceller([&] {
    // Waits about 5 seconds at most for the first progress text, then cancels in either case, so
    // the download cannot outlast a missing report. The inner block releases the lock before each
    // sleep and before the cancel.
    for (int i = 0; i < 5000; ++i) {
      {
        std::lock_guard guard(lock);
        if (!progress.empty()) break;
      }
      std::this_thread::sleep_for(1ms);
    }
    job.cancel();
  });
  EXPECT_EQ(download(row, job), "cancelled");
  canceller.join();
  EXPECT_EQ(readFile(row.file()), "old model");
  expectNoStaging();
  EXPECT_TRUE(job.isCancelled());
}

TEST_F(LocalModelDownloadTest, NothingIsFetchedWithoutRoomOrAfterACancel) {
  const LocalModel row = model("good");
  DownloadConfiguration cramped = configuration();
  std::filesystem::path asked;
  cramped.availableSpace = [&](const std::filesystem::path& folder) -> std::optional<int64_t> {
    asked = folder;
    // One byte too few: the need is 2 × 3,145,745 + 67,108,864 = 73,400,354 bytes, and 73,400,353
    // are offered.
    return 2 * row.bytes + 67'108'863;
  };
  LocalAIJob job;
  EXPECT_EQ(download(row, job, cramped), "磁盘空间不足。下载并校验此模型需要至少 " +
                                             number::byteCount(2 * row.bytes + 67'108'864) + " 可用空间。");
  EXPECT_EQ(asked, LocalModels::directory());

  // Unknown free space is refused as well, with a message of its own.
  cramped.availableSpace = [](const std::filesystem::path&) { return std::optional<int64_t>(); };
  EXPECT_EQ(download(row, job, cramped), "无法读取可用磁盘空间，请检查模型文件夹。");

  LocalAIJob cancelled;
  cancelled.cancel();
  EXPECT_EQ(download(row, cancelled), "cancelled");

  // Covers all three calls above: "good" is the route that counts its requests, and none arrived.
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(readFile(row.file()), "old model");
  expectNoStaging();
}

TEST_F(LocalModelDownloadTest, TheServerMustBeTrusted) {
  DownloadConfiguration untrusted = configuration();
  // Without the test authority curl cannot verify the loopback certificate and ends with code 60.
  untrusted.certificateAuthorities.clear();
  const LocalModel row = model("good");
  LocalAIJob job;
  EXPECT_EQ(download(row, job, untrusted), "transfer 60");
  EXPECT_EQ(readFile(row.file()), "old model");
  expectNoStaging();
}

// A download that was killed leaves its partial file; the next download removes it, but never a
// partial file that another download still writes, nor a name this program does not make.
TEST_F(LocalModelDownloadTest, ADownloadRemovesThePartialFilesOfKilledOnes) {
  const std::filesystem::path folder = LocalModels::directory();
  std::filesystem::create_directories(folder);
  const std::string stale = ".download-" + Uuid::random().string();
  const std::string running = ".download-" + Uuid::random().string();
  std::string lowerCase = Uuid::random().string();
  for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string> others = {".download-" + lowerCase, ".download-partial",
                                           "download-" + Uuid::random().string()};
  writeFile(folder / stale, std::string(1 << 20, 'x'));
  // The lock is what tells a running download from a killed one, so held has to live until the
  // checks below are done.
  const LockedFile held = createLockedFile(folder / running, 0644);
  for (const std::string& name : others) writeFile(folder / name, "keep");

  const LocalModel row = model("good");
  LocalAIJob job;
  EXPECT_EQ(download(row, job), "installed");
  EXPECT_FALSE(std::filesystem::exists(folder / stale));
  EXPECT_TRUE(std::filesystem::exists(folder / running));
  // expectNoStaging cannot serve here, since three of the names that must stay begin with
  // ".download-".
  for (const std::string& name : others) EXPECT_EQ(readFile(folder / name), "keep") << name;
}

TEST_F(LocalModelDownloadTest, CreatesTheModelsFolder) {
  const auto nested = scratch / "deep" / "models";
  // Replaces the fixture's folder for this test. The download helper is avoided because it would
  // create the folder itself.
  ModelsFolder elsewhere(nested);
  const LocalModel row = model("good");
  LocalAIJob job;
  LocalModelDownload download(row, job, configuration(), {});
  download.download();
  EXPECT_EQ(readFile(nested / "good.bin"), contents);
}

}  // namespace
}  // namespace cueloom
