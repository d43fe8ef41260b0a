// The model's user-facing texts that more than one place shows, each written once.
#pragma once

#include <string_view>

namespace cueloom::UserTexts {

// A job that ended because it was cancelled, and a cancel request.
inline constexpr std::string_view cancelledKeepingCues = "已取消，原字幕保留";  // runs and script match
inline constexpr std::string_view cancelledDownload = "已取消下载";
inline constexpr std::string_view cancelledVerification = "已取消校验";
inline constexpr std::string_view cancelling = "正在取消…";

// A file refused while a job runs, and a dropped file that is neither subtitles nor a project.
inline constexpr std::string_view busyImport = "任务处理中，请先取消再导入";
inline constexpr std::string_view busySwitch = "任务处理中，请先取消再切换文件";
inline constexpr std::string_view unsupportedFile = "请拖入 SRT 文件，或 FCP 项目以匹配画面和帧率。";

// A file or session taken in.
inline constexpr std::string_view loaded = "已载入";

}  // namespace cueloom::UserTexts
