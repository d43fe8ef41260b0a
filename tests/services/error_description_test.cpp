/*
 * Sends failures through errorDescription and compares the Chinese text that comes out. A case is
 * a lambda meant to throw; describeThrown runs it, catches whatever leaves it and hands over the
 * current exception, and expectChinese then checks the form of the first line. The first table
 * throws ready-made exceptions, so it also covers conditions that are hard to bring about, such as
 * a full disk. The second provokes parser, file system and audio failures, builds transfer errors
 * from curl codes, and compares the first line only, since a library's own words may follow it.
 */
#include "services/error_description.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <system_error>

#include "core/atomic_file.h"
#include "core/conversion_error.h"
#include "core/fcpxml_reader.h"
#include "core/json_strict.h"
#include "core/xml.h"
#include "services/cancellation_error.h"
#include "services/speech_recognition.h"
#include "services/transfer.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

// With the default empty path the exception carries no file name, which selects the wording
// without one: “文件或文件夹不存在。” instead of “文件“片段.srt”不存在。”.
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
  // This mapping is what lets an error of a foreign category compare equal to a std::errc value,
  // so the description can recognise a time-out without knowing the category.
  std::error_condition default_error_condition(int code) const noexcept override {
    if (code == 28) return std::errc::timed_out;
    if (code == 7) return std::errc::connection_refused;
    // Other codes stay conditions of this category and equal no std::errc value. Code 35 therefore
    // ends in the general text, followed by the exception's what(): "TLS: transfer failed".
    return {code, *this};
  }
};
// An error_code keeps a pointer to its category and compares categories by address, so there is
// one object and it lives as long as the program.
const TransferCategory transferCategory;

// The catch-all is needed because one case throws an int, which no handler for std::exception
// would take. The description is made inside the handler, where current_exception still refers to
// the thrown object.
std::string describeThrown(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    return errorDescription(std::current_exception());
  }
  return "nothing thrown";
}

// The first line of a description: Chinese, a finished sentence. (An outside detail may follow.)
void expectChinese(const std::string& text, const char* name) {
  // Without a line break, find returns npos and substr takes the whole text.
  const std::string first = text.substr(0, text.find('\n'));
  EXPECT_TRUE(first.ends_with("。")) << name << ": " << text;
  // A CJK ideograph: U+4E00 to U+9FFF lead with the bytes E4 to E9 in UTF-8.
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](char c) {
    // The cast matters where char is signed, since bytes from 0x80 up would compare as negative.
    // The closing “。” starts with E3 and continuation bytes end at BF, so punctuation alone does
    // not pass as Chinese.
    return static_cast<unsigned char>(c) >= 0xE4 && static_cast<unsigned char>(c) <= 0xE9;
  })) << name << ": " << text;
}

TEST(ErrorDescriptionTest, DescribesCommonFailuresInChinese) {
  // Messages show the last part of a path, not the folders above it: "/x/a.json" appears as
  // “a.json”. A name that is not valid UTF-8 is repaired first, so the byte FF in "a\xFF.srt" is
  // shown as U+FFFD.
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
      {"other library category", [] { throw std::system_error(35, transferCategory, "TLS"); },
       "发生了意外错误。\nTLS: transfer failed"},
      {"bad JSON", [] { json::Json parsed = json::Json::parse("{\"a\":"); },
       "未能读取数据，因为它的格式不正确。"},
      {"wrong JSON type", [] { (void)json::Json(1.5).get<std::string>(); },
       "未能读取数据，因为它的格式不正确。"},
      {"other system error", [] { throw systemError(EBADF); },
       "系统操作失败。\n" + std::system_category().message(EBADF)},
      {"other file error", [] { throw fileError(std::errc::bad_file_descriptor, "/x/a\xFF.srt"); },
       "未能访问“a\uFFFD.srt”。\n" + std::generic_category().message(EBADF)},
      {"other library error", [] { throw std::runtime_error("library text"); }, "发生了意外错误。\nlibrary text"},
      {"no memory", [] { throw std::bad_alloc(); }, "内存不足。"},
      {"answer too large", [] { throw TransferTooLarge(100); }, "服务器的回应过大。"},
      {"cancellation", [] { throw CancellationError(); }, "操作已取消。"},
      {"not an exception", [] { throw 42; }, "发生了未知错误。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describeThrown(c.fail), c.expected) << c.name;
    if (c.expected != "nothing thrown") expectChinese(c.expected, c.name);
  }
}

