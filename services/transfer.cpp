/*
 * Runs one HTTP request through curl and hands the answer to handlers piece by piece, or gathered
 * into one response. perform sets up an easy handle, attaches it to the multi handle made in the
 * constructor and drives it in a loop. From inside that loop curl calls receive, receiveHeader and
 * send, which note the time of the last activity; receive and send also store an exception for
 * perform to rethrow. cancel sets a flag and wakes the loop. Failures reported by curl leave as
 * std::system_error in a category with its own texts.
 */
#include "services/transfer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/text.h"
#include "services/cancellation_error.h"
#include "services/curl_library.h"

namespace cueloom {

namespace {

// Gives curl's result codes a text for the user and, for the network failures callers may want to
// tell apart, a portable std::errc condition.
class TransferCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "transfer"; }

  std::string message(int code) const override {
    switch (code) {
      // One text covers two causes: the protocol lists set in perform make curl answer with this
      // code both for a forbidden first address and for a redirect to anything but https.
      case CURLE_UNSUPPORTED_PROTOCOL:
        return "不支持此网址的协议，或服务器要求转向不安全的地址。";
      case CURLE_URL_MALFORMAT:
        return "网址格式不正确。";
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_RESOLVE_HOST:
        return "未能找到服务器，请检查网址和网络。";
      case CURLE_COULDNT_CONNECT:
        return "未能连接到服务器。";
      case CURLE_OPERATION_TIMEDOUT:
        return "请求超时。";
      case CURLE_PARTIAL_FILE:
      case CURLE_GOT_NOTHING:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
        return "与服务器的连接已中断。";
      case CURLE_TOO_MANY_REDIRECTS:
        return "服务器转向次数过多。";
      case CURLE_SSL_CONNECT_ERROR:
        return "未能与服务器建立安全连接。";
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      case CURLE_SSL_INVALIDCERTSTATUS:
      case CURLE_SSL_CRL_BADFILE:
        return "服务器的证书未通过验证，连接已中止。";
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_ENGINE_NOTFOUND:
      case CURLE_SSL_ENGINE_SETFAILED:
      case CURLE_SSL_ENGINE_INITFAILED:
      case CURLE_SSL_SHUTDOWN_FAILED:
      case CURLE_SSL_CLIENTCERT:
      case CURLE_USE_SSL_FAILED:
        return "未能与服务器建立安全连接。";
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_HTTP2:
      case CURLE_HTTP2_STREAM:
      case CURLE_HTTP3:
      case CURLE_QUIC_CONNECT_ERROR:
        return "服务器的回应不符合 HTTP 协议。";
      case CURLE_BAD_CONTENT_ENCODING:
        return "服务器回应的压缩数据无法解开。";
      case CURLE_FILESIZE_EXCEEDED:
        return "服务器的回应过大。";
      case CURLE_PROXY:
        return "未能通过代理服务器连接，请检查代理设置。";
      case CURLE_LOGIN_DENIED:
      case CURLE_AUTH_ERROR:
        return "服务器拒绝了身份验证。";
      case CURLE_OUT_OF_MEMORY:
        return "内存不足。";
      case CURLE_READ_ERROR:
      case CURLE_SEND_FAIL_REWIND:
        return "未能读取要上传的数据。";
      case CURLE_WRITE_ERROR:
        return "未能接收服务器回应的数据。";
      default:
        // curl's own words follow on a second line (a code of curl's comes from a loaded curl).
        try {
          return std::string("网络请求失败。\n") + Curl::library().easyStrerror(static_cast<CURLcode>(code));
        } catch (...) {
          return "网络请求失败。";
        }
    }
  }

  // Lets a caller compare an error with std::errc::timed_out and the like without knowing curl's
  // codes. Codes not listed keep their own number in this category and so equal no std::errc
  // value.
  std::error_condition default_error_condition(int code) const noexcept override {
    switch (code) {
      case CURLE_OPERATION_TIMEDOUT:
        return std::errc::timed_out;
      case CURLE_COULDNT_CONNECT:
        return std::errc::connection_refused;
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_RESOLVE_HOST:
        return std::errc::host_unreachable;
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
        return std::errc::connection_reset;
      case CURLE_PARTIAL_FILE:
      case CURLE_GOT_NOTHING:
        return std::errc::connection_aborted;
      default:
        return {code, *this};
    }
  }
};

