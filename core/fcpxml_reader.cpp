/*
 * Loads an FCPXML project and derives a title style from it. The path overload of document()
 * settles which file to read and reads it under a cap; the bytes overload then decodes it, looks
 * for entity declarations, parses it and rewrites the src values that have no scheme. settings()
 * works on such a tree: it goes from the single project to its sequence, from there by id to a
 * format, and matches that format's frame duration against the known rates. Time texts that cannot
 * be read are errors, whereas missing or unreadable picture dimensions fall back to defaults.
 */
#include "core/fcpxml_reader.h"
#include "core/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/conversion_error.h"
#include "core/frame_rate.h"
#include "core/number_text.h"
#include "core/url_chars.h"
#include "core/xml.h"

namespace cueloom::FCPXML {

namespace fs = std::filesystem;

namespace {

const std::string tooLarge = "FCPXML 文件过大，请分段导入。";

[[noreturn]] void fileError(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// The whole file, reading never more than the cap plus one byte: a file that grows after its size was
// taken is refused like one that was too large from the start.
struct FileBytes {
  std::unique_ptr<char[]> data;  // not zeroed before the read fills it
  size_t size = 0;
  // The view points into data, so it holds only while this object lives and keeps its buffer.
  std::string_view view() const { return {data.get(), size}; }
};

// Only a regular file has a size: anything else but a folder (a named pipe, a device) is refused as too
// large, without waiting on it as opening a named pipe for reading would.
FileBytes readCapped(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fileError("cannot open file", path, errno);
  const FileDescriptor file(fd);
  struct stat status {};
  // Type and size are asked of the open descriptor, not of the path, so they describe the very
  // file that is read below even if the path is replaced meanwhile.
  if (::fstat(fd, &status) != 0) fileError("cannot read file size", path, errno);
  if (S_ISDIR(status.st_mode)) fileError("cannot read file", path, EISDIR);
  if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > maxDocumentBytes) {
    throw ConversionError(tooLarge);
  }
  const size_t limit = maxDocumentBytes + 1;
  // One byte more than the reported size leaves room for the read that finds the end: a 1000-byte
  // file gets 1001 bytes, the first read can fill 1000 and the next returns 0, with no regrowth.
  // It also keeps the capacity above zero for an empty file.
  size_t capacity = static_cast<size_t>(status.st_size) + 1;
  FileBytes bytes{std::unique_ptr<char[]>(new char[capacity]), 0};
  while (true) {
    if (bytes.size == capacity) {
      // A buffer full at the limit already holds one byte more than the cap, which is enough for
      // the check after the loop to refuse the file.
      if (capacity >= limit) break;
      const size_t larger = std::min(limit, capacity * 2);
      std::unique_ptr<char[]> grown(new char[larger]);
      std::memcpy(grown.get(), bytes.data.get(), bytes.size);
      bytes.data = std::move(grown);
      capacity = larger;
    }
    const ssize_t n = ::read(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
    if (n < 0) {
      // A signal arrived before any byte was read; nothing is lost by asking again.
      if (errno == EINTR) continue;
      fileError("cannot read file", path, errno);
    }
    if (n == 0) break;
    bytes.size += static_cast<size_t>(n);
  }
  if (bytes.size > maxDocumentBytes) throw ConversionError(tooLarge);
  return bytes;
}

// A URL scheme as RFC 3986 has it: a letter, then letters, digits, "+", "-" or ".", then ":".
bool hasScheme(std::string_view value) {
  if (value.empty() || !url::isAlpha(value[0])) return false;
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ':') return true;
    if (!url::isSchemeCharacter(value[i])) return false;
  }
  return false;
}

// Turns `src` values into absolute file URLs. Keeps its buffers across values: a large project holds
// tens of thousands of them.
class MediaPaths {
 public:
  explicit MediaPaths(const fs::path& folder) : base_(folder.string() + "/") {}

