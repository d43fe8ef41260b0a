/*
 * Turns a start's arguments into what is opened: links and absolute paths stay as given, and
 * relative paths are joined to the folder the start ran in.
 */
#include "app/start_arguments.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "core/url_chars.h"

namespace cueloom {

namespace {

bool namesFileIn(const std::filesystem::path& folder, const std::string& argument) {
  // With an error code, a check that fails counts as no such file instead of throwing.
  std::error_code error;
  return !folder.empty() && std::filesystem::exists(folder / argument, error);
}

}  // namespace

std::vector<std::string> openedArguments(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  std::vector<std::string> opened;
  opened.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    // A file name holding a colon may read as a link, so a file that exists in the folder wins.
    const bool link = url::scheme(argument).has_value() && !namesFileIn(folder, argument);
    if (link || argument.front() == '/' || folder.empty()) {
      opened.push_back(argument);
    } else {
      opened.push_back((folder / argument).native());
    }
  }
  return opened;
}

std::filesystem::path startFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  if (!error) return folder;
  // The shell's own idea of it, when the folder has gone.
  const char* shell = std::getenv("PWD");
  // An empty folder makes openedArguments keep relative paths unchanged.
  return shell != nullptr && *shell == '/' ? std::filesystem::path(shell) : std::filesystem::path();
}

}  // namespace cueloom
