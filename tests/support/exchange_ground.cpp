/*
 * Starts a model whose file panels and dropped data are scripted by the test. Both panel kinds
 * take their answers from one queue, so answers must be queued in the order the panels will open.
 * Calling start() again reopens the same folder with fresh settings and a fresh model.
 */
#include "support/exchange_ground.h"

#include <algorithm>

namespace cueloom::testing {

std::optional<std::filesystem::path> ScriptedFileChooser::chooseFile(const OpenPanel& panel) {
  openPanels.push_back(panel);
  if (answers.empty()) return std::nullopt;
  auto answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::filesystem::path> ScriptedFileChooser::chooseSaveLocation(const SavePanel& panel) {
  savePanels.push_back(panel);
  if (answers.empty()) return std::nullopt;
  auto answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::string> FakeDrop::firstFormat(const std::vector<std::string>& wanted) const {
  // The caller's order decides, not the map's.
  for (const std::string& format : wanted)
    if (formats.contains(format)) return format;
  return std::nullopt;
}

std::optional<std::string> FakeDrop::data(std::string_view format) const {
  const auto found = formats.find(format);
  // A format that is not offered and one offered without data look alike here; only firstFormat()
  // tells them apart.
  return found == formats.end() ? std::nullopt : found->second;
}

ExchangeGround::ExchangeGround(std::optional<std::filesystem::path> folder) {
  if (folder) {
    folder_ = *folder;
  } else {
    temporary_ = std::make_unique<TemporaryFolder>();
    folder_ = temporary_->path();
  }
  std::filesystem::create_directories(sessionFolder());
}

LoomModel& ExchangeGround::start() {
  // The model goes first, as it was given the settings store replaced next.
  model_.reset();
  settings_ = std::make_unique<QtSettingsStore>(settingsFile());
  LoomPaths paths{draftFile(), folder_ / "Cueloom" / "StylePresets.json", sessionFolder()};
  model_ = std::make_unique<LoomModel>(LoomPlatform{*settings_, keys, files, services_, paths});
  return *model_;
}

}  // namespace cueloom::testing