  // The absolute file URL of a path taken relative to the folder, "." and ".." resolved as text (as a
  // URL's path is standardised; ".." above the root stays at the root), a final slash kept.
  std::string_view fileURL(std::string_view value) {
    // Clearing keeps the allocated memory for the next value. The result is a view of url_, so it
    // holds only until the next call.
    path_.clear();
    if (!value.starts_with('/')) path_ += base_;
    path_ += value;
    parts_.clear();
    // The parts are views into path_, which therefore must be complete before the split and stay
    // unchanged until the URL is built.
    const std::string_view path = path_;
    // The bound is inclusive so that an empty last piece is visited too; start then moves past the
    // size and the loop ends. "/a/b/../c" leaves the parts "a" and "c".
    for (size_t start = 0; start <= path.size();) {
      const size_t slash = std::min(path.find('/', start), path.size());
      const std::string_view part = path.substr(start, slash - start);
      if (part == "..") {
        if (!parts_.empty()) parts_.pop_back();
      } else if (!part.empty() && part != ".") {
        parts_.push_back(part);
      }
      start = slash + 1;
    }
    url_.assign("file://");
    for (const std::string_view part : parts_) {
      url_ += '/';
      appendEncoded(part);
    }
    const bool folder = path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..");
    if (parts_.empty() || folder) url_ += '/';
    return url_;
  }

 private:
  // Every byte outside a URL path's characters percent-encoded.
  void appendEncoded(std::string_view part) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : part) {
      // Unsigned, because a negative char would give a negative index into the digits; the byte
      // 0xE4 becomes "%E4".
      const auto b = static_cast<unsigned char>(c);
      const bool plain = url::isUnreserved(c) || url::isSubDelimiter(c) || c == ':' || c == '@';
      if (plain) {
        url_ += c;
      } else {
        url_ += '%';
        url_ += digits[b >> 4];
        url_ += digits[b & 0xF];
      }
    }
  }

  std::string base_;
  std::string path_;
  std::string url_;
  std::vector<std::string_view> parts_;
};

void makeMediaPathsAbsolute(pugi::xml_document& document, const fs::path& folder) {
  // Every element in document order (what "//*[@src]" selects), without building a node set.
  struct Walker : pugi::xml_tree_walker {
    explicit Walker(const fs::path& folder) : paths(folder) {}
    bool for_each(pugi::xml_node& node) override {
      if (node.type() != pugi::node_element) return true;
      if (const pugi::xml_attribute src = node.attribute("src"); src && !hasScheme(src.value())) {
        // The view refers to the buffer in paths, not to the attribute, so it survives the removal
        // of src below.
        const std::string_view url = paths.fileURL(src.value());
        // Removed and added again, as the element's last attribute.
        node.remove_attribute(src);
        node.append_attribute("src").set_value(url.data(), url.size());
      }
      // Returning false would end the whole traversal, so skipped nodes return true as well.
      return true;
    }
    MediaPaths paths;
  } walker(folder);
  document.traverse(walker);
}

pugi::xml_node firstChildElement(const pugi::xml_node& parent, std::string_view name) {
  for (const pugi::xml_node& child : parent.children()) {
    if (child.type() == pugi::node_element && name == child.name()) return child;
  }
  return {};
}

std::optional<double> number(std::string_view text) {
  // std::from_chars takes no leading plus, so one is removed here. A second sign is refused, or
  // "+-5" would read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached, so "12x" is no number. "inf" and "nan" do pass, which is why
  // seconds() tests the values it gets.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int64_t dimension(const pugi::xml_attribute& attribute, int64_t fallback) {
  if (!attribute) return fallback;
  return number::parseInteger(attribute.value()).value_or(fallback);
}

}  // namespace

pugi::xml_document document(std::string_view bytes, const fs::path& folder) {
  // Checked here as well, since a caller may hand over bytes that never went through readCapped().
  if (bytes.size() > maxDocumentBytes) throw ConversionError(tooLarge);
  // Decoded first, so that a UTF-16 document is checked as well.
  std::string storage;
  const std::string_view text = xml::decode(bytes, storage);
  if (xml::containsEntityDeclaration(text)) throw ConversionError("不支持含外部实体的 XML。");
  pugi::xml_document parsed = xml::parse(text);
  // Made absolute because MediaPaths puts the folder in front of relative values, and a file URL
  // needs a path from the root.
  makeMediaPathsAbsolute(parsed, fs::absolute(folder));
  return parsed;
}

pugi::xml_document document(const fs::path& path) {
  fs::path target = path;
  if (!target.has_filename() && target.has_relative_path()) target = target.parent_path();  // "A.fcpxmld/"
  std::string extension = target.extension().string();
  // Only ASCII letters are lowered, independent of the locale, so "A.FCPXMLD" is taken for a
  // bundle too.
  for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (extension == ".fcpxmld") target /= "Info.fcpxml";
  const FileBytes bytes = readCapped(target);
  // For a bundle, target already ends in "Info.fcpxml", so its parent is the bundle folder itself.
  return document(bytes.view(), fs::absolute(target).parent_path());
}

