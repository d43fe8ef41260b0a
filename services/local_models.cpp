#include "services/local_models.h"
#include "core/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/conversion_error.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "services/cancellation_error.h"
#include "services/crypto_library.h"
#include "services/local_ai_job.h"

namespace cueloom {

namespace {

// 128 KiB per read while hashing: the chunk stays in the processor's cache between the kernel's copy
// and the digest, where 4 MiB reads went out to memory and back; a chunk takes well under a
// millisecond, so the job, checked before each one, ends a verification at once.
constexpr size_t chunkSize = 131'072;
constexpr int64_t verificationReserve = 67'108'864;

const char* const incompleteMessage = "模型下载不完整，请重新下载。";
const char* const mismatchMessage = "模型校验未通过，请重新下载。";
const char* const saveFailedMessage = "无法保存模型，原模型已保留。请检查文件夹权限。";

std::filesystem::filesystem_error fileError(const char* what, const std::filesystem::path& file, int error) {
  return {what, file, std::error_code(error, std::generic_category())};
}

// Which file was hashed for which model: the digest, the size and the content modification time.
std::string signature(const LocalModel& model, const struct stat& info) {
  const double modified =
      static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  return model.sha256 + ":" + number::integer(info.st_size) + ":" + number::real(modified);
}

std::optional<std::string> currentSignature(const std::filesystem::path& file, const LocalModel& model) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return signature(model, info);
}

// The files verified in this run of the program, by path. Lives only in memory.
class VerificationCache {
 public:
  static VerificationCache& shared() {
    static VerificationCache cache;
    return cache;
  }
  void store(const std::filesystem::path& file, std::string value) {
    std::lock_guard guard(lock_);
    entries_[file.string()] = std::move(value);
  }
  bool matches(const std::filesystem::path& file, const std::string& value) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(file.string());
    return found != entries_.end() && found->second == value;
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::string> entries_;
};

void checkJob(const LocalAIJob* job) {
  if (job != nullptr) job->check();
}

// The SHA-256 of everything readable from `fd`, as 64 lowercase hexadecimal digits, and how many
// bytes that was.
std::pair<std::string, int64_t> hash(int fd, const std::filesystem::path& file, const LocalAIJob* job) {
  const Crypto::Library& crypto = Crypto::library();
  const auto freeContext = [&crypto](EVP_MD_CTX* context) { crypto.contextFree(context); };
  std::unique_ptr<EVP_MD_CTX, decltype(freeContext)> context(crypto.contextNew(), freeContext);
  if (!context || crypto.digestInit(context.get(), crypto.sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunkSize]);
  int64_t total = 0;
  for (;;) {
    // Fill the whole chunk unless the file ends, so every chunk but the last is full.
    size_t filled = 0;
    while (filled < chunkSize) {
      const ssize_t got = ::read(fd, buffer.get() + filled, chunkSize - filled);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw fileError("read", file, errno);
      }
      if (got == 0) break;
      filled += static_cast<size_t>(got);
    }
    if (filled == 0) break;
    checkJob(job);
    crypto.digestUpdate(context.get(), buffer.get(), filled);
    total += static_cast<int64_t>(filled);
    if (filled < chunkSize) break;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  crypto.digestFinal(context.get(), digest, &length);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 0xF];
  }
  return {text, total};
}

// Checks the size and digest of the open file against the model; returns the attributes of the
// file that was hashed.
struct stat checkContents(int fd, const std::filesystem::path& file, const LocalModel& model,
                          const LocalAIJob* job) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw fileError("stat", file, errno);
  if (info.st_size != model.bytes) throw ConversionError(incompleteMessage);
  const auto [digest, hashed] = hash(fd, file, job);
  // A file that shrank or grew while it was read is no complete copy of the model.
  if (hashed != model.bytes) throw ConversionError(incompleteMessage);
  if (digest != model.sha256) throw ConversionError(mismatchMessage);
  checkJob(job);
  struct stat after {};
  if (::fstat(fd, &after) != 0) throw fileError("stat", file, errno);
  return after;
}

LocalModel speechRow(const char* id, const char* title, const config::ModelFile& file, const char* summary) {
  return LocalModel{id,
                    title,
                    std::string(file.filename),
                    std::string(config::speechRevision),
                    std::string(config::speechRepository),
                    std::string(file.sha256),
                    file.bytes,
                    summary};
}

}  // namespace

std::string LocalModel::url(std::string_view hubBase) const {
  return std::string(hubBase) + repository + "/resolve/" + revision + "/" + filename;
}

std::filesystem::path LocalModel::file() const {
  return LocalModels::directory() / filename;
}

