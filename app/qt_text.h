// The model speaks UTF-8 std::string, Qt speaks QString: the one pair of conversions of the window layer.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace cueloom {

inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// A std::string or a literal converts to both a string_view and a path: these name the text reading.
inline QString qs(const std::string& text) { return qs(std::string_view(text)); }
inline QString qs(const char* text) { return qs(std::string_view(text)); }
inline std::string ss(const QString& text) { return text.toStdString(); }

inline QString qs(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
inline std::filesystem::path pathOf(const QString& file) { return std::filesystem::path(file.toStdString()); }

}  // namespace cueloom
