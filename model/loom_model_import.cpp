// The ways in: drops, opened files and the open panels. SRT replaces the cues; media becomes the
// recognition source; an FCP project or clip selection becomes a timeline audio plan, or sets only the
// canvas and frame rate when it holds no audio.
#include <algorithm>
#include <memory>

#include "core/conversion_error.h"
#include "core/fcpxml_reader.h"
#include "core/number_text.h"
#include "core/srt.h"
#include "core/subtitle_transfer.h"
#include "core/utf8.h"
#include "core/xml.h"
#include "model/loom_model.h"
#include "model/user_texts.h"
#include "services/error_description.h"
#include "services/fcp_audio_plan.h"

namespace cueloom {

namespace {

constexpr std::string_view refusedFCPData = "FCP 数据过大或含不支持的 XML 实体。";
constexpr std::string_view oneItemOnly = "请一次拖入一个字幕、音视频或 FCP 项目。";
constexpr const char* noAudio = "没有发现可识别音轨";

// Whether the document holds a project (the plan has already refused several), as opposed to clips
// from the browser.
bool holdsProject(const pugi::xml_document& document) {
  try {
    FCPXML::project(document);
    return true;
  } catch (const ConversionError&) {
    return false;
  }
}

// The extension in ASCII lower case, without its dot; a trailing "/" (a bundle folder) is ignored.
std::string lowerExtension(std::filesystem::path file) {
  // For "/x/Show.fcpxmld/" the file name is empty, so the parent path "/x/Show.fcpxmld" is used
  // and the result is "fcpxmld".
  if (!file.has_filename()) file = file.parent_path();
  std::string extension = file.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension;
}

}  // namespace

const std::vector<std::string>& LoomModel::fcpTypes() {
  static const std::vector<std::string> types = [] {
    std::vector<std::string> list;
    // Runs from v1-14 down to v1-8, with the unversioned type added last: eight entries, built
    // once on the first call.
    for (int version = 14; version >= 8; --version)
      list.push_back("com.apple.finalcutpro.xml.v1-" + std::to_string(version));
    list.push_back("com.apple.finalcutpro.xml");
    return list;
  }();
  return types;
}

bool LoomModel::receive(const DropData& drop) {
  if (aiBusy_) {
    setFailure(std::string(UserTexts::busyImport));
    return false;
  }
  if (const std::optional<std::string> format = drop.firstFormat(fcpTypes())) {
    // FCP data goes before files. If a format is offered but yields no data, the drop is still
    // tried as a file.
    if (const std::optional<std::string> data = drop.data(*format)) return receiveFCPData(*data);
  }
  const std::vector<std::filesystem::path> files = drop.files();
  // No file and several files are refused alike, with the same message.
  if (files.size() == 1) {
    load(files.front());
    // True means that the drop was taken, not that loading succeeded; load reports its own
    // failures.
    return true;
  }
  setFailure(std::string(oneItemOnly));
  return false;
}

bool LoomModel::receiveFCPData(std::string_view bytes) {
  // Checked on the raw bytes, before any decoding or parsing is spent on them; a document of
  // exactly the maximum size passes.
  if (bytes.size() > FCPXML::maxDocumentBytes) {
    setFailure(std::string(refusedFCPData));
    return false;
  }
  pugi::xml_document document;
  try {
    // The entity guard looks at the decoded text, so a declaration in UTF-16 is found as well.
    std::string storage;
    // The view may point into storage, so storage has to stay alive until parsing is done.
    const std::string_view text = xml::decode(bytes, storage);
    if (xml::containsEntityDeclaration(text)) {
      setFailure(std::string(refusedFCPData));
      return false;
    }
    document = xml::parse(text);
  } catch (...) {
    setFailure(errorDescription(std::current_exception()));
    return false;
  }
  try {
    receiveFCP(document);
  } catch (...) {
    setFailure(errorDescription(std::current_exception()));
    return false;
  }
  return true;
}

void LoomModel::load(const std::filesystem::path& file) {
  if (aiBusy_) {
    setFailure(std::string(UserTexts::busySwitch));
    return;
  }
  const std::string extension = lowerExtension(file);
  if (SubtitleAI::mediaExtensions().contains(extension)) {
    // Only the location is kept; the recognition run reads the file.
    setAiMedia(file);
    // A media file and a timeline plan exclude each other as recognition source: setting one
    // clears the other, here and in receiveFCP.
    setAiTimelinePlan(nullptr);
    showAI(0);
    return;
  }
  if (extension == "fcpxml" || extension == "fcpxmld") {
    try {
      const pugi::xml_document document = FCPXML::document(file);
      receiveFCP(document);
    } catch (...) {
      setFailure(errorDescription(std::current_exception()));
    }
    return;
  }
  if (extension == "srt") {
    loadSubtitles(file);
    return;
  }
  setFailure(std::string(UserTexts::unsupportedFile));
}

void LoomModel::loadSubtitles(const std::filesystem::path& file) {
  std::vector<Subtitle> cues;
  Options style = options_;
  try {
    cues = SRT::read(file);
    // The names shown and stored are texts; a file name need not be UTF-8 (its bytes stay in `origin_`).
    style.name = utf8::repaired(file.stem().string()) + "_字幕";
    // Taken in only when these cues in this style would make a payload Final Cut Pro accepts.
    SubtitleTransfer::check(cues, style);
  } catch (...) {
    setFailure(errorDescription(std::current_exception()));
    return;
  }
  setTracks({});
  setSelectedTrackID(std::nullopt);
  splitOriginal_ = std::nullopt;
  setItems(std::move(cues));
  setOptions(std::move(style));
  setSource(utf8::repaired(file.filename().string()));
  origin_ = CueOrigin{file, source_, options_.name};
  setPreviousItems(std::nullopt);
  setCleaned(false);
  setFailure(std::nullopt);
  setMessage(std::string(UserTexts::loaded));
}

void LoomModel::receiveFCP(const pugi::xml_document& document) {
  auto plan = std::make_shared<const FCPAudioPlan>(FCPAudioPlan::parse(document));
  if (plan->segments.empty()) {
    // Clips have no canvas to match: what they lack is said as it is.
    if (!holdsProject(document)) throw ConversionError(noAudio);
    match(document);
    setMessage("已匹配项目；" + std::string(noAudio));
    return;
  }
  if (plan->settings) applyCanvas(plan->settings->width, plan->settings->height, plan->settings->rate);
  setFailure(std::nullopt);
  setMessage("已接入 FCP 时间线");
  std::string status = "已接入 FCP：" + number::integer(static_cast<int64_t>(plan->segments.size())) +
                       " 个音频片段 · 保留剪切范围与间隔";
  if (plan->hasAudioEffects) status += " · 按原始音轨识别，音频特效不参与";
  if (const std::optional<std::string> notice = plan->retimeNotice()) status += " · " + *notice;
  setAiTimelinePlan(std::move(plan));
  setAiMedia(std::nullopt);
  showAI(0);
  setAiStatus(std::move(status));
}

void LoomModel::match(const pugi::xml_document& document) {
  const Options settings = FCPXML::settings(document);
  applyCanvas(settings.width, settings.height, settings.rate);
  // Reads options_ back rather than settings: applyCanvas ignores a width or height below 1, and
  // the message then shows the canvas still in force.
  setMessage("已匹配项目：" + number::integer(options_.width) + " × " + number::integer(options_.height) +
             " · " + options_.rate.label + " fps");
  setFailure(std::nullopt);
}

void LoomModel::showFCPImport() {
  showAI(0);
  setAiStatus("从 FCP 浏览器将项目拖到下方，读取时间线音轨；也可拖入单个片段或 FCPXML。");
}

void LoomModel::choose() {
  // Has no busy test of its own; load refuses the chosen file while a job is running.
  if (auto file = files_.chooseFile({"", "", {FileType::srt}, false})) load(*file);
}

void LoomModel::chooseImport() {
  if (aiBusy_) return;
  const OpenPanel panel{
      "导入字幕、音视频或 FCP 项目",
      "导入",
      {FileType::audio, FileType::movie, FileType::srt, FileType::fcpxml, FileType::fcpxmld},
      true};
  if (auto file = files_.chooseFile(panel)) load(*file);
}

bool LoomModel::chooseMedia() {
  if (aiBusy_) return false;
  const std::optional<std::filesystem::path> file =
      files_.chooseFile({"选择音视频", "选择素材", {FileType::audio, FileType::movie}, true});
  if (!file) return false;
  // Sets the source directly instead of going through load, so the AI mode, status and review rows
  // are left alone.
  setAiMedia(*file);
  setAiTimelinePlan(nullptr);
  return true;
}

void LoomModel::chooseFCPXML() {
  if (aiBusy_) return;
  if (auto file =
          files_.chooseFile({"选择 FCPXML 项目", "导入项目", {FileType::fcpxml, FileType::fcpxmld}, true}))
    load(*file);
}

}  // namespace cueloom
