// The translation call: the local server's run (port, key, process, readiness) and the batches.
#include "services/local_translation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>

#include "core/conversion_error.h"
#include "core/json_reader.h"
#include "core/number_text.h"
#include "core/unicode.h"
#include "core/uuid.h"
#include "services/blocking_request.h"
#include "services/cancellation_error.h"
#include "services/helper_lookup.h"
#include "services/helper_process.h"
#include "services/local_ai_job.h"
#include "services/work_folder.h"

namespace cueloom::SubtitleAI {

namespace {

using namespace std::chrono_literals;

const char* const noCues = "请先载入字幕或生成字幕。";
const char* const noModel = "请先下载翻译模型。";
const char* const cueTooLong = "单条字幕超过 1500 字，请分句后翻译。";
const char* const noSocket = "无法启动本地翻译引擎。";
const char* const noPort = "无法分配本地翻译端口。";
const char* const startFailed = "本地翻译引擎启动失败，请检查模型后重试。";
const char* const loadTimedOut = "翻译模型载入超时，请关闭占用较大的应用后重试。";
const char* const notReady = "本地翻译引擎尚未就绪。";
const char* const unreadableAnswer = "翻译结果读取失败，原字幕已保留。";

constexpr auto healthTimeout = 1000ms;
constexpr auto healthPause = 250ms;
constexpr auto completionTimeout = 180'000ms;

// The "content" string of the server's completion answer, read in one pass without a tree; nothing when
// the answer is no object or its content (the last member of that name) is missing or no string.
std::optional<std::string> answerContent(std::string_view answer) {
  json::Reader r(answer);
  std::optional<std::string> content;
  if (r.peek() == json::Type::object) {
    r.object([&](std::string_view name) {
      if (name != "content") return r.skip();
      content.reset();
      if (r.peek() != json::Type::string) return r.skip();
      r.string(content.emplace());
    });
  } else {
    r.skip();
  }
  r.end();
  return content;
}

// A descriptor closed on every way out; errors of closing are ignored.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A new file of mode 0600, opened for writing; an existing file or link under the name is an error.
Descriptor createPrivateFile(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throwFileError("cannot create the file", path, errno);
  return Descriptor(fd);
}

// The key goes to the server in a file only its owner can read: on the command line every local user
// could read it.
void writeKeyFile(const std::filesystem::path& path, const std::string& key) {
  Descriptor file = createPrivateFile(path);
  const std::string line = key + "\n";
  for (size_t written = 0; written < line.size();) {
    const ssize_t n = ::write(file.get(), line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throwFileError("cannot write the key file", path, errno);
    written += static_cast<size_t>(n);
  }
}

// A port of 127.0.0.1 that is free now; the server takes it a moment later.
uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ConversionError(noSocket);
  Descriptor socket(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw ConversionError(noPort);
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_port == 0)
    throw ConversionError(noPort);
  return ntohs(address.sin_port);
}

// The server has ended before it answered: an engine that cannot run at all (126, 127: not a program,
// its libraries missing) is reported as such, anything else as a failed start.
[[noreturn]] void throwServerEnded(const HelperProcess& server) {
  if (const auto status = server.exitStatus(); status == 126 || status == 127)
    throw LocalModels::helperUnstartable(server.executable().filename().string());
  throw ConversionError(startFailed);
}

// Stops the job's server on every way out (before the log is closed and the work folder removed).
class ServerRun {
 public:
  explicit ServerRun(LocalAIJob& job) : job_(job) {}
  ~ServerRun() {
    try {
      job_.stop();
    } catch (...) {
    }
  }
  ServerRun(const ServerRun&) = delete;
  ServerRun& operator=(const ServerRun&) = delete;