pugi::xml_node project(const pugi::xml_document& document) {
  const pugi::xpath_node_set found =
      document.select_nodes("/fcpxml/project | /fcpxml/event/project | /fcpxml/library/event/project");
  if (found.size() != 1 || found.first().node().type() != pugi::node_element) {
    throw ConversionError("请选择只包含一个项目的 FCPXML。");
  }
  return found.first().node();
}

Options settings(const pugi::xml_document& document) {
  const pugi::xml_node found = project(document);
  const ConversionError noFormat("找不到项目画面格式。");
  const pugi::xml_node sequence = firstChildElement(found, "sequence");
  const pugi::xml_attribute reference = sequence.attribute("format");
  if (!sequence || !reference) throw noFormat;

  pugi::xml_node format;
  const pugi::xml_node root = document.document_element();
  for (const pugi::xml_node& resources : root.children()) {
    if (resources.type() != pugi::node_element || std::string_view(resources.name()) != "resources") continue;
    for (const pugi::xml_node& candidate : resources.children()) {
      // The id must also exist: a missing attribute has the value "", which would otherwise match
      // a sequence whose format is empty. The first match wins.
      if (candidate.type() == pugi::node_element && std::string_view(candidate.name()) == "format" &&
          std::string_view(candidate.attribute("id").value()) == reference.value() &&
          candidate.attribute("id")) {
        format = candidate;
        break;
      }
    }
    // The break above leaves only the inner loop; this one keeps later resources elements from
    // being searched.
    if (format) break;
  }
  if (!format) throw noFormat;

  Options options;
  // A missing frameDuration gives 0, which is then compared with the rates like any other
  // duration.
  const double frameDuration = seconds(format.attribute("frameDuration"));
  const FrameRate* rate = nullptr;
  for (const FrameRate& row : FrameRate::all()) {
    const double duration = static_cast<double>(row.denominator) / static_cast<double>(row.numerator);
    // The tolerance accepts rounded decimals yet keeps close rates apart: 0.0333667 is about 3e-8
    // from 1001/30000, while 1/30 is about 3e-5 away from it.
    if (std::fabs(duration - frameDuration) < 1e-7) {
      rate = &row;
      break;
    }
  }
  if (rate == nullptr) throw ConversionError("项目帧率暂不支持。");
  options.rate = *rate;
  options.width = dimension(format.attribute("width"), 3840);
  options.height = dimension(format.attribute("height"), 2160);
  // A height of 2160 gives 48, and 1080 gives 24.
  options.fontSize = static_cast<double>(options.height) / 45.0;
  const pugi::xml_attribute name = found.attribute("name");
  // The fallback is for an absent name only; an empty one stays empty before the suffix.
  options.name = std::string(name ? name.value() : "项目") + "_字幕版";
  return options;
}

double seconds(std::optional<std::string_view> value) {
  if (!value) return 0;
  std::string bare;
  bare.reserve(value->size());
  for (const char c : *value) {
    if (c != 's') bare.push_back(c);
  }
  std::vector<std::string_view> pieces;
  for (size_t start = 0; start <= bare.size();) {
    const size_t slash = std::min(bare.find('/', start), bare.size());
    // The pieces are views into bare, which is not changed after this. "1001/30000s" gives "1001"
    // and "30000".
    if (slash > start) pieces.emplace_back(bare.data() + start, slash - start);
    start = slash + 1;
  }
  // Built before the checks so that each can throw it; it quotes the value as given, with every
  // "s" still in it.
  const ConversionError invalid("项目含无效时间码：" + std::string(*value));
  if (pieces.empty() || pieces.size() > 2) throw invalid;
  const std::optional<double> first = number(pieces[0]);
  if (!first || !std::isfinite(*first)) throw invalid;
  if (pieces.size() == 1) return *first;
  const std::optional<double> second = number(pieces[1]);
  // Written as a negated comparison so that NaN is refused along with zero and negative divisors.
  if (!second || !(*second > 0)) throw invalid;
  return *first / *second;
}

}  // namespace cueloom::FCPXML