// Failures of the libraries and the system as they really happen, each with its Chinese text.
TEST(ErrorDescriptionTest, OutsideFailuresMetForRealSpeakChinese) {
  testing::TemporaryFolder folder;
  const std::filesystem::path loop = folder.path() / "循环.fcpxmld";
  // The link's target is its own name, relative to its own folder, so resolving it leads back to
  // the link until the system gives up.
  std::filesystem::create_symlink(loop.filename(), loop);
  const std::filesystem::path broken = folder.path() / "broken.wav";
  // The temporary stream is closed at the end of this statement, so the bytes are on file before a
  // case reads them.
  std::ofstream(broken) << "RIFF, but no audio at all";
  // 300 bytes is more than the 255 that Linux file systems commonly allow for one name.
  const std::string longName(300, 'n');
  // Positions in the XML messages count from 1 and in characters, not bytes. In the control
  // character case "<fcpxml>" fills columns 1 to 8 and the two ideographs 9 and 10, which puts
  // U+0001 in column 11. For the crossed tags, 8 and 9 characters come first, so "</fcpxml>"
  // begins in column 18 and the reported column 20 is the first letter of its name.
  const struct {
    const char* name;
    std::function<void()> fail;
    std::string expected;  // the whole text, or its first line when the library's words follow
  } cases[] = {
      {"FCP item that is no XML", [] { xml::parse("<fcpxml>\n  <<project/>\n</fcpxml>"); },
       "XML 格式有误：第 2 行第 4 列无法识别标签类型。"},
      {"XML cut short", [] { xml::parse("<fcpxml><project name=\"a\">"); },
       "XML 格式有误：文档不完整，缺少结束标签。"},
      {"XML tags crossed", [] { xml::parse("<fcpxml><project></fcpxml></project>"); },
       "XML 格式有误：第 1 行第 20 列的结束标签与开始标签不配对。"},
      {"XML with a control character", [] { xml::parse("<fcpxml>中文\x01</fcpxml>"); },
       "XML 格式有误：第 1 行第 11 列含有 XML 不允许的字符 U+0001。"},
      {"XML with two roots", [] { xml::parse("<a/><b/>"); }, "XML 格式有误：文档有多个根元素。"},
      {"XML in Latin-1", [] { xml::decode("<a>\xE9</a>"); }, "XML 格式有误：文档不是有效的 UTF-8 文本。"},
      {"bundle that is a loop of links", [&] { FCPXML::document(loop); },
       "“" + (loop / "Info.fcpxml").string() + "”的路径中符号链接过多，可能形成了循环。"},
      {"name too long", [&] { (void)std::filesystem::status(folder.path() / longName); },
       "“" + longName + "”的名称或路径过长。"},
      {"JSON cut short", [] { json::Json parsed = json::Json::parse("{\"cues\": ["); }, "未能读取数据，因为它的格式不正确。"},
      {"audio that is no audio", [&] { SubtitleAI::audioDurationMS(broken); },
       "未能读取音频“broken.wav”的时长，文件可能已损坏或格式不受支持。"},
      {"server that speaks no HTTP", [] { throw std::system_error(makeTransferError(CURLE_WEIRD_SERVER_REPLY)); },
       "服务器的回应不符合 HTTP 协议。"},
      {"proxy refused", [] { throw std::system_error(makeTransferError(CURLE_PROXY), "curl_multi_perform"); },
       "未能通过代理服务器连接，请检查代理设置。"},
      {"transfer failure without a text of its own",
       [] { throw std::system_error(makeTransferError(CURLE_RECURSIVE_API_CALL)); }, "网络请求失败。"},
  };
  for (const auto& c : cases) {
    const std::string text = describeThrown(c.fail);
    // The complete text is still printed on a mismatch, so the library's part can be seen there.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.expected) << c.name << ": " << text;
    expectChinese(text, c.name);
  }
}

// A null pointer holds nothing to rethrow, and std::rethrow_exception must not be given one, so
// this case has to be told apart beforehand. It shares its text with a thrown value that is not an
// exception.
TEST(ErrorDescriptionTest, AnEmptyExceptionPointerIsStillDescribed) {
  EXPECT_EQ(errorDescription(std::exception_ptr()), "发生了未知错误。");
}

}  // namespace
}  // namespace cueloom