 private:
  LocalAIJob& job_;
};

// One request to the local server: a GET without a body, a JSON POST with one; the key as a bearer
// token; no proxy (the address is loopback), no redirection followed, at most 8 MiB of answer.
std::string request(const std::string& url, const std::string* body, const std::string& key, LocalAIJob& job,
                    std::chrono::milliseconds timeout) {
  TransferRequest request;
  request.url = url;
  request.headers.push_back("Authorization: Bearer " + key);
  if (body != nullptr) {
    request.method = "POST";
    request.body = *body;
    request.headers.push_back("Content-Type: application/json");
  }
  TransferSettings settings;
  settings.idleTimeout = timeout;
  settings.totalTimeout = timeout;
  settings.redirects = Redirects::deliver;
  TransferResponse response = blockingRequest(job, std::move(request), settings);
  if (response.status != 200 || response.body.empty()) throw ConversionError(notReady);
  return std::move(response.body);
}

std::string batchProgress(bool proofread, size_t start, size_t size, size_t total) {
  return std::string("正在") + (proofread ? "校对" : "翻译") + " " + number::integer(int64_t(start + 1)) +
         "–" + number::integer(int64_t(start + size)) + " / " + number::integer(int64_t(total)) + " 条…";
}

}  // namespace

std::vector<Subtitle> translate(std::span<const Subtitle> cues, Direction direction, bool proofread,
                                std::optional<std::span<const Subtitle>> references, LocalAIJob& job,
                                const Progress& progress, const TranslationSettings& settings) {
  const auto report = [&](const std::string& text) {
    if (progress) progress(text);
  };
  if (cues.empty()) throw ConversionError(noCues);
  validateReferences(references, cues);

  const LocalModel& model = settings.model;
  if (!model.ready()) throw ConversionError(noModel);
  const std::filesystem::path modelFile = model.file();
  if (!LocalModels::isVerified(modelFile, model)) {
    report("正在校验翻译与校对模型…");
    LocalModels::verify(modelFile, model, &job);
  }

  std::vector<size_t> characters;
  characters.reserve(cues.size());
  for (const Subtitle& cue : cues) {
    // The batches need every count, so every text is counted.
    characters.push_back(unicode::characterCount(cue.text));
    if (characters.back() > maximumCueCharacters) throw ConversionError(cueTooLong);
  }

  const WorkFolder folder = workspace();
  const uint16_t port = freePort();
  const std::string key = Uuid::random().string();
  const std::filesystem::path keyFile = folder / "server.key";
  writeKeyFile(keyFile, key);

  const std::string portText = number::integer(port);
  auto server = std::make_shared<HelperProcess>(
      LocalModels::helper("llama-server"),
      std::vector<std::string>{"-m", modelFile.string(), "--host", "127.0.0.1", "--port", portText,
                               "--api-key-file", keyFile.string(), "-c", "8192", "-ngl", "99", "-t", "4",
                               "--parallel", "1", "--no-webui", "--log-disable"});
  const Descriptor log = createPrivateFile(folder / "server.log");
  server->setStandardOutput(log.get());
  server->setStandardError(log.get());
  const ServerRun run(job);
  job.launch(server);

  const std::string base = "http://127.0.0.1:" + portText + "/";
  const std::string health = base + "health";
  const std::string completion = base + "completion";

  report("正在载入本地翻译模型…");
  const auto deadline = std::chrono::steady_clock::now() + settings.loadingTimeout;
  bool ready = false;
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    job.check();
    if (!server->isRunning()) throwServerEnded(*server);
    try {
      request(health, nullptr, key, job, healthTimeout);
      ready = true;
    } catch (const CancellationError&) {
      throw;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(healthPause);
    }
  }
  if (!ready) throw ConversionError(loadTimedOut);

  const std::string systemInstruction = instruction(direction, proofread, references.has_value());
  std::vector<Subtitle> result;
  result.reserve(cues.size());
  for (size_t start = 0; start < cues.size();) {
    job.check();
    const size_t size = batchSize(characters, start);
    report(batchProgress(proofread, start, size, cues.size()));
    const std::span<const Subtitle> batch = cues.subspan(start, size);
    std::optional<std::span<const Subtitle>> batchReferences;
    if (references) batchReferences = references->subspan(start, size);
    const std::string body =
        completionBody(prompt(systemInstruction, rowsText(requestRows(batch, batchReferences))), size);

    // The port is ours only while our server holds it: once it has exited, another program could take
    // the port and would receive the key and the texts.
    if (!server->isRunning()) throw ConversionError(startFailed);
    const std::optional<std::string> content = answerContent(request(completion, &body, key, job, completionTimeout));
    if (!content) throw ConversionError(unreadableAnswer);
    std::vector<Subtitle> translated = parseTranslations(*content, batch);
    std::move(translated.begin(), translated.end(), std::back_inserter(result));
    start += size;
  }
  return result;
}

}  // namespace cueloom::SubtitleAI
