// A system library opened when it is first needed instead of linked: a library that brings many others
// with it would otherwise be mapped, relocated and initialised at every start of the program, for a
// feature the user may not touch in that run.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace cueloom {

// What is loaded and why, for the messages.
struct LibraryFile {
  std::string file;     // the soname dlopen looks up, or a path: "libcurl.so.4"
  std::string label;    // how the user is told of it: "FFmpeg 的 libavformat.so.59"
  std::string purpose;  // what needs it: "读取音频长度"
  std::string package = {};  // the Debian package that holds it, where that is not the soname less
                             // its ".so." ("libcurl4" for "libcurl.so.4")
};

// An opened library, kept open for the life of the process (its functions may be called from any
// thread at any time).
class OpenedLibrary {
 public:
  // Throws ConversionError "未能载入 <label>，无法<purpose>。请安装 <package> 软件包后重试。".
  explicit OpenedLibrary(LibraryFile file);

  // Sets `function` to the library's function `name`. Throws ConversionError "<label> 中没有 <name>，
  // 无法<purpose>。请安装与本程序相符的 <package> 软件包后重试。".
  template <class Function>
  void find(const char* name, Function& function) const {
    function = reinterpret_cast<Function>(symbol(name));
  }

 private:
  void* symbol(const char* name) const;
  std::string package() const;

  LibraryFile file_;
  void* handle_ = nullptr;
};

// A table of functions loaded at the first call of get() and kept; a load that fails is tried again at
// the next call (the user may install the package in between).
template <class Table>
class LoadedOnFirstUse {
 public:
  explicit LoadedOnFirstUse(Table (*load)()) : load_(load) {}
  const Table& get() {
    std::lock_guard guard(lock_);
    if (!table_) table_ = load_();
    return *table_;
  }

 private:
  Table (*load_)();
  std::mutex lock_;
  std::optional<Table> table_;
};

}  // namespace cueloom
