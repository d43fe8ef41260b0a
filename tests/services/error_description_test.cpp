#include "services/error_description.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/atomic_file.h"
#include "core/conversion_error.h"
#include "core/json_strict.h"
#include "services/cancellation_error.h"

namespace cueloom {
namespace {

std::filesystem::filesystem_error fileError(std::errc code, const std::filesystem::path& path = {}) {
  return std::filesystem::filesystem_error("operation", path, std::make_error_code(code));
}

std::system_error systemError(int value) {
  return std::system_error(value, std::system_category(), "call");
}

// A library category whose own codes map to the generic conditions, as a network transfer's may.
class TransferCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "transfer"; }
  std::string message(int) const override { return "transfer failed"; }
  std::error_condition default_error_condition(int code) const noexcept override {
    if (code == 28) return std::errc::timed_out;
    if (code == 7) return std::errc::connection_refused;
    return {code, *this};
  }
};
const TransferCategory transferCategory;

std::string describeThrown(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    return errorDescription(std::current_exception());
  }
  return "nothing thrown";
}

TEST(ErrorDescriptionTest, DescribesCommonFailuresInChinese) {
  const struct {
    const char* name;
    std::function<void()> fail;
    std::string expected;
  } cases[] = {
      {"own message", [] { throw ConversionError("请先下载所选语音模型。"); }, "请先下载所选语音模型。"},
      {"missing file", [] { throw fileError(std::errc::no_such_file_or_directory, "/x/片段.srt"); },
       "文件“片段.srt”不存在。"},
      {"missing folder", [] { throw MissingFolderError("/x/第一集"); }, "文件夹“第一集”不存在。"},
      {"missing, no path", [] { throw fileError(std::errc::no_such_file_or_directory); },
       "文件或文件夹不存在。"},
      {"no permission", [] { throw fileError(std::errc::permission_denied, "/x/a.json"); },
       "没有权限访问“a.json”。"},
      {"not a regular file", [] { throw fileError(std::errc::not_supported, "/x/管道.srt"); },
       "“管道.srt”不是普通文件，无法读取。"},
      {"not permitted", [] { throw systemError(EPERM); }, "没有权限执行此操作。"},
      {"disk full", [] { throw fileError(std::errc::no_space_on_device, "/x/draft.json"); },
       "磁盘空间不足，未能写入“draft.json”。"},
      {"quota", [] { throw systemError(EDQUOT); }, "磁盘空间不足。"},
      {"exists", [] { throw fileError(std::errc::file_exists, "/tmp/KESTRAN-Subtitle-1"); },
       "“KESTRAN-Subtitle-1”已存在。"},
      {"read-only", [] { throw systemError(EROFS); }, "磁盘为只读，无法写入。"},
      {"time-out", [] { throw systemError(ETIMEDOUT); }, "请求超时。"},
      {"refused", [] { throw systemError(ECONNREFUSED); }, "未能连接到服务器。"},
      {"unreachable", [] { throw systemError(ENETUNREACH); }, "网络不可用，未能连接到服务器。"},
      {"reset", [] { throw systemError(ECONNRESET); }, "与服务器的连接已中断。"},
      {"library time-out", [] { throw std::system_error(28, transferCategory); }, "请求超时。"},
      {"library refused", [] { throw std::system_error(7, transferCategory); }, "未能连接到服务器。"},
      {"library other", [] { throw std::system_error(35, transferCategory, "TLS"); }, "TLS: transfer failed"},
      {"bad JSON", [] { json::Json parsed = json::Json::parse("{\"a\":"); },
       "未能读取数据，因为它的格式不正确。"},
      {"wrong JSON type", [] { (void)json::Json(1.5).get<std::string>(); },
       "未能读取数据，因为它的格式不正确。"},
      {"other system error", [] { throw systemError(EBADF); }, "call: Bad file descriptor"},
      {"other library error", [] { throw std::runtime_error("library text"); }, "library text"},
      {"cancellation", [] { throw CancellationError(); }, "操作已取消。"},
      {"not an exception", [] { throw 42; }, "发生了未知错误。"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeThrown(c.fail), c.expected) << c.name;
}

TEST(ErrorDescriptionTest, AnEmptyExceptionPointerIsStillDescribed) {
  EXPECT_EQ(errorDescription(std::exception_ptr()), "发生了未知错误。");
}

}  // namespace
}  // namespace cueloom
