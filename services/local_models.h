// The downloadable model files: the built-in catalogue, where the files are kept, when a file counts
// as present, its SHA-256 verification and the installation of a finished download.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/services_config.h"

namespace cueloom {

class LocalAIJob;

// One downloadable model file.
struct LocalModel {
  std::string id;          // stable, kept in the settings for the chosen speech model
  std::string title;       // display title
  std::string filename;    // name on the hub and in the models folder
  std::string revision;    // hub commit the file is fetched from
  std::string repository;  // owner + "/" + name on the hub
  std::string sha256;      // expected digest of the whole file, 64 lowercase hexadecimal digits
  int64_t bytes = 0;       // exact size
  std::string summary;     // one line under the title

  // The download address: the hub base (ending in "/") + repository + "/resolve/" + revision + "/"
  // + filename.
  std::string url(std::string_view hubBase = config::hubBase) const;
  // LocalModels::directory() / filename.
  std::filesystem::path file() const;
  // The file's size can be read and equals `bytes` exactly. Reads attributes only.
  bool ready() const;
  // The status line of a model card: "尚未下载 · <size>", "已校验 · 可离线使用",
  // "已下载 · 使用前校验" or "文件不完整 · 请重新下载".
  std::string statusLabel() const;
};

namespace LocalModels {

// $KESTRAN_SUBTITLE_MODELS when set (taken as given), else "KESTRAN Subtitle/Models" in the user's
// application data folder. Not created here: the download creates it.
std::filesystem::path directory();

// The five speech models, in catalogue order, and the translation model.
const std::vector<LocalModel>& speechModels();
const LocalModel& speech();  // the default speech model, id "speech"
const LocalModel& translation();
// The speech row with that id; any other id, the empty one included, gives speech().
const LocalModel& speechModel(std::string_view id);

// Whether this file, with its current size and modification time, was hashed in this run of the
// program and matched the model's digest. Never fails.
bool isVerified(const std::filesystem::path& file, const LocalModel& model);

// Checks the file's exact size and its SHA-256 digest (streamed in 128 KiB reads, the job checked
// before each one) and remembers the success for isVerified(). Throws ConversionError for a wrong
// size ("模型下载不完整，请重新下载。") or digest ("模型校验未通过，请重新下载。"), CancellationError,
// and the file system's error unchanged.
void verify(const std::filesystem::path& file, const LocalModel& model, const LocalAIJob* job = nullptr);

// Installs a finished download: `staging` is the ".download-" file in the models folder that the
// download wrote. It is verified and then that very file is renamed over the model's file, so what
// is installed is what was hashed; the new file counts as verified at once. On every failure the
// staging file is removed and the previous model file is left as it was; a failed rename throws
// ConversionError "无法保存模型，原模型已保留。请检查文件夹权限。".
void installDownload(const std::filesystem::path& staging, const LocalModel& model, const LocalAIJob& job);

// The free space, for the user, of the volume holding `folder` (or its nearest existing parent);
// nothing when it cannot be read.
std::optional<int64_t> availableSpace(const std::filesystem::path& folder);
std::optional<int64_t> availableSpace();  // of directory()

// A download and its verification need 2 × the model's size + 64 MiB: ConversionError when the
// figure is unknown or smaller.
void checkDownloadSpace(const LocalModel& model, std::optional<int64_t> available);

}  // namespace LocalModels

}  // namespace cueloom