bool LocalModel::ready() const {
  std::error_code error;
  const auto size = std::filesystem::file_size(file(), error);
  return !error && size == static_cast<uintmax_t>(bytes);
}

std::string LocalModel::statusLabel() const {
  const std::filesystem::path path = file();
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return "尚未下载 · " + number::byteCount(bytes);
  if (!ready()) return "文件不完整 · 请重新下载";
  return LocalModels::isVerified(path, *this) ? "已校验 · 可离线使用" : "已下载 · 使用前校验";
}

namespace LocalModels {

std::filesystem::path directory() {
  if (const char* folder = std::getenv("KESTRAN_SUBTITLE_MODELS")) return folder;
  return paths::applicationSupport() / "KESTRAN Subtitle" / "Models";
}

const std::vector<LocalModel>& speechModels() {
  static const std::vector<LocalModel> rows = {
      speechRow("base", "Whisper Base · 轻量", config::baseModel,
                "多语言 · 低内存，复杂人声建议使用较大模型"),
      speechRow("small", "Whisper Small · 均衡", config::smallModel, "多语言 · 适合轻量剪辑任务"),
      speechRow("medium", "Whisper Medium · 完整解码", config::mediumModel,
                "多语言 · 比 Turbo 更慢，结果需按素材对比"),
      speechRow("speech", "Whisper Turbo · 推荐", config::speechModel, "多语言 · 兼顾速度与识别效果"),
      speechRow("large-v3", "Whisper Large v3 · 高资源", config::largeModel,
                "多语言 · 完整大模型，耗时和内存较高"),
  };
  return rows;
}

const LocalModel& speech() {
  return speechModels()[3];
}

const LocalModel& translation() {
  static const LocalModel row{"translation",
                              "Qwen3 4B · Q4",
                              std::string(config::translationModel.filename),
                              std::string(config::translationRevision),
                              std::string(config::translationRepository),
                              std::string(config::translationModel.sha256),
                              config::translationModel.bytes,
                              ""};
  return row;
}

const LocalModel& speechModel(std::string_view id) {
  for (const LocalModel& model : speechModels())
    if (model.id == id) return model;
  return speech();
}

bool isVerified(const std::filesystem::path& file, const LocalModel& model) {
  const auto current = currentSignature(file, model);
  return current && VerificationCache::shared().matches(file, *current);
}

void verify(const std::filesystem::path& file, const LocalModel& model, const LocalAIJob* job) {
  checkJob(job);
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) throw fileError("stat", file, errno);
  if (info.st_size != model.bytes) throw ConversionError(incompleteMessage);
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw fileError("open", file, errno);
  const struct stat hashed = checkContents(fd.get(), file, model, job);
  VerificationCache::shared().store(file, signature(model, hashed));
}

void installDownload(const std::filesystem::path& staging, const LocalModel& model, const LocalAIJob& job) {
  struct RemoveStaging {
    const std::filesystem::path& path;
    ~RemoveStaging() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);  // nothing is left after a successful rename
    }
  } removeStaging{staging};

  job.check();
  FileDescriptor fd(::open(staging.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) throw fileError("open", staging, errno);
  const struct stat hashed = checkContents(fd.get(), staging, model, &job);

  // The name must still lead to the file that was hashed.
  struct stat named {};
  if (::lstat(staging.c_str(), &named) != 0 || named.st_dev != hashed.st_dev || named.st_ino != hashed.st_ino)
    throw ConversionError(mismatchMessage);
  job.check();

  const std::filesystem::path target = directory() / model.filename;
  if (::rename(staging.c_str(), target.c_str()) != 0) throw ConversionError(saveFailedMessage);
  // Make the rename itself durable; a failure here changes nothing that was installed.
  if (const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  VerificationCache::shared().store(target, signature(model, hashed));
}

std::optional<int64_t> availableSpace(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(folder, error);
  if (error) return std::nullopt;
  while (!std::filesystem::exists(path, error) && path != path.root_path()) path = path.parent_path();
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // What an ordinary user may still write, not counting blocks reserved for the superuser.
  const unsigned __int128 free = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
  return free > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(free);
}

std::optional<int64_t> availableSpace() {
  return availableSpace(directory());
}

void checkDownloadSpace(const LocalModel& model, std::optional<int64_t> available) {
  if (!available) throw ConversionError("无法读取可用磁盘空间，请检查模型文件夹。");
  const int64_t required = 2 * model.bytes + verificationReserve;
  if (*available >= required) return;
  throw ConversionError("磁盘空间不足。下载并校验此模型需要至少 " + number::byteCount(required) +
                        " 可用空间。");
}

}  // namespace LocalModels

}  // namespace cueloom
