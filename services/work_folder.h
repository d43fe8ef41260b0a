// The private temporary folder in which one AI step works.
#pragma once

#include <filesystem>

namespace cueloom {

// Owns a work folder and removes it with everything in it when it goes out of scope, on every way
// out; errors of the removal are ignored.
class WorkFolder {
 public:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  ~WorkFolder();
  WorkFolder(WorkFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

namespace SubtitleAI {

// A new folder "KESTRAN-Subtitle-" + a fresh upper-case UUID + "-<pid>-<start time>" of this process
// in the system's temporary folder ($TMPDIR, else /tmp), mode 0700, made by a mkdir that fails when the
// name exists. The owner in the name lets a later start tell a dead program's folder from a live one's.
// Throws std::filesystem::filesystem_error when it cannot be made.
WorkFolder workspace();

// Removes the work folders in the temporary folder that belong to this user and whose owner process
// has ended (killed, crashed): the audio and results of its last step. A live program's folders, other
// users' folders, links and names of another form stay. Errors are ignored.
void removeStaleWorkspaces();

}  // namespace SubtitleAI

}  // namespace cueloom
