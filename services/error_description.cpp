#include "services/error_description.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>

#include "core/atomic_file.h"
#include "core/conversion_error.h"
#include "core/json_strict.h"
#include "core/utf8.h"
#include "core/xml.h"
#include "services/cancellation_error.h"
#include "services/transfer.h"

namespace cueloom {

namespace {

struct Description {
  std::errc condition;
  const char* withName;  // "%" stands for the file's name
  const char* plain;
  bool wholePath = false;  // the fault may lie in any folder of the path: "%" stands for the whole path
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
    Description{std::errc::too_many_symbolic_link_levels, "“%”的路径中符号链接过多，可能形成了循环。",
                "路径中符号链接过多，可能形成了循环。", true},
    Description{std::errc::filename_too_long, "“%”的名称或路径过长。", "文件名称或路径过长。"},
    Description{std::errc::io_error, "读写“%”时发生输入输出错误，磁盘可能有问题。",
                "发生输入输出错误，磁盘可能有问题。"},
    Description{std::errc::device_or_resource_busy, "“%”正被占用，请稍后再试。", "资源正被占用，请稍后再试。"},
    Description{std::errc::too_many_files_open, "打开的文件过多，未能打开“%”。", "打开的文件过多。"},
    Description{std::errc::too_many_files_open_in_system, "打开的文件过多，未能打开“%”。", "打开的文件过多。"},
    Description{std::errc::not_enough_memory, "内存不足。", "内存不足。"},
    Description{std::errc::directory_not_empty, "文件夹“%”不是空的。", "文件夹不是空的。"},
    Description{std::errc::cross_device_link, "“%”不能跨磁盘移动。", "文件不能跨磁盘移动。"},
    Description{std::errc::text_file_busy, "“%”正在运行，无法写入。", "程序正在运行，无法写入。"},
    Description{std::errc::executable_format_error, "“%”不是能在本机运行的程序。", "程序格式不正确，无法在本机运行。"},
    Description{std::errc::no_such_device_or_address, "“%”所在的设备不可用。", "设备不可用。"},
    Description{std::errc::no_such_device, "“%”所在的设备不可用。", "设备不可用。"},
    Description{std::errc::illegal_byte_sequence, "“%”含有无法识别的字符。", "含有无法识别的字符。"},
    Description{std::errc::value_too_large, "“%”过大。", "文件过大。"},
    Description{std::errc::resource_unavailable_try_again, "“%”暂时无法访问，请稍后再试。",
                "资源暂时不可用，请稍后再试。"},
    Description{std::errc::interrupted, "访问“%”时操作被中断，请重试。", "操作被中断，请重试。"},
    Description{std::errc::broken_pipe, "连接已中断，对方程序可能已退出。", "连接已中断，对方程序可能已退出。"},
    Description{std::errc::address_in_use, "网络端口已被占用。", "网络端口已被占用。"},
    Description{std::errc::address_not_available, "网络地址不可用。", "网络地址不可用。"},
};

bool isSystemCategory(const std::error_category& category) {
  return category == std::generic_category() || category == std::system_category();
}

// How a message names a file: by its name, or by the whole path where it has none ("/", "folder/"). A file
// name need not be UTF-8; the text that names it must be.
std::string shownName(const std::filesystem::path& file) {
  return utf8::repaired(file.filename().empty() ? file.string() : file.filename().string());
}

std::optional<std::string> describe(const std::error_code& code, const std::filesystem::path& file) {
  // An exceeded disk quota reads like a full disk; there is no std::errc for it.
  std::error_code effective = code;
  if (isSystemCategory(code.category()) && code.value() == EDQUOT)
    effective = std::make_error_code(std::errc::no_space_on_device);
  for (const Description& d : descriptions) {
    if (effective != d.condition) continue;
    const std::string name = d.wholePath ? utf8::repaired(file.string()) : shownName(file);
    if (name.empty()) return std::string(d.plain);
    std::string text = d.withName;
    if (const size_t at = text.find('%'); at != std::string::npos) text.replace(at, 1, name);
    return text;
  }
  return std::nullopt;
}

// A system error without a description of its own: what failed, and the system's words (in the
// user's language where the C library has it) on a second line.
std::string undescribed(const std::error_code& code, const std::filesystem::path& file) {
  const std::string name = shownName(file);
  return (name.empty() ? std::string("系统操作失败。") : "未能访问“" + name + "”。") + "\n" + code.message();
}

}  // namespace

std::string errorDescription(const std::exception& error) {
  // The program's own errors speak the user's language already.
  if (const auto* own = dynamic_cast<const ConversionError*>(&error)) return own->message();
  if (dynamic_cast<const CancellationError*>(&error) != nullptr || dynamic_cast<const xml::ParseError*>(&error) != nullptr ||
      dynamic_cast<const TransferTooLarge*>(&error) != nullptr)
    return error.what();
  if (const auto* folder = dynamic_cast<const MissingFolderError*>(&error))
    return "文件夹“" + shownName(folder->path1()) + "”不存在。";
  if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    if (auto text = describe(file->code(), file->path1())) return *text;
    if (isSystemCategory(file->code().category())) return undescribed(file->code(), file->path1());
  } else if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    if (auto text = describe(system->code(), {})) return *text;
    if (isSystemCategory(system->code().category())) return undescribed(system->code(), {});
    // A transfer's messages are Chinese (and its call's own label is not for the user).
    if (system->code().category() == transferCategory()) return system->code().message();
  } else if (dynamic_cast<const json::Json::exception*>(&error) != nullptr) {
    return "未能读取数据，因为它的格式不正确。";
  } else if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "内存不足。";
  }
  // Anything else is a fault no description foresaw: said so, with the library's own words below.
  return std::string("发生了意外错误。\n") + error.what();
}

std::string errorDescription(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined, so it is answered here.
  if (!error) return "发生了未知错误。";
  try {
    // Rethrowing is how the held exception's type becomes visible to the handlers.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorDescription(e);
  } catch (...) {
    return "发生了未知错误。";
  }
}

}  // namespace cueloom
