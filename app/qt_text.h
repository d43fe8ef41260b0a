// The model speaks UTF-8 std::string, Qt speaks QString: the one pair of conversions of the window layer.
#pragma once

#include <QString>
#include <QTextDocument>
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

// The text of an editor's document as typed: its paragraph and line breaks (Shift+Return) as line
// feeds, every other character as it stands. QTextDocument::toPlainText() also turns no-break spaces
// into plain spaces, which would change a cue, a proposal or a word list the user only meant to extend.
inline QString typedText(const QTextDocument& document) {
  QString text = document.toRawText();
  for (QChar& c : text) {
    const char16_t code = c.unicode();
    // U+FDD0 and U+FDD1 mark the start and the end of a frame; a plain editor has none of its own.
    if (code == QChar::ParagraphSeparator || code == QChar::LineSeparator || code == 0xfdd0 || code == 0xfdd1)
      c = u'\n';
  }
  return text;
}

inline QString qs(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
inline std::filesystem::path pathOf(const QString& file) { return std::filesystem::path(file.toStdString()); }

}  // namespace cueloom