// curl reads the value as a variadic argument, so its type must be the one the option expects: 1L
// rather than 1 for a long, curl_off_t for a _LARGE option. A refused option throws instead of
// leaving the request half configured.
template <typename Value>
void setOption(CURL* easy, CURLoption option, Value value) {
  if (const CURLcode result = Curl::library().easySetopt(easy, option, value); result != CURLE_OK)
    throw std::system_error(makeTransferError(result));
}

struct EasyDeleter {
  void operator()(CURL* easy) const { Curl::library().easyCleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { Curl::library().slistFreeAll(list); }
};

// The comparison is exact. Any other method goes out with a body, even an empty one.
bool isGet(const TransferRequest& request) {
  return request.method == "GET";
}

}  // namespace

// Error categories are compared by address, so every error must refer to this one static object.
const std::error_category& transferCategory() {
  static const TransferCategory category;
  return category;
}

std::error_code makeTransferError(int curlCode) {
  return {curlCode, transferCategory()};
}

// Tells whether the host is this machine, by its text alone and without a name lookup. perform
// uses the answer to bypass the proxy. Whatever cannot be parsed counts as not loopback.
bool isLoopbackAddress(std::string_view url) {
  // Without curl no request is made at all: no address is taken for a loopback one.
  const Curl::Library* curl = nullptr;
  try {
    curl = &Curl::library();
  } catch (...) {
    return false;
  }
  CURLU* parsed = curl->url();
  if (parsed == nullptr) return false;
  // Frees the parsed URL on every return below.
  std::unique_ptr<CURLU, decltype(curl->urlCleanup)> owner(parsed, curl->urlCleanup);
  const std::string text(url);
  if (curl->urlSet(parsed, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* rawHost = nullptr;
  if (curl->urlGet(parsed, CURLUPART_HOST, &rawHost, 0) != CURLUE_OK || rawHost == nullptr) return false;
  std::string host(rawHost);
  curl->free(rawHost);
  // Host names ignore case but the comparisons below do not: "LocalHost" becomes "localhost".
  for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  // curl gives an IPv6 host with its brackets, which inet_pton does not take: "[::1]" is tested as
  // "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr address{};
    return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1 &&
           IN6_IS_ADDR_LOOPBACK(&address);
  }
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The multi handle exists from construction on, so cancel has something to wake even before
// perform runs.
Transfer::Transfer(TransferRequest request, TransferSettings settings)
    : request_(std::move(request)), settings_(std::move(settings)) {
  multi_ = Curl::library().multiInit();
  if (multi_ == nullptr) throw std::system_error(makeTransferError(CURLE_OUT_OF_MEMORY));
}

Transfer::~Transfer() {
  Curl::library().multiCleanup(static_cast<CURLM*>(multi_));
  if (bodyFd_ >= 0) ::close(bodyFd_);
}

// The flag is set before the wake-up, so the loop finds it when multiPoll returns. The object must
// outlive this call, since the destructor frees the multi handle.
void Transfer::cancel() {
  cancelled_.store(true);
  Curl::library().multiWakeup(static_cast<CURLM*>(multi_));
}

size_t Transfer::receive(char* data, size_t size, size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  const size_t length = size * count;
  transfer.lastActivity_ = std::chrono::steady_clock::now();
  // An exception must not unwind through curl's C frames. It is stored here and perform rethrows
  // it once curl has returned.
  try {
    // The status is reported once, before the first piece of the body, so the data handler can
    // rely on it.
    if (!transfer.statusReported_) {
      transfer.statusReported_ = true;
      long status = 0;
      Curl::library().easyGetinfo(static_cast<CURL*>(transfer.easy_), CURLINFO_RESPONSE_CODE, &status);
      if (*transfer.onStatus_) (*transfer.onStatus_)(status);
    }
    if (*transfer.onData_) (*transfer.onData_)(std::string_view(data, length));
  } catch (...) {
    transfer.handlerError_ = std::current_exception();
    return length == 0 ? 1 : 0;  // any count other than `length` stops the transfer
  }
  return length;
}

size_t Transfer::receiveHeader(char*, size_t size, size_t count, void* self) {
  static_cast<Transfer*>(self)->lastActivity_ = std::chrono::steady_clock::now();
  return size * count;
}

// Fills curl's buffer from the open file, or from the body in memory when there is none. A 10-byte
// body with room for 4 goes out as 4, 4, 2 and then 0, which tells curl that the body has ended.
size_t Transfer::send(char* data, size_t size, size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  const size_t room = size * count;
  transfer.lastActivity_ = std::chrono::steady_clock::now();
  if (transfer.bodyFd_ < 0) {
    const std::string& body = transfer.request_.body;
    const size_t length = std::min(room, body.size() - transfer.bodyOffset_);
    std::memcpy(data, body.data() + transfer.bodyOffset_, length);
    transfer.bodyOffset_ += length;
    return length;
  }
  for (;;) {
    const ssize_t got = ::read(transfer.bodyFd_, data, room);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    transfer.handlerError_ = std::make_exception_ptr(std::filesystem::filesystem_error(
        "read", transfer.request_.bodyFile, std::error_code(errno, std::generic_category())));
    return CURL_READFUNC_ABORT;
  }
}

// Blocks until the transfer ends and calls both handlers on the calling thread. Only their
// addresses are kept, so they must stay alive for the whole call.
long Transfer::perform(const StatusHandler& onStatus, const DataHandler& onData) {
  if (cancelled_.load()) throw CancellationError();
  onStatus_ = &onStatus;
  onData_ = &onData;
  const Curl::Library& curl = Curl::library();

  std::unique_ptr<CURL, EasyDeleter> easy(curl.easyInit());
  if (!easy) throw std::system_error(makeTransferError(CURLE_OUT_OF_MEMORY));
  CURL* handle = easy.get();
  easy_ = handle;

  setOption(handle, CURLOPT_URL, request_.url.c_str());
  setOption(handle, CURLOPT_NOSIGNAL, 1L);
  // Never on: it would print every header, the Authorization header included.
  setOption(handle, CURLOPT_VERBOSE, 0L);
  setOption(handle, CURLOPT_PROTOCOLS_STR, settings_.httpsOnly ? "https" : "http,https");
  setOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Without following, a 3xx answer comes back to the caller like any other status.
  if (settings_.redirects == Redirects::httpsOnly) {
    setOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(handle, CURLOPT_MAXREDIRS, 10L);
  } else {
    setOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
  }
  setOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  setOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.certificateAuthorities.empty())
    setOption(handle, CURLOPT_CAINFO, settings_.certificateAuthorities.c_str());
  // An empty proxy switches off the proxy that curl would otherwise take from the environment.
  if (isLoopbackAddress(request_.url)) setOption(handle, CURLOPT_PROXY, "");
  setOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.idleTimeout.count()));
  setOption(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.totalTimeout.count()));

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& header : request_.headers) {
    curl_slist* appended = curl.slistAppend(headers.get(), header.c_str());
    if (appended == nullptr) throw std::system_error(makeTransferError(CURLE_OUT_OF_MEMORY));
    // Appending to a non-empty list returns the same head. Without the release, reset would free
    // the list it is about to hold.
    headers.release();
    headers.reset(appended);
  }
  if (!isGet(request_)) {
    // Without this curl waits for a "100 Continue" before sending a large body.
    curl_slist* appended = curl.slistAppend(headers.get(), "Expect:");
    if (appended == nullptr) throw std::system_error(makeTransferError(CURLE_OUT_OF_MEMORY));
    headers.release();
    headers.reset(appended);

    curl_off_t length = static_cast<curl_off_t>(request_.body.size());
    if (!request_.bodyFile.empty()) {
      bodyFd_ = ::open(request_.bodyFile.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info {};
      if (bodyFd_ < 0 || ::fstat(bodyFd_, &info) != 0)
        throw std::filesystem::filesystem_error("open", request_.bodyFile,
                                                std::error_code(errno, std::generic_category()));
      length = info.st_size;
    }
    setOption(handle, CURLOPT_POST, 1L);
    // Changes only the verb: a PUT is still sent through curl's POST path, with its body read from
    // send.
    if (request_.method != "POST") setOption(handle, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    setOption(handle, CURLOPT_POSTFIELDSIZE_LARGE, length);
    setOption(handle, CURLOPT_READFUNCTION, &Transfer::send);
    setOption(handle, CURLOPT_READDATA, this);
  }
  if (headers) setOption(handle, CURLOPT_HTTPHEADER, headers.get());
  setOption(handle, CURLOPT_WRITEFUNCTION, &Transfer::receive);
  setOption(handle, CURLOPT_WRITEDATA, this);
  setOption(handle, CURLOPT_HEADERFUNCTION, &Transfer::receiveHeader);
  setOption(handle, CURLOPT_HEADERDATA, this);

  auto* multi = static_cast<CURLM*>(multi_);
  if (curl.multiAddHandle(multi, handle) != CURLM_OK)
    throw std::system_error(makeTransferError(CURLE_FAILED_INIT));
  // Declared after the easy handle and the header list, so it is destroyed before them: the handle
  // leaves the multi handle before either is freed, on exceptions too.
  struct Detach {
    const Curl::Library& curl;
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl.multiRemoveHandle(multi, easy); }
  } detach{curl, multi, handle};

  const auto start = std::chrono::steady_clock::now();
  lastActivity_ = start;
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    if (cancelled_.load()) throw CancellationError();
    int running = 0;
    if (const CURLMcode code = curl.multiPerform(multi, &running); code != CURLM_OK)
      throw std::system_error(makeTransferError(CURLE_FAILED_INIT), curl.multiStrerror(code));
    int queued = 0;
    while (CURLMsg* message = curl.multiInfoRead(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
        // The result is copied at once because the message belongs to curl and does not outlive
        // later calls.
        result = message->data.result;
        done = true;
      }
    }
    if (done || handlerError_) break;
    const auto now = std::chrono::steady_clock::now();
    const auto idleLeft = settings_.idleTimeout - (now - lastActivity_);
    const auto totalLeft = settings_.totalTimeout - (now - start);
    if (idleLeft <= std::chrono::steady_clock::duration::zero() ||
        totalLeft <= std::chrono::steady_clock::duration::zero())
      throw std::system_error(makeTransferError(CURLE_OPERATION_TIMEDOUT));
    // Sleeps until the nearer deadline, at most one second. With 400 ms of idle time and 5 s in
    // total left, the wait is 400 ms. A remainder under 1 ms is cut to 0, which the next line
    // raises to 1 so that the loop does not spin.
    const auto wait = std::min({std::chrono::duration_cast<std::chrono::milliseconds>(idleLeft),
                                std::chrono::duration_cast<std::chrono::milliseconds>(totalLeft),
                                std::chrono::milliseconds(1000)});
    curl.multiPoll(multi, nullptr, 0, static_cast<int>(std::max<int64_t>(wait.count(), 1)), nullptr);
  }
  // The order matters: a cancellation wins over everything, and a stored exception comes before
  // curl's result, which would only say that a callback stopped the transfer.
  if (cancelled_.load()) throw CancellationError();
  if (handlerError_) std::rethrow_exception(handlerError_);
  if (result != CURLE_OK) throw std::system_error(makeTransferError(result));
  // An HTTP error such as 404 is a completed transfer and is returned, not thrown.
  long status = 0;
  curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

TransferResponse Transfer::collect(int64_t maximumBytes) {
  TransferResponse response;
  long status = 0;
  response.status = perform([&](long answered) { status = answered; },
                            [&](std::string_view bytes) {
                              // Checked before appending, so the body never grows past the limit.
                              // With a limit of 10 and 6 bytes held, a piece of 4 fits and one of
                              // 5 throws; receive stores that exception and perform rethrows it.
                              if (static_cast<int64_t>(response.body.size() + bytes.size()) > maximumBytes)
                                throw TransferTooLarge(maximumBytes, status);
                              response.body.append(bytes);
                            });
  return response;
}

}  // namespace cueloom
