#include "services/error_description.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/conversion_error.h"
#include "core/json_strict.h"
#include "core/utf8.h"

namespace cueloom {

namespace {

struct Description {
  std::errc condition;
  const char* withName;  // "%" stands for the file's name
  const char* plain;
};

// The common platform failures, each with the text for an error that names its file and one that
// does not.
constexpr std::array descriptions = {
    Description{std::errc::no_such_file_or_directory, "文件“%”不存在。", "文件或文件夹不存在。"},
    Description{std::errc::permission_denied, "没有权限访问“%”。", "没有权限执行此操作。"},
    Description{std::errc::operation_not_permitted, "没有权限访问“%”。", "没有权限执行此操作。"},
    Description{std::errc::no_space_on_device, "磁盘空间不足，未能写入“%”。", "磁盘空间不足。"},
    Description{std::errc::file_exists, "“%”已存在。", "文件已存在。"},
    Description{std::errc::read_only_file_system, "“%”所在的磁盘为只读。", "磁盘为只读，无法写入。"},
    Description{std::errc::is_a_directory, "“%”是文件夹，不是文件。", "需要文件，但给出的是文件夹。"},
    // The file readers refuse named pipes, devices and sockets with this condition.
    Description{std::errc::not_supported, "“%”不是普通文件，无法读取。", "不支持此操作。"},
    Description{std::errc::not_a_directory, "“%”的路径中有一项不是文件夹。", "路径中有一项不是文件夹。"},
    Description{std::errc::file_too_large, "“%”过大。", "文件过大。"},
    Description{std::errc::timed_out, "访问“%”超时。", "请求超时。"},
    Description{std::errc::connection_refused, "未能连接到服务器。", "未能连接到服务器。"},
    Description{std::errc::host_unreachable, "未能连接到服务器。", "未能连接到服务器。"},
    Description{std::errc::network_unreachable, "网络不可用，未能连接到服务器。",
                "网络不可用，未能连接到服务器。"},
    Description{std::errc::network_down, "网络不可用，未能连接到服务器。", "网络不可用，未能连接到服务器。"},
    Description{std::errc::connection_reset, "与服务器的连接已中断。", "与服务器的连接已中断。"},
    Description{std::errc::connection_aborted, "与服务器的连接已中断。", "与服务器的连接已中断。"},
};

std::optional<std::string> describe(const std::error_code& code, const std::filesystem::path& file) {
  // An exceeded disk quota reads like a full disk; there is no std::errc for it.
  std::error_code effective = code;
  if ((code.category() == std::generic_category() || code.category() == std::system_category()) &&
      code.value() == EDQUOT)
    effective = std::make_error_code(std::errc::no_space_on_device);
  for (const Description& d : descriptions) {
    if (effective != d.condition) continue;
    // A file name need not be UTF-8; the text that names it must be.
    const std::string name = utf8::repaired(file.filename().empty() ? file.string() : file.filename().string());
    if (name.empty()) return std::string(d.plain);
    std::string text = d.withName;
    if (const size_t at = text.find('%'); at != std::string::npos) text.replace(at, 1, name);
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::string errorDescription(const std::exception& error) {
  if (const auto* own = dynamic_cast<const ConversionError*>(&error)) return own->message();
  if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    if (auto text = describe(file->code(), file->path1())) return *text;
    return file->what();
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    if (auto text = describe(system->code(), {})) return *text;
    return system->what();
  }
  if (dynamic_cast<const json::Json::exception*>(&error) != nullptr)
    return "未能读取数据，因为它的格式不正确。";
  return error.what();
}

std::string errorDescription(std::exception_ptr error) {
  if (!error) return "发生了未知错误。";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorDescription(e);
  } catch (...) {
    return "发生了未知错误。";
  }
}

}  // namespace cueloom
