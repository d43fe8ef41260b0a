/*
 * Backs the model's tests with a speech catalogue that forwards its long work, small file helpers,
 * a restartable model and a counter of file rewrites. A restart replaces both the settings store
 * and the model over the same files, so state carries over only through those files and the key
 * store. The counter must exist before the writes it is to see, because inotify reports nothing
 * from before its watch.
 */
#include "support/model_ground.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "core/script_alignment.h"
#include "model/system_services.h"

namespace cueloom::testing {

std::string CatalogueServices::speechModelID(std::string_view id) const {
  // The transparent comparator lets a string_view be looked up directly; "small" comes back as
  // itself, while "tiny" gives "speech".
  static const std::set<std::string, std::less<>> ids = {"base", "small", "medium", "speech", "large-v3"};
  return ids.contains(id) ? std::string(id) : "speech";
}

ScriptMatchResult CatalogueServices::matchScript(std::string_view script, const std::vector<Subtitle>& cues,
                                                 const std::function<void()>& check) {
  return SystemServices().matchScript(script, cues, check);
}

void CatalogueServices::downloadModel(const LocalModel& model, LocalAIJob& job, const Progress& progress) {
  SystemServices().downloadModel(model, job, progress);
}

void CatalogueServices::verifyModel(const LocalModel& model, LocalAIJob& job) {
  SystemServices().verifyModel(model, job);
}

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> filesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), folder).string());
  // Directory iteration has no specified order, so sorting makes the list comparable.
  std::sort(files.begin(), files.end());
  return files;
}

ModelGround::ModelGround() = default;

LoomModel& ModelGround::start() {
  // The model goes before the store it was given, and the old store goes before its successor is
  // built; assignment alone would have both open on one file.
  model_.reset();
  settings_.reset();
  settings_ = std::make_unique<QtSettingsStore>(settingsFile());
  LoomPlatform platform{*settings_, keys, files_, services_, LoomPaths{draftFile(), presetsFile()}};
  model_ = std::make_unique<LoomModel>(platform);
  return *model_;
}

RewriteCounter::RewriteCounter(const std::filesystem::path& file) : name_(file.filename().string()) {
  descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor_ < 0) throw std::runtime_error("inotify_init1 failed");
  std::filesystem::create_directories(file.parent_path());
  // The folder is watched because a rename onto the name brings a new inode, which a watch on the
  // old file would miss.
  if (::inotify_add_watch(descriptor_, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    throw std::runtime_error("inotify_add_watch failed");
}

RewriteCounter::~RewriteCounter() {
  ::close(descriptor_);
}

// Drains the queued events into a running total, so a second call with no new writes returns the
// same number.
int RewriteCounter::count() {
  alignas(inotify_event) std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t length = ::read(descriptor_, buffer.data(), buffer.size());
    // The descriptor is non-blocking, so an empty queue ends the loop instead of waiting.
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      if (event->len > 0 && name_ == event->name) ++count_;
      // Records vary in length: "Draft.json" is padded to 16 bytes after a 16-byte header, putting
      // the next record 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return count_;
}

}  // namespace cueloom::testing
